// The raw capture detail: its rows from the recorded captures, the edge cases of an empty, cut or
// undecodable capture, a session changed while its rows compute, and the view that shows them.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSignalSpy>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "QtTestSupport.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/inspector/RawCaptureDetailScreens.hpp"
#include "corvane/app/inspector/RawCaptureDetailViewModel.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {
namespace {

int countNamed(QQuickItem* item, const QString& name) {
  int count = item->objectName() == name ? 1 : 0;
  for (QQuickItem* child : item->childItems()) count += countNamed(child, name);
  return count;
}

InspectorSession sessionOf(std::optional<RawCapture> capture, std::uint16_t port) {
  InspectorSession session;
  session.id = Uuid::random();
  session.remote = {"10.232.0.2", port, std::nullopt};
  session.raw = std::move(capture);
  return session;
}

InspectorSession recorded(const char* name, std::uint16_t port) {
  std::optional<RawCapture> capture = recordedRawCapture(QString::fromLatin1(name));
  EXPECT_TRUE(capture.has_value()) << name << " is not among the program's resources";
  return sessionOf(std::move(capture), port);
}

bool anyRowHolds(const RawCaptureDetail& detail, std::string_view text) {
  return std::ranges::any_of(detail.messages, [&](const RawMessageRow& row) { return row.text.contains(text); });
}

// A Redis session of `pairs` PINGs each answered by PONG, one frame each; `cut` leaves the last
// answer half sent. The same `id` stands for the same connection seen again as it went on.
InspectorSession pings(const Uuid& id, int pairs, bool cut = false) {
  InspectorSession session = sessionOf(RawCapture{}, 6379);
  session.id = id;
  for (int i = 0; i < pairs; ++i) {
    const std::string ping = "*1\r\n$4\r\nPING\r\n";
    const std::string pong = cut && i == pairs - 1 ? "+PO" : "+PONG\r\n";
    session.raw->append(std::span(reinterpret_cast<const std::uint8_t*>(ping.data()), ping.size()),
                        FrameDirection::sent, id, 0.01 * i);
    session.raw->append(std::span(reinterpret_cast<const std::uint8_t*>(pong.data()), pong.size()),
                        FrameDirection::received, id, 0.01 * i + 0.005);
  }
  session.raw->detected = RawProtocol::redis;
  return session;
}

// What a list model holds under `role`, row by row.
QStringList column(const QAbstractItemModel& model, QByteArrayView role) {
  const int key = model.roleNames().key(QByteArray(role.data(), role.size()), -1);
  QStringList out;
  for (int row = 0; row < model.rowCount(); ++row) out.append(model.data(model.index(row, 0), key).toString());
  return out;
}

QStringList hexTexts(const std::vector<RawDetailHexSection>& sections) {
  QStringList out;
  for (const RawDetailHexLine& line : rawDetailHexLines(sections)) out.append(QString::fromStdString(line.text));
  return out;
}

// Signals of one list model.
struct ModelSignals {
  explicit ModelSignals(QAbstractItemModel* model)
      : resets(model, &QAbstractItemModel::modelReset),
        inserted(model, &QAbstractItemModel::rowsInserted),
        removed(model, &QAbstractItemModel::rowsRemoved),
        changed(model, &QAbstractItemModel::dataChanged) {}
  void clear() {
    resets.clear();
    inserted.clear();
    removed.clear();
    changed.clear();
  }
  QSignalSpy resets;
  QSignalSpy inserted;
  QSignalSpy removed;
  QSignalSpy changed;
};

TEST(RawCaptureDetail, RecordedCapturesDecodeIntoTheirConversations) {
  struct Case {
    const char* file;
    std::uint16_t port;
    RawProtocol protocol;
    const char* expected;
  };
  const std::vector<Case> cases{
      {"redis-resp2.json", 6379, RawProtocol::redis, "AUTH (hidden)"},
      {"redis-resp3.json", 6379, RawProtocol::redis, "HELLO"},
      {"mysql-select.json", 3306, RawProtocol::mysql, "Result set (id, name)"},
      {"mysql-error.json", 3306, RawProtocol::mysql, "ERR 1146"},
      {"postgres-scram.json", 5432, RawProtocol::postgres, "DataRow x 2, first: 1 | alice"},
      {"postgres-md5.json", 5432, RawProtocol::postgres, "CommandComplete"},
      {"postgres-error.json", 5432, RawProtocol::postgres, "missing_table"},
      {"mqtt-v31.json", 1883, RawProtocol::mqtt, "password=(hidden)"},
      {"mqtt-v311.json", 1883, RawProtocol::mqtt, "PUBACK"},
      {"mqtt-v5.json", 1883, RawProtocol::mqtt, "CONNACK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const RawCaptureDetail detail = rawCaptureDetail(recorded(c.file, c.port));
    EXPECT_EQ(detail.protocol, c.protocol);
    ASSERT_FALSE(detail.messages.empty());
    EXPECT_TRUE(detail.messagesNotice.empty());
    EXPECT_TRUE(anyRowHolds(detail, c.expected));
    EXPECT_FALSE(anyRowHolds(detail, "never-shown")) << "a row shows the client's password";
    EXPECT_FALSE(detail.frames.empty());
    EXPECT_EQ(detail.frames.front().summary, "data");
    EXPECT_TRUE(detail.answerTitle.empty()) << "raw bytes carry no streamed answer";
  }
  // HELLO 3 is answered with a map.
  const RawCaptureDetail resp3 = rawCaptureDetail(recorded("redis-resp3.json", 6379));
  EXPECT_TRUE(std::ranges::any_of(resp3.messages, [](const RawMessageRow& row) {
    return row.direction == FrameDirection::received && row.text.starts_with("%") && row.text.contains("server");
  }));
}

TEST(RawCaptureDetail, EmptyUndecodableAndCutCaptures) {
  // No capture, and a capture of no frames: a notice, neither rows nor frames.
  for (const InspectorSession& empty : {sessionOf(std::nullopt, 6379), sessionOf(RawCapture{}, 6379)}) {
    const RawCaptureDetail detail = rawCaptureDetail(empty);
    EXPECT_TRUE(detail.messages.empty());
    EXPECT_EQ(detail.messagesNotice, "No bytes were captured on this connection.");
    EXPECT_TRUE(detail.frames.empty());
    EXPECT_EQ(detail.framesNotice, "No stream frames were captured.");
    EXPECT_TRUE(detail.hex.empty());
  }

  // Nothing detected and a port without a decoder: hex only, but the frames are listed.
  InspectorSession unknown = recorded("redis-resp2.json", 7000);
  unknown.raw->detected.reset();
  const RawCaptureDetail undecoded = rawCaptureDetail(unknown);
  EXPECT_EQ(undecoded.protocol, RawProtocol::unknown);
  EXPECT_EQ(rawDetailProtocolTitle(undecoded.protocol), "Raw TCP");
  EXPECT_TRUE(undecoded.messages.empty());
  EXPECT_EQ(undecoded.messagesNotice, "No decoder for this protocol; the bytes are on the Hex tab.");
  EXPECT_EQ(undecoded.frames.size(), unknown.raw->frames.size());
  // Hex only: each direction under its heading, 16 bytes a line.
  ASSERT_FALSE(undecoded.hex.empty());
  const std::vector<RawDetailHexLine> lines = rawDetailHexLines(undecoded.hex);
  EXPECT_EQ(lines.front(), (RawDetailHexLine{true, "Client, 86 B"}));
  const auto headings = std::ranges::count_if(lines, [](const RawDetailHexLine& l) { return l.heading; });
  EXPECT_EQ(headings, 2);
  EXPECT_EQ(lines.size(), 2u + (86 + 15) / 16 + (unknown.raw->capturedReceived + 15) / 16);
  EXPECT_TRUE(lines[1].text.starts_with("00000000")) << lines[1].text;
  // The second direction's lines count from its own first byte.
  const auto server = std::ranges::find(lines, RawDetailHexLine{true, undecoded.hex[1].heading});
  ASSERT_NE(server, lines.end());
  EXPECT_TRUE(std::next(server)->text.starts_with("00000000  2b 4f 4b")) << std::next(server)->text;
  // The same bytes on Redis's port are decoded.
  unknown.remote.port = 6379;
  EXPECT_EQ(rawCaptureDetail(unknown).protocol, RawProtocol::redis);

  // Recording of the server's side stopped after its last complete reply.
  InspectorSession cut = recorded("mysql-select.json", 3306);
  cut.raw->truncatedReceived = true;
  const RawCaptureDetail stopped = rawCaptureDetail(cut);
  const auto note = std::ranges::find_if(stopped.messages, [](const RawMessageRow& row) {
    return row.text == "Capture stopped here; later bytes were relayed but not kept";
  });
  ASSERT_NE(note, stopped.messages.end());
  EXPECT_EQ(note->direction, FrameDirection::received);
  EXPECT_EQ(note->tone, WireMessage::Tone::info);
  std::int64_t received = 0;
  for (const StreamFrame& frame : cut.raw->frames) {
    if (frame.direction == FrameDirection::received) received += static_cast<std::int64_t>(frame.payload.size());
  }
  EXPECT_EQ(note->position, received - 1) << "the note marks the last byte kept";
  EXPECT_EQ(stopped.messages.size(), rawCaptureDetail(recorded("mysql-select.json", 3306)).messages.size() + 1);
}

TEST(RawCaptureDetail, StreamsJoinTheAnswerOfEventFrames) {
  InspectorSession session;
  session.id = Uuid::random();
  std::vector<StreamFrame> frames;
  for (const std::string_view data :
       {std::string_view(R"({"choices":[{"delta":{"content":"Hel"}}]})"),
        std::string_view(R"({"choices":[{"delta":{"content":"lo"}}]})"), std::string_view("[DONE]")}) {
    StreamFrame frame;
    frame.index = static_cast<std::int64_t>(frames.size());
    frame.direction = FrameDirection::received;
    frame.kind = FrameKind::sseEvent("");
    frame.payload.assign(data.begin(), data.end());
    frame.size = static_cast<std::int64_t>(data.size());
    frames.push_back(frame);
  }
  session.frames = frames;
  const RawCaptureDetail detail = rawCaptureDetail(session);
  EXPECT_EQ(detail.answerTitle, "OpenAI answer, 2 deltas");
  EXPECT_EQ(detail.answerText, "Hello");
  ASSERT_EQ(detail.frames.size(), 3u);
  EXPECT_EQ(detail.frames[2].preview, "[DONE]");
  EXPECT_EQ(detail.messagesNotice, "No bytes were captured on this connection.");

  // Events that carry no delta are shown one per line.
  session.frames->resize(1);
  session.frames->front().payload = {'{', '}'};
  EXPECT_EQ(rawCaptureDetail(session).answerTitle, "Events, 1 text");
}

// Holds a chosen session's computation until released.
class HeldCompute {
 public:
  RawCaptureDetail operator()(const InspectorSession& session) {
    if (session.id == held) {
      started = true;
      std::unique_lock lock(mutex_);
      released_.wait(lock, [this] { return open_; });
    }
    return rawCaptureDetail(session);
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    released_.notify_all();
  }
  Uuid held;
  std::atomic<bool> started = false;

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool open_ = false;
};

TEST(RawCaptureDetailViewModel, ResultOfASessionNoLongerSelectedIsDropped) {
  auto hold = std::make_shared<HeldCompute>();
  const InspectorSession slow = recorded("postgres-scram.json", 5432);
  const InspectorSession quick = recorded("mqtt-v5.json", 1883);
  hold->held = slow.id;
  RawCaptureDetailViewModel model([hold](const InspectorSession& s) { return (*hold)(s); });

  model.select(slow);
  EXPECT_TRUE(model.computing());
  EXPECT_EQ(model.messages()->rowCount(), 0);
  // Its rows are being computed when another session is selected.
  ASSERT_TRUE(testing::processEventsUntil([&] { return hold->started.load(); }));
  model.select(quick);
  ASSERT_TRUE(testing::processEventsUntil([&] { return !model.computing(); }));
  EXPECT_EQ(model.title(), QStringLiteral("MQTT"));
  const std::vector<RawMessageRow> shown = model.messages()->rows();
  EXPECT_FALSE(shown.empty());

  // The earlier session's rows arrive late and are not shown.
  hold->release();
  model.flush();
  EXPECT_EQ(model.detail().sessionID, quick.id);
  EXPECT_EQ(model.title(), QStringLiteral("MQTT"));
  EXPECT_EQ(model.messages()->rows(), shown);

  // Cleared while computing: the result is dropped and nothing is shown.
  model.select(slow);
  model.clear();
  model.flush();
  EXPECT_FALSE(model.computing());
  EXPECT_EQ(model.messages()->rowCount(), 0);
  EXPECT_EQ(model.hexLines()->rowCount(), 0);
  EXPECT_TRUE(model.title().isEmpty());
}

TEST(RawCaptureDetailViewModel, TheShownSessionsNewRowsGoInByKeyWithoutAReset) {
  RawCaptureDetailViewModel model;
  const Uuid id = Uuid::random();
  model.select(pings(id, 50, true));
  model.flush();
  ASSERT_EQ(model.messages()->rowCount(), 100);
  EXPECT_EQ(model.messages()->rows().back().text, "Incomplete message, 3 bytes");
  ModelSignals messages(model.messages());
  ModelSignals hex(model.hexLines());

  // The connection went on: the half answer completed and ten more pairs came.
  const InspectorSession later = pings(id, 60);
  model.select(later);
  EXPECT_FALSE(model.computing()) << "the shown rows stay while the new ones compute";
  EXPECT_EQ(model.messages()->rowCount(), 100);
  model.flush();
  const RawCaptureDetail expected = rawCaptureDetail(later);
  EXPECT_EQ(model.messages()->rows(), expected.messages);
  EXPECT_EQ(messages.resets.count(), 0);
  ASSERT_EQ(messages.inserted.count(), 1);
  EXPECT_EQ(messages.inserted.front().at(1).toInt(), 100);
  EXPECT_EQ(messages.inserted.front().at(2).toInt(), 119);
  EXPECT_EQ(messages.removed.count(), 0);
  // The note's row became the answer it was part of: updated in place.
  ASSERT_EQ(messages.changed.count(), 1);
  EXPECT_EQ(messages.changed.front().at(0).value<QModelIndex>().row(), 99);
  EXPECT_EQ(column(*model.messages(), "text").at(99), QStringLiteral("+PONG"));
  // The hex tab: both directions grew by lines at their ends; headings and cut lines updated.
  EXPECT_EQ(hex.resets.count(), 0);
  EXPECT_EQ(hex.inserted.count(), 2);
  EXPECT_EQ(hex.removed.count(), 0);
  EXPECT_EQ(column(*model.hexLines(), "text"), hexTexts(expected.hex));

  // Recording of the server's side stopped: its note comes and goes by key.
  messages.clear();
  InspectorSession cut = later;
  cut.raw->truncatedReceived = true;
  model.select(cut);
  model.flush();
  EXPECT_EQ(messages.inserted.count(), 1);
  EXPECT_EQ(model.messages()->rows().back().text, "Capture stopped here; later bytes were relayed but not kept");
  model.select(later);
  model.flush();
  EXPECT_EQ(messages.removed.count(), 1);
  EXPECT_EQ(model.messages()->rows(), expected.messages);
  EXPECT_EQ(messages.resets.count(), 0);

  // Another session starts the lists again.
  model.select(pings(Uuid::random(), 3));
  model.flush();
  EXPECT_GE(messages.resets.count(), 1);
  EXPECT_EQ(model.messages()->rowCount(), 6);
  EXPECT_GE(hex.resets.count(), 1);
}

TEST(RawCaptureDetailViewModel, TheHexTabsDirectionsComeAndGoByKey) {
  const Uuid id = Uuid::random();
  // Only the client had spoken; then the server answered; then (a capture read again from
  // scratch) only the client's bytes were left.
  InspectorSession first = pings(id, 0);
  const std::string hello = "*1\r\n$5\r\nHELLO\r\n";
  first.raw->append(std::span(reinterpret_cast<const std::uint8_t*>(hello.data()), hello.size()), FrameDirection::sent,
                    id, 0);
  InspectorSession answered = first;
  const std::string reply = "-ERR unknown\r\n";
  answered.raw->append(std::span(reinterpret_cast<const std::uint8_t*>(reply.data()), reply.size()),
                       FrameDirection::received, id, 0.1);
  RawCaptureDetailViewModel model;
  model.select(first);
  model.flush();
  EXPECT_EQ(column(*model.hexLines(), "text"), hexTexts(rawCaptureDetail(first).hex));
  ModelSignals hex(model.hexLines());
  model.select(answered);
  model.flush();
  EXPECT_EQ(column(*model.hexLines(), "text"), hexTexts(rawCaptureDetail(answered).hex));
  ASSERT_EQ(hex.inserted.count(), 1);
  EXPECT_EQ(hex.inserted.front().at(1).toInt(), 2) << "after the client's heading and its one line";
  EXPECT_EQ(hex.inserted.front().at(2).toInt(), 3);
  model.select(first);
  model.flush();
  EXPECT_EQ(hex.removed.count(), 1);
  EXPECT_EQ(column(*model.hexLines(), "text"), hexTexts(rawCaptureDetail(first).hex));
  EXPECT_EQ(hex.resets.count(), 0);
  EXPECT_EQ(column(*model.hexLines(), "heading"), (QStringList{"true", "false"}));
  EXPECT_EQ(column(*model.hexLines(), "tone"), (QStringList{QString::number(static_cast<int>(Tone::Secondary)),
                                                            QString::number(static_cast<int>(Tone::Primary))}));
}

TEST(RawCaptureDetailView, MessagesWithNotesAndTheStreamsTabsAnswer) {
  InspectorSession cut = recorded("redis-resp3.json", 6379);
  cut.raw->truncatedReceived = true;
  RawCaptureDetailViewModel model;
  model.select(cut);
  model.flush();
  ASSERT_FALSE(model.computing());

  testing::ViewHarness view;
  ASSERT_TRUE(view.load(QStringLiteral("Corvane.Inspector"), QStringLiteral("RawCaptureDetailView"),
                        {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)}}));
  auto* root = qobject_cast<QQuickItem*>(view.root());
  ASSERT_NE(root, nullptr);
  root->setWidth(700);
  root->setHeight(900);
  view.settle();
  EXPECT_EQ(view.property(QStringLiteral("rawDetailTitle"), "text").toString(), QStringLiteral("Redis"));
  EXPECT_EQ(countNamed(root, QStringLiteral("rawDetailNote")), 1) << "the cut capture's note";
  EXPECT_EQ(countNamed(root, QStringLiteral("rawDetailMessage")) + 1, model.messages()->rowCount());
  EXPECT_FALSE(view.property(QStringLiteral("rawDetailMessagesNotice"), "visible").toBool());

  // An empty capture shows its notice in place of rows.
  model.select(sessionOf(RawCapture{}, 6379));
  model.flush();
  view.settle();
  EXPECT_EQ(countNamed(root, QStringLiteral("rawDetailMessage")), 0);
  EXPECT_TRUE(view.property(QStringLiteral("rawDetailMessagesNotice"), "visible").toBool());
  EXPECT_EQ(view.property(QStringLiteral("rawDetailMessagesNotice"), "text").toString(),
            QStringLiteral("No bytes were captured on this connection."));

  // The streams tab of an event stream: the joined answer above the frames.
  InspectorSession stream;
  stream.id = Uuid::random();
  stream.remote = {"160.79.104.10", 443, std::string("api.anthropic.com")};
  StreamFrame frame;
  frame.kind = FrameKind::sseEvent("content_block_delta");
  const std::string_view data = R"({"type":"content_block_delta","delta":{"type":"text_delta","text":"Done."}})";
  frame.payload.assign(data.begin(), data.end());
  frame.size = static_cast<std::int64_t>(data.size());
  stream.frames = std::vector<StreamFrame>{frame};
  model.setTab(RawCaptureDetailViewModel::streamsTab);
  model.select(stream);
  model.flush();
  view.settle();
  EXPECT_EQ(view.property(QStringLiteral("rawDetailTitle"), "text").toString(), QStringLiteral("api.anthropic.com"));
  EXPECT_TRUE(view.property(QStringLiteral("rawDetailAnswer"), "visible").toBool());
  EXPECT_EQ(view.property(QStringLiteral("rawDetailAnswerTitle"), "text").toString(),
            QStringLiteral("Anthropic answer, 1 delta"));
  EXPECT_EQ(view.property(QStringLiteral("rawDetailAnswerText"), "text").toString(), QStringLiteral("Done."));
  EXPECT_EQ(countNamed(root, QStringLiteral("rawDetailFrame")), 1);
  EXPECT_TRUE(view.warnings().isEmpty()) << view.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(RawCaptureDetailView, ASelectedRowAndTheScrollPositionSurviveAnUpdate) {
  const Uuid id = Uuid::random();
  RawCaptureDetailViewModel model;
  model.select(pings(id, 200));
  model.flush();

  testing::ViewHarness view;
  ASSERT_TRUE(view.load(QStringLiteral("Corvane.Inspector"), QStringLiteral("RawCaptureDetailView"),
                        {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)}}));
  auto* root = qobject_cast<QQuickItem*>(view.root());
  ASSERT_NE(root, nullptr);
  root->setWidth(700);
  root->setHeight(400);
  view.settle();
  auto* list = view.find<QQuickItem>(QStringLiteral("rawDetailMessages"));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->property("count").toInt(), 400);
  // The user scrolled down and picked a row.
  list->setProperty("contentY", 1500.0);
  view.settle();
  const double scrolled = list->property("contentY").toDouble();
  ASSERT_GT(scrolled, 0);
  auto* picked = [&]() -> QQuickItem* {
    for (QQuickItem* item : list->property("contentItem").value<QQuickItem*>()->childItems()) {
      if (item->objectName() == QStringLiteral("rawDetailMessage") && item->isVisible() &&
          item->y() >= scrolled + 100) {
        return item;
      }
    }
    return nullptr;
  }();
  ASSERT_NE(picked, nullptr);
  ASSERT_TRUE(view.click(picked));
  view.settle();
  const int current = list->property("currentIndex").toInt();
  ASSERT_GT(current, 0) << "a click picks the row";
  const QVariant key = model.messages()->data(model.messages()->index(current), RawCaptureMessagesModel::KeyRole);

  // The connection went on: fifty more exchanges arrive for the same session.
  model.select(pings(id, 250));
  model.flush();
  view.settle();
  EXPECT_EQ(list->property("count").toInt(), 500);
  EXPECT_EQ(list->property("currentIndex").toInt(), current);
  EXPECT_EQ(model.messages()->data(model.messages()->index(current), RawCaptureMessagesModel::KeyRole), key);
  EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(), scrolled);
  EXPECT_TRUE(view.warnings().isEmpty()) << view.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace corvane
