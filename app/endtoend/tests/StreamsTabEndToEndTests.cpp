// The Streams tab against the real filter executable on the stand-in host, over the application's
// filter client and Inspector store: a WebSocket session recorded into the filter's log (through
// the stand-in's control socket, as the relays would) is listed, and while it grows the selected
// stream's frame list gains the new frames in place and keeps following the newest.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>

#include "InspectorEndToEnd.hpp"
#include "corvane/app/inspector/streams/StreamsTabViewModel.hpp"
#include "corvane/platform/linux/SystemClock.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

StreamFrame textFrame(const Uuid& session, std::int64_t index, FrameDirection direction, std::string text) {
  StreamFrame frame;
  frame.id = Uuid::random();
  frame.sessionID = session;
  frame.index = index;
  frame.offset = 0.5 * static_cast<double>(index);
  frame.direction = direction;
  frame.kind = FrameKind::webSocketText();
  frame.payload.assign(text.begin(), text.end());
  frame.size = static_cast<std::int64_t>(frame.payload.size());
  return frame;
}

using StreamsTabEndToEnd = testing::InspectorStandInEndToEndTest;

TEST_F(StreamsTabEndToEnd, ASelectedWebSocketGrowsInPlaceWhileFollowing) {
  InspectorSession ws;
  ws.id = Uuid::random();
  ws.started = Date::now();
  ws.app.path = "/usr/bin/chat";
  ws.remote = {"192.0.2.9", 443, "chat.example.com"};
  ws.serverName = "chat.example.com";
  ws.scheme = "https";
  ws.proto = SessionProtocol::webSocket;
  ws.phase = SessionPhase::open;
  ws.request = HTTPRequestRecord{"GET", "/socket", "HTTP/1.1", {{"Host", "chat.example.com"}}, {}};
  ws.response = HTTPResponseRecord{101, "Switching Protocols", {}, {}};
  ws.frames = std::vector<StreamFrame>{textFrame(ws.id, 0, FrameDirection::sent, "hello"),
                                       textFrame(ws.id, 1, FrameDirection::received, "welcome")};
  ws.frameCount = 2;
  record({ws});

  StreamsTabViewModel tab(StreamsTabParts{store.get(), [] { return true; }, {}});
  store->startViewing();
  ASSERT_TRUE(testing::processEventsUntil([&] { return tab.streams()->rowCount() == 1; })) << daemon->log();
  tab.select(QString::fromStdString(ws.id.text()));
  StreamFrameListViewModel* frames = tab.frameList();
  ASSERT_TRUE(testing::processEventsUntil([&] { return frames->frames()->rowCount() == 2; })) << daemon->log();
  EXPECT_EQ(tab.title(), QStringLiteral("chat, wss://chat.example.com/socket"));
  EXPECT_TRUE(frames->follow());

  QSignalSpy resets(frames->frames(), &QAbstractItemModel::modelReset);
  for (std::int64_t next = 2; next < 6; ++next) {
    ws.frames->push_back(textFrame(ws.id, next, FrameDirection::received, "message " + std::to_string(next)));
    ws.frameCount = next + 1;
    record({ws});
    ASSERT_TRUE(testing::processEventsUntil([&] { return frames->frames()->rowCount() == next + 1; }))
        << "frame " << next << "\n"
        << daemon->log();
    EXPECT_EQ(frames->newestFrame(), next);
  }
  EXPECT_EQ(resets.count(), 0) << "the list grew in place";
  ws.phase = SessionPhase::complete;
  ws.timing.completed = 3.0;
  record({ws});
  ASSERT_TRUE(testing::processEventsUntil([&] { return tab.statusLine().startsWith(QStringLiteral("Closed after")); }));
  EXPECT_EQ(frames->frames()->rowCount(), 6);
}

}  // namespace
}  // namespace corvane
