// A flow run against a loopback server: the login step's extracted token is what the next step
// sends, a failing step stops the rest, and the flow file carries each named request's copy.

#include <gtest/gtest.h>

#include "RecordingHttpServer.hpp"
#include "TempFolder.hpp"
#include "corvane/app/inspector/composer/ComposerChecks.hpp"
#include "corvane/app/inspector/composer/CurlComposerTransport.hpp"
#include "corvane/app/inspector/composer/FlowRunner.hpp"

namespace corvane {
namespace {

using testing::RecordingHttpServer;

ComposerRequest request(std::string name, std::string method, std::string url) {
  ComposerRequest r;
  r.name = std::move(name);
  r.method = std::move(method);
  r.url = std::move(url);
  return r;
}

struct FlowRunnerTest : ::testing::Test {
  RecordingHttpServer server{[](int client, const RecordingHttpServer::Request& r) {
    std::string answer;
    if (r.target == "/login") {
      answer =
          "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
          "36\r\n\r\n{\"token\":\"abc-123\",\"id\":1.50,\"a\":{}}";
    } else if (r.header("Authorization") == "Bearer abc-123") {
      answer = "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nwelcome";
    } else {
      answer = "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n";
    }
    RecordingHttpServer::write(client, answer);
    return true;
  }};
  testing::TempFolder temp;
  CurlComposerTransport transport{{temp.path() / "cookies.txt", std::nullopt}};
  FlowRunner runner{&transport, nullptr, {}};
  ComposerFlow flow;
  ComposerRequest login = request("Log in", "POST", "{{baseUrl}}/login");
  ComposerRequest me = request("Me", "DELETE", "{{baseUrl}}/me");

  void SetUp() override {
    login.extractions = {{Uuid::random(), "token", "body.token", true}};
    me.headers = {{Uuid::random(), "Authorization", "Bearer {{token}}", true}};
    FlowStep first;
    first.requestRef = login.id;
    FlowStep second;
    second.inlineRequest = me;
    second.checks = {*parseCheck("status == 200")};
    flow.steps = {first, second};
  }
  FlowRunner::Result run(const FlowRunner::Values& saved = {}) {
    std::vector<FlowStepState> heard;
    auto result = runner.run(flow, "local", {{"baseUrl", server.base()}}, {}, saved, {{login.id, login}},
                             [&](const FlowStepRecord& r) { heard.push_back(r.state); });
    EXPECT_EQ(heard.size(), result.run.steps.size());
    return result;
  }
};

TEST_F(FlowRunnerTest, TheLoginStepsTokenIsWhatTheNextStepSends) {
  const FlowRunner::Result result = run({{"token", "stale"}});
  ASSERT_EQ(result.run.steps.size(), 2u);
  const FlowStepRecord& first = result.run.steps[0];
  EXPECT_EQ(first.state, FlowStepState::passed);
  EXPECT_EQ(first.method, "POST");
  EXPECT_EQ(first.checks.at(0).summary, "status < 400 (no checks set)");
  ASSERT_EQ(first.saved.size(), 1u);
  EXPECT_EQ(first.saved[0].value, "abc-123");
  // The one pretty form of every view: members as sent, numbers as spelt, ": " after a name.
  EXPECT_EQ(first.responsePreview, "{\n  \"token\": \"abc-123\",\n  \"id\": 1.50,\n  \"a\": {}\n}");
  const FlowStepRecord& second = result.run.steps[1];
  EXPECT_EQ(second.state, FlowStepState::passed);
  EXPECT_EQ(second.method, "DEL");
  EXPECT_EQ(second.url, server.base() + "/me");
  EXPECT_EQ(second.status, 200);
  EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer abc-123");
  EXPECT_EQ(result.carried.at("token"), "abc-123");
  EXPECT_EQ(result.run.environment, "local");
  EXPECT_TRUE(result.run.passed());
}

TEST_F(FlowRunnerTest, AStepThatDoesNotPassSkipsTheRestUnlessTheFlowGoesOn) {
  flow.steps.insert(flow.steps.begin(), flow.steps[1]);  // "Me" before logging in: 401
  FlowStep missing;
  missing.requestRef = Uuid::random();
  flow.steps.push_back(missing);
  FlowRunner::Result result = run();
  ASSERT_EQ(result.run.steps.size(), 4u);
  EXPECT_EQ(result.run.steps[0].state, FlowStepState::failed);
  EXPECT_EQ(result.run.steps[0].status, 401);
  EXPECT_EQ(result.run.steps[1].state, FlowStepState::skipped);
  EXPECT_EQ(result.run.steps[1].url, "{{baseUrl}}/login");
  EXPECT_EQ(result.run.steps[3].state, FlowStepState::skipped);
  EXPECT_EQ(result.run.steps[3].name, "Missing request");

  flow.continueOnFailure = true;
  result = run();
  EXPECT_EQ(result.run.steps[0].state, FlowStepState::failed);
  EXPECT_EQ(result.run.steps[1].state, FlowStepState::passed);
  EXPECT_EQ(result.run.steps[2].state, FlowStepState::passed);
  EXPECT_EQ(result.run.steps[3].state, FlowStepState::error);
  EXPECT_EQ(result.run.steps[3].error, "The request was deleted from the collection.");
  EXPECT_EQ(result.run.passedCount(), 2u);
}

TEST_F(FlowRunnerTest, TheFlowFileCarriesEachNamedRequestsCopyAndNoRuns) {
  flow.runs.push_back(run().run);
  const FlowExport file = FlowExport::of(flow, {{login.id, login}});
  EXPECT_TRUE(file.flow.runs.empty());
  EXPECT_EQ(file.flow.steps[0].inlineRequest, login);
  EXPECT_EQ(file.flow.steps[0].requestRef, login.id);
  const std::string text = file.encoded();
  EXPECT_NE(text.find("\"format\" : \"corvane.flow\""), std::string::npos);
  const auto read = FlowExport::decode(text);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->flow, file.flow);
}

// A run is kept in the flows file: a token that went out in a step's query is masked in the
// record, as in the history, while the server got it whole.
TEST_F(FlowRunnerTest, ATokenSentInTheQueryIsMaskedInTheRunsRecord) {
  const std::string jwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJhZGEifQ.c2lnbmF0dXJlLXZhbHVl";
  FlowStep step;
  step.inlineRequest = request("Feed", "GET", "{{baseUrl}}/feed?session={{session}}");
  flow.steps = {step};
  const FlowRunner::Result result = run({{"session", jwt}});
  ASSERT_EQ(result.run.steps.size(), 1u);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/feed?session=" + jwt);
  const std::string& url = result.run.steps[0].url;
  EXPECT_EQ(url.find(jwt), std::string::npos) << url;
  EXPECT_TRUE(url.starts_with(server.base() + "/feed?session=eyJ")) << url;
}

}  // namespace
}  // namespace corvane
