// The agent call records: field-by-field equality (latency that is not a number, secrets, process
// id), the enums' text forms and hashes, and the JSON form read back whole or refused.

#include "corvane/app/inspector/data/AgentCall.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace corvane {
namespace {

AgentCall fullCall() {
  AgentCall call;
  call.id = *Uuid::parse("6F1E0B2C-3D4A-4B5C-8D6E-7F8091A2B3C4");
  call.sequence = 42;
  call.started = Date{789000000.5};
  call.app = AppIdentity{"com.anthropic.claude-code", "TEAM1", "/usr/bin/claude", std::nullopt};
  call.host = "api.anthropic.com";
  call.provider = AgentProvider::anthropic;
  call.endpoint = AgentEndpoint::messages;
  call.request.model = "claude-sonnet-4-5";
  call.request.maxTokens = 8192;
  call.request.stream = true;
  call.request.systemBytes = 1234;
  call.request.systemBlocks = 2;
  call.request.toolCount = 17;
  call.request.messageCount = 9;
  call.request.userText = "fix the build";
  call.request.toolResults = {AgentToolUse{"Read", "/src/main.cpp", 4096, true},
                              AgentToolUse{"Bash", std::nullopt, 12, false}};
  call.request.files = {AgentFileSent{"/src/main.cpp", 4096}};
  call.request.workingDirectory = "/src";
  call.response.model = "claude-sonnet-4-5-20250929";
  call.response.usage = AgentUsage{10, 42, 5, 3};
  call.response.stopReason = "tool_use";
  call.response.toolCalls = {"Edit", "Edit", "Bash"};
  call.response.error = AgentError{AgentErrorKind::rateLimit, 429, "rate_limit_error", "slow down", 1.5};
  call.response.text = "Let me look.";
  call.status = 429;
  call.latency = 2.25;
  call.isComplete = true;
  call.secrets = {SecretFinding{SecretKind::bearerToken, SecretLocation::requestHeader("Authorization"), "tok", {}},
                  SecretFinding{SecretKind::envSecret, SecretLocation::requestBody(), "hunter2", "DB_PASSWORD"}};
  call.pid = 4242;
  call.script = "/home/ada/tools/review.mjs";
  return call;
}

TEST(AgentCallRecords, EveryFieldTakesPartInEquality) {
  const AgentCall base = fullCall();
  EXPECT_EQ(base, fullCall());
  struct Change {
    const char* what;
    void (*apply)(AgentCall&);
  };
  const Change changes[] = {
      {"latency", [](AgentCall& c) { c.latency = 2.5; }},
      {"latency absent", [](AgentCall& c) { c.latency.reset(); }},
      {"isComplete", [](AgentCall& c) { c.isComplete = false; }},
      {"one secret", [](AgentCall& c) { c.secrets[1].value = "hunter3"; }},
      {"secret header", [](AgentCall& c) { c.secrets[0].location = SecretLocation::requestHeader("X-Api-Key"); }},
      {"pid", [](AgentCall& c) { c.pid = 4243; }},
      {"pid absent", [](AgentCall& c) { c.pid.reset(); }},
      {"script", [](AgentCall& c) { c.script = "/home/ada/tools/other.mjs"; }},
      {"script absent", [](AgentCall& c) { c.script.reset(); }},
      {"host", [](AgentCall& c) { c.host = "api.openai.com"; }},
      {"provider", [](AgentCall& c) { c.provider = AgentProvider::openAICompatible; }},
      {"status", [](AgentCall& c) { c.status = 200; }},
      {"tool result order", [](AgentCall& c) { std::swap(c.request.toolResults[0], c.request.toolResults[1]); }},
      {"tool call order", [](AgentCall& c) { std::swap(c.response.toolCalls[0], c.response.toolCalls[2]); }},
      {"file bytes", [](AgentCall& c) { c.request.files[0].bytes = 1; }},
      {"usage cache write", [](AgentCall& c) { c.response.usage.cacheWrite = 0; }},
      {"retry time", [](AgentCall& c) { c.response.error->retryAfter.reset(); }},
      {"text", [](AgentCall& c) { c.response.text = "Let me look"; }},
  };
  for (const Change& change : changes) {
    AgentCall changed = base;
    change.apply(changed);
    EXPECT_NE(changed, base) << change.what;
  }
}

TEST(AgentCallRecords, ALatencyThatIsNotANumberEqualsNothingNotEvenItself) {
  AgentCall call = fullCall();
  call.latency = std::numeric_limits<double>::quiet_NaN();
  const AgentCall copy = call;
  EXPECT_FALSE(call == copy);
  EXPECT_FALSE(call == call);
}

TEST(AgentCallRecords, EnumsHaveTheirCaseNamesAndHashThem) {
  EXPECT_EQ(text(AgentProvider::openAICompatible), "openAICompatible");
  EXPECT_EQ(text(AgentEndpoint::countTokens), "countTokens");
  EXPECT_EQ(text(AgentErrorKind::rateLimit), "rateLimit");
  for (const AgentProvider p : {AgentProvider::anthropic, AgentProvider::openAI, AgentProvider::openAICompatible}) {
    EXPECT_EQ(parseAgentProvider(text(p)), p);
    EXPECT_EQ(std::hash<AgentProvider>{}(p), std::hash<std::string_view>{}(text(p)));
  }
  for (const AgentEndpoint e : {AgentEndpoint::messages, AgentEndpoint::countTokens, AgentEndpoint::chatCompletions,
                                AgentEndpoint::responses}) {
    EXPECT_EQ(parseAgentEndpoint(text(e)), e);
  }
  for (const AgentErrorKind k : {AgentErrorKind::rateLimit, AgentErrorKind::overloaded, AgentErrorKind::server,
                                 AgentErrorKind::client, AgentErrorKind::stream}) {
    EXPECT_EQ(parseAgentErrorKind(text(k)), k);
  }
  EXPECT_EQ(parseAgentProvider("openai"), std::nullopt);
  EXPECT_EQ(parseAgentErrorKind("rate_limit"), std::nullopt);
}

TEST(AgentCallJson, AFullCallReadsBackEqualInBothDateForms) {
  for (const json::DateForm form : {json::DateForm::referenceSeconds, json::DateForm::iso8601}) {
    AgentCall call = fullCall();
    if (form == json::DateForm::iso8601) call.started = Date{789000000};  // the text form keeps whole seconds
    const json::Value written = json::to(call, form);
    EXPECT_EQ(written["provider"], "anthropic");
    EXPECT_EQ(written["response"]["error"]["kind"], "rateLimit");
    EXPECT_EQ(written["secrets"][0]["location"]["header"], "Authorization");
    EXPECT_EQ(json::from<AgentCall>(written, form), call);
  }
}

TEST(AgentCallJson, AnEmptyRequestSummaryWritesOnlyItsNonOptionalKeys) {
  const json::Value written = json::to(AgentRequestSummary{});
  std::set<std::string> keys;
  for (const auto& [key, value] : written.items()) keys.insert(key);
  EXPECT_EQ(keys, (std::set<std::string>{"stream", "systemBytes", "systemBlocks", "toolCount", "messageCount",
                                         "toolResults", "files"}));
  EXPECT_EQ(json::from<AgentRequestSummary>(written), AgentRequestSummary{});
  json::Value withoutFiles = written;
  withoutFiles.erase("files");
  EXPECT_FALSE(json::from<AgentRequestSummary>(withoutFiles).has_value());
}

TEST(AgentCallJson, OptionalFieldsAreLeftOutWhenAbsent) {
  AgentCall call = fullCall();
  call.status.reset();
  call.latency.reset();
  call.pid.reset();
  call.script.reset();
  call.response = AgentResponseSummary{};
  const json::Value written = json::to(call);
  EXPECT_FALSE(written.contains("script"));
  EXPECT_FALSE(written.contains("status"));
  EXPECT_FALSE(written.contains("latency"));
  EXPECT_FALSE(written.contains("pid"));
  for (const char* key : {"model", "stopReason", "error", "text"})
    EXPECT_FALSE(written["response"].contains(key)) << key;
  EXPECT_EQ(json::from<AgentCall>(written), call);
}

TEST(AgentCallJson, ReadingRefusesMissingKeysWrongKindsAndUnknownCases) {
  const json::Value good = json::to(fullCall());
  struct Bad {
    const char* what;
    void (*spoil)(json::Value&);
  };
  const Bad bad[] = {
      {"no host", [](json::Value& v) { v.erase("host"); }},
      {"no secrets", [](json::Value& v) { v.erase("secrets"); }},
      {"no usage", [](json::Value& v) { v["response"].erase("usage"); }},
      {"no toolCalls", [](json::Value& v) { v["response"].erase("toolCalls"); }},
      {"unknown provider", [](json::Value& v) { v["provider"] = "google"; }},
      {"unknown endpoint", [](json::Value& v) { v["endpoint"] = "embeddings"; }},
      {"unknown error kind", [](json::Value& v) { v["response"]["error"]["kind"] = "timeout"; }},
      {"stream as text", [](json::Value& v) { v["request"]["stream"] = "true"; }},
      {"tool call not a text", [](json::Value& v) { v["response"]["toolCalls"][0] = 3; }},
      {"tool use without isFileRead", [](json::Value& v) { v["request"]["toolResults"][0].erase("isFileRead"); }},
      {"pid out of range", [](json::Value& v) { v["pid"] = 5000000000LL; }},
  };
  for (const Bad& one : bad) {
    json::Value spoiled = good;
    one.spoil(spoiled);
    EXPECT_FALSE(json::from<AgentCall>(spoiled).has_value()) << one.what;
  }
  json::Value extra = good;
  extra["unlisted"] = 1;
  EXPECT_EQ(json::from<AgentCall>(extra), fullCall());
}

TEST(AgentCallJson, ALatencyThatIsNotFiniteCannotBeWritten) {
  AgentCall call = fullCall();
  call.latency = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(json::toText(call).has_value());
}

}  // namespace
}  // namespace corvane
