// The analysis's session feed over the filter client, against a fake filter service.

#include <gtest/gtest.h>

#include "XPCClientTestSupport.hpp"
#include "corvane/app/filtercontrol/FilterInspectorSessionFeed.hpp"

namespace corvane {
namespace {

using testing::ClientHarness;
constexpr const char* method = "fetchInspectorSessionsAfter:limit:bodies:withReply:";

TEST(FilterInspectorSessionFeed, DecodesTheFiltersBatchAndAnswersNoneForWhatDoesNotDecode) {
  ClientHarness h;
  ASSERT_TRUE(h.connectAndSettle());
  FilterInspectorSessionFeed feed(h.inspectorLink.get(), h.scheduler);

  InspectorSession session;
  session.id = Uuid::random();
  session.sequence = 7;
  session.request = HTTPRequestRecord{"GET", "/", "HTTP/1.1", {}, {}};
  session.request->body.data = {'a', 'b'};
  const InspectorSessionBatch sent{{session}, 7, false};
  h.server->answer(method, json::to(sent));
  std::optional<std::optional<InspectorSessionBatch>> delivered;
  feed.fetch(0, 4, true, [&](std::optional<InspectorSessionBatch> batch) { delivered = std::move(batch); });
  ASSERT_TRUE(h.pump([&] { return delivered.has_value(); }));
  ASSERT_TRUE(delivered->has_value());
  EXPECT_EQ(**delivered, sent);

  // A batch whose session lacks its id is dropped whole.
  json::Value broken = json::to(sent);
  broken["sessions"][0].erase("id");
  h.server->answer(method, broken);
  delivered.reset();
  feed.fetch(7, 4, true, [&](std::optional<InspectorSessionBatch> batch) { delivered = std::move(batch); });
  ASSERT_TRUE(h.pump([&] { return delivered.has_value(); }));
  EXPECT_FALSE(delivered->has_value());
}

TEST(FilterInspectorSessionFeed, DecodesTheAuthoritysStatusAndAnswersNoneForWhatDoesNotDecode) {
  ClientHarness h;
  ASSERT_TRUE(h.connectAndSettle());
  FilterInspectorSessionFeed feed(h.inspectorLink.get(), h.scheduler);
  CAStatus sent;
  sent.state = CAStatus::State::ready;
  sent.commonName = "Corvane Inspector Root";
  sent.certificate = std::vector<std::uint8_t>{0x30, 0x03, 0x02, 0x01, 0x01};
  const std::pair<json::Value, std::optional<CAStatus>> cases[] = {
      {json::to(sent), sent},
      {json::Value{{"state", "sideways"}}, std::nullopt},
  };
  for (const auto& [reply, expected] : cases) {
    h.server->answer("inspectorCA:withReply:", reply);
    std::optional<std::optional<CAStatus>> delivered;
    feed.inspectorCA("create", [&](std::optional<CAStatus> status) { delivered = std::move(status); });
    ASSERT_TRUE(h.pump([&] { return delivered.has_value(); }));
    EXPECT_EQ(*delivered, expected);
  }
}

TEST(FilterInspectorSessionFeed, WithoutALinkAnswersNoneAtOnce) {
  FilterInspectorSessionFeed feed(nullptr, nullptr);
  bool answered = false;
  feed.fetch(0, 4, true, [&](std::optional<InspectorSessionBatch> batch) {
    answered = true;
    EXPECT_FALSE(batch.has_value());
  });
  EXPECT_TRUE(answered);
  answered = false;
  feed.inspectorCA("status", [&](std::optional<CAStatus> status) {
    answered = true;
    EXPECT_FALSE(status.has_value());
  });
  EXPECT_TRUE(answered);
}

}  // namespace
}  // namespace corvane
