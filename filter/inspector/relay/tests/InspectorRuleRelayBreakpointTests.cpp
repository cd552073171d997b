// Breakpoint holds on the wire: a held request waits in the rule centre until the user's edited
// decision (which reaches the server, edited path included), until the 60-second time-out on the
// manual clock, or until the program leaves; a held response is edited or dropped; a full centre
// lets the exchange go on at once.

#include <gtest/gtest.h>

#include "InspectorRuleRelayTestSupport.hpp"
#include "corvane/platform/Log.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using corvane::testing::bytesOf;
using corvane::testing::LoopbackHttpServer;
using corvane::testing::rule;

std::string okAnswer(std::string_view body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

class InspectorRuleRelayBreakpointTest : public ::testing::Test, public corvane::testing::RuleRelayRig {
 protected:
  std::vector<InspectorPausedItem> held() const { return center->ruleState().paused; }
  ScopedLogCapture logs;
};

TEST_F(InspectorRuleRelayBreakpointTest, AHeldRequestWaitsUntilTheEditedDecisionAndGoesOutAsEdited) {
  LoopbackHttpServer server([](const std::string&) { return okAnswer("done"); });
  rules = {rule("hold orders", InspectorRuleAction::breakpoint({true, false}))};
  start(server.port());
  send("POST /orders?id=1 HTTP/1.1\r\nHost: api.example\r\nContent-Length: 2\r\n\r\n{}");
  ASSERT_TRUE(until([&] { return !held().empty(); }));
  const auto item = held().at(0);
  EXPECT_EQ(item.phase, InspectorPausedItem::Phase::request);
  EXPECT_EQ(item.ruleTitle, "hold orders");
  EXPECT_EQ(item.request.url, "http://api.example:" + std::to_string(server.port()) + "/orders?id=1");
  EXPECT_EQ(item.deadline.sinceReference - item.pausedAt.sinceReference, 60);
  ASSERT_EQ(recorded.flags.size(), 1u);
  EXPECT_EQ(recorded.flags[0], std::set<SessionFlag>{SessionFlag::breakpoint});
  advance(59s);
  EXPECT_TRUE(server.requests().empty());

  InspectorPauseDecision decision;
  decision.action = InspectorPauseDecision::Action::execute;
  EditableRequest edited = item.request;
  edited.method = "put";
  edited.url = "http://api.example:" + std::to_string(server.port()) + "/orders?id=2";
  edited.headers.push_back({"X-Edited", "yes"});
  edited.body = bytesOf("{\"n\":2}");
  decision.request = edited;
  ASSERT_TRUE(center->complete(item.id, decision));
  ASSERT_TRUE(until([&] { return received.find("done") != std::string::npos; }));
  // The edited path and query are on the request line that reached the server.
  EXPECT_EQ(server.requests().at(0),
            "PUT /orders?id=2 HTTP/1.1\r\nHost: api.example\r\nContent-Length: 7\r\nX-Edited: yes\r\n\r\n{\"n\":2}");
  EXPECT_EQ(recorded.client, server.requests().at(0));
  EXPECT_TRUE(held().empty());
  // The time-out that was armed for the item finds nothing to do.
  advance(5s);
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_FALSE(logs.sink().contains("timed out"));
}

TEST_F(InspectorRuleRelayBreakpointTest, WithoutADecisionTheRequestGoesOnUnchangedAfterSixtySeconds) {
  LoopbackHttpServer server([](const std::string&) { return okAnswer("late"); });
  rules = {rule("hold all", InspectorRuleAction::breakpoint({true, false}))};
  start(server.port());
  send("GET /slow HTTP/1.1\r\nHost: api.example\r\n\r\n");
  ASSERT_TRUE(until([&] { return !held().empty(); }));
  const auto id = held().at(0).id;
  advance(59'999ms);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(held().size(), 1u);
  advance(1ms);
  ASSERT_TRUE(until([&] { return received.find("late") != std::string::npos; }));
  EXPECT_EQ(server.requests().at(0), "GET /slow HTTP/1.1\r\nHost: api.example\r\n\r\n");
  EXPECT_TRUE(logs.sink().contains("breakpoint hold all timed out, continuing unchanged"));
  // A decision that comes after the time-out finds nothing waiting.
  EXPECT_FALSE(center->complete(id, InspectorPauseDecision::unchanged()));
}

TEST_F(InspectorRuleRelayBreakpointTest, ADroppedRequestEndsTheConnectionAndAClosedProgramWithdrawsItsItem) {
  {
    LoopbackHttpServer server([](const std::string&) { return okAnswer("never"); });
    rules = {rule("hold", InspectorRuleAction::breakpoint({true, false}))};
    start(server.port());
    send("GET / HTTP/1.1\r\nHost: api.example\r\n\r\n");
    ASSERT_TRUE(until([&] { return !held().empty(); }));
    InspectorPauseDecision drop;
    drop.action = InspectorPauseDecision::Action::drop;
    ASSERT_TRUE(center->complete(held().at(0).id, drop));
    ASSERT_TRUE(until([&] { return finished(); }));
    EXPECT_EQ(recorded.finished, std::vector<std::optional<std::string>>{std::string("dropped at a breakpoint")});
    settle();
    EXPECT_EQ(received, "");
    EXPECT_EQ(server.accepted(), 0);
  }
  // The relay's owner ends a connection whose request waits: the item leaves the centre.
  LoopbackHttpServer server([](const std::string&) { return okAnswer("never"); });
  recorded = {};
  start(server.port());
  send("GET / HTTP/1.1\r\nHost: api.example\r\n\r\n");
  ASSERT_TRUE(until([&] { return !held().empty(); }));
  relay->stop();
  EXPECT_TRUE(held().empty());
  EXPECT_TRUE(logs.sink().contains("connection closed while a breakpoint waited"));
  advance(61s);
  EXPECT_EQ(server.accepted(), 0);
}

TEST_F(InspectorRuleRelayBreakpointTest, AHeldResponseIsDeliveredAsTheUserEditedIt) {
  LoopbackHttpServer server([](const std::string&) {
    return std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n");
  });
  rules = {rule("hold answers", InspectorRuleAction::breakpoint({false, true}))};
  start(server.port());
  send("GET /greeting HTTP/1.1\r\nHost: api.example\r\nAccept-Encoding: br\r\n\r\n");
  ASSERT_TRUE(until([&] { return !held().empty(); }));
  // The response is read whole, so the server was asked for it without content coding.
  EXPECT_EQ(server.requests().at(0), "GET /greeting HTTP/1.1\r\nHost: api.example\r\n\r\n");
  const auto item = held().at(0);
  EXPECT_EQ(item.phase, InspectorPausedItem::Phase::response);
  ASSERT_TRUE(item.response);
  EXPECT_EQ(item.response->body, bytesOf("hello"));
  EXPECT_EQ(received, "");

  InspectorPauseDecision decision;
  decision.action = InspectorPauseDecision::Action::delay;
  decision.delaySeconds = 2;
  EditableResponse edited = *item.response;
  edited.status = 404;
  edited.headers = {{"X-Held", "1"}};
  edited.body = bytesOf("gone");
  decision.response = edited;
  ASSERT_TRUE(center->complete(item.id, decision));
  settle();
  advance(1999ms);
  EXPECT_EQ(received, "");
  advance(1ms);
  ASSERT_TRUE(until([&] { return received.find("gone") != std::string::npos; }));
  EXPECT_EQ(received, "HTTP/1.1 404 Not Found\r\nX-Held: 1\r\nContent-Length: 4\r\n\r\ngone");
  EXPECT_EQ(recorded.server, received);
  EXPECT_FALSE(finished());
}

TEST_F(InspectorRuleRelayBreakpointTest, WhenTheCentreIsFullTheRequestGoesOnAtOnce) {
  for (std::size_t i = 0; i < InspectorRuleCenter::capacity; ++i) {
    InspectorPausedItem other;
    other.id = Uuid::random();
    ASSERT_TRUE(center->pause(other, scheduler, [](InspectorPauseDecision) {}));
  }
  LoopbackHttpServer server([](const std::string&) { return okAnswer("through"); });
  rules = {rule("hold", InspectorRuleAction::breakpoint({true, false}))};
  start(server.port());
  send("GET / HTTP/1.1\r\nHost: api.example\r\n\r\n");
  ASSERT_TRUE(until([&] { return received.find("through") != std::string::npos; }));
  EXPECT_EQ(held().size(), InspectorRuleCenter::capacity);
}

TEST_F(InspectorRuleRelayBreakpointTest, HitsAreCountedOncePerPlannedExchange) {
  LoopbackHttpServer server([](const std::string&) { return okAnswer("x"); });
  const auto tag =
      rule("tag", InspectorRuleAction::rewrite({{RewriteSide::request, RewriteOperation::Op::setHeader("X-T", "1")}}));
  rules = {tag};
  start(server.port());
  send("GET /1 HTTP/1.1\r\nHost: api.example\r\n\r\n");
  ASSERT_TRUE(until([&] { return received == okAnswer("x"); }));
  send("GET /2 HTTP/1.1\r\nHost: api.example\r\n\r\n");
  ASSERT_TRUE(until([&] { return received == okAnswer("x") + okAnswer("x"); }));
  const InspectorRuleState state = center->ruleState();
  EXPECT_EQ(state.hits, (std::map<std::string, std::int64_t>{{tag.id.text(), 2}}));
}

}  // namespace
}  // namespace corvane
