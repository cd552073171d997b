// The rule relay's response side on the wire: interim answers hidden only while a response is
// held, a close asked by the server, a server that ends in the middle, and a response too large
// for the rules that streams through unchanged.

#include <gtest/gtest.h>

#include "InspectorRuleRelayTestSupport.hpp"
#include "corvane/platform/Log.hpp"

namespace corvane {
namespace {

using corvane::testing::LoopbackHttpServer;
using corvane::testing::rule;

std::string okAnswer(std::string_view body, std::string_view extra = "") {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + std::string(extra) + "\r\n" +
         std::string(body);
}

InspectorRule requestTag() {
  return rule("tag",
              InspectorRuleAction::rewrite({{RewriteSide::request, RewriteOperation::Op::setHeader("X-T", "1")}}));
}
InspectorRule responseTag() {
  return rule("seen",
              InspectorRuleAction::rewrite({{RewriteSide::response, RewriteOperation::Op::setHeader("X-Seen", "1")}}));
}

class InspectorRuleRelayResponseTest : public ::testing::Test, public corvane::testing::RuleRelayRig {
 protected:
  ScopedLogCapture logs;
};

TEST_F(InspectorRuleRelayResponseTest, AnInterimAnswerReachesTheProgramOnlyWhileTheResponseStreams) {
  const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
  struct Case {
    std::string name;
    InspectorRule rule;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"streamed", requestTag(), interim + okAnswer("done")},
      {"held for a response rule", responseTag(), okAnswer("done", "X-Seen: 1\r\n")},
  };
  for (const auto& c : cases) {
    LoopbackHttpServer server([&](const std::string&) { return interim + okAnswer("done"); });
    rules = {c.rule};
    received.clear();
    recorded = {};
    start(server.port());
    send("GET / HTTP/1.1\r\nHost: api.example\r\n\r\n");
    ASSERT_TRUE(until([&] { return received.find("done") != std::string::npos; })) << c.name;
    EXPECT_EQ(received, c.expected) << c.name;
    EXPECT_EQ(recorded.server, c.expected) << c.name;
    relay->stop();
  }
}

TEST_F(InspectorRuleRelayResponseTest, AServerThatAsksToCloseEndsTheConnectionWithNoReason) {
  LoopbackHttpServer server([](const std::string&) { return okAnswer("bye", "Connection: close\r\n"); });
  rules = {requestTag()};
  start(server.port());
  send("GET / HTTP/1.1\r\nHost: api.example\r\n\r\n");
  ASSERT_TRUE(until([&] { return finished() && programSawEnd; }));
  EXPECT_EQ(received, okAnswer("bye", "Connection: close\r\n"));
  EXPECT_EQ(recorded.finished, std::vector<std::optional<std::string>>{std::nullopt});
}

TEST_F(InspectorRuleRelayResponseTest, AServerThatEndsInTheMiddleLeavesWhatWasStreamedAndEndsWithNoReason) {
  LoopbackHttpServer server(
      [](const std::string&) { return std::string("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial"); });
  server.closeAfterAnswer = true;
  struct Case {
    std::string name;
    InspectorRule rule;
    std::string expected;
  };
  // Streamed bytes are already with the program; held ones are handed over raw.
  const std::vector<Case> cases = {
      {"streamed", requestTag(), "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial"},
      {"held", responseTag(), "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial"},
  };
  for (const auto& c : cases) {
    rules = {c.rule};
    received.clear();
    recorded = {};
    programSawEnd = false;
    start(server.port());
    send("GET / HTTP/1.1\r\nHost: api.example\r\n\r\n");
    ASSERT_TRUE(until([&] { return finished() && programSawEnd; })) << c.name;
    EXPECT_EQ(received, c.expected) << c.name;
    EXPECT_EQ(recorded.finished, std::vector<std::optional<std::string>>{std::nullopt}) << c.name;
  }
}

TEST_F(InspectorRuleRelayResponseTest, AResponseTooLargeForTheRulesStreamsUnchangedAndTheConnectionGoesOn) {
  const std::string big(20u << 20, 'r');
  LoopbackHttpServer server(
      [&](const std::string& request) { return request.starts_with("GET /big") ? okAnswer(big) : okAnswer("small"); });
  rules = {responseTag()};
  start(server.port());
  send("GET /big HTTP/1.1\r\nHost: api.example\r\n\r\n");
  const auto expected = okAnswer(big);
  ASSERT_TRUE(until([&] { return received.size() >= expected.size(); }));
  // The header rule did not apply to it: it went out as the server sent it.
  EXPECT_TRUE(received == expected);
  EXPECT_TRUE(logs.sink().contains("response too large for response rules, delivered unchanged"));
  received.clear();
  send("GET /small HTTP/1.1\r\nHost: api.example\r\n\r\n");
  ASSERT_TRUE(until([&] { return received.find("small") != std::string::npos; }));
  EXPECT_EQ(received, okAnswer("small", "X-Seen: 1\r\n"));
  EXPECT_EQ(budget->usage(relay->budgetID()), 0);
}

}  // namespace
}  // namespace corvane
