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

TEST(FilterInspectorSessionFeed, WithoutALinkAnswersNoneAtOnce) {
  FilterInspectorSessionFeed feed(nullptr, nullptr);
  bool answered = false;
  feed.fetch(0, 4, true, [&](std::optional<InspectorSessionBatch> batch) {
    answered = true;
    EXPECT_FALSE(batch.has_value());
  });
  EXPECT_TRUE(answered);
}

}  // namespace
}  // namespace corvane
