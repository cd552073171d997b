// The calls table over recorded exchanges as the session log holds them (tests/data/agent-calls,
// written by its make-fixtures.py): Anthropic messages as JSON and streamed with tool use, token
// counting, chat completions and responses as JSON and streamed, 429 with Retry-After, 529, 400,
// an error inside a stream and a failed session, each read by the real parser, cut into a session
// by its program and shown as the table's row.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "corvane/app/inspector/agents/AgentCallsTable.hpp"
#include "corvane/app/inspector/data/AgentParser.hpp"

namespace corvane {
namespace {

std::vector<InspectorSession> fixture(const std::string& name) {
  std::ifstream file(std::string(CORVANE_AGENT_FIXTURES) + "/" + name + ".json");
  std::stringstream text;
  text << file.rdbuf();
  const auto value = json::parse(text.str());
  EXPECT_TRUE(value.has_value()) << name;
  std::vector<InspectorSession> out;
  if (!value) return out;
  for (const json::Value& one : *value) {
    auto session = json::from<InspectorSession>(one);
    EXPECT_TRUE(session.has_value()) << name << ": " << (session ? "" : session.error().message);
    if (session) out.push_back(std::move(*session));
  }
  return out;
}

agents::AgentPrices prices() {
  agents::AgentPrices out;
  out.list.updated = "2026-12-01";
  out.list.models = {{"claude-sonnet-4-5", "Claude Sonnet 4.5", 3, 15, 3.75, 0.3, 200000, true},
                     {"claude-haiku-4-5", "Claude Haiku 4.5", 1, 5, 1.25, 0.1, 200000, true},
                     {"gpt-4.1", "GPT-4.1", 2, 8, 0, 0.5, {}, true},
                     {"gpt-5-codex", "GPT-5-Codex", 1.25, 10, 0, 0.125, {}, true}};
  return out;
}

TEST(AgentFixturesTest, EachRecordedExchangeAsItsRow) {
  struct Row {
    const char* fixture;
    const char* agent;
    const char* model;
    const char* input;
    const char* output;
    const char* cost;
    const char* pill;
    const char* whatHappened;
    const char* latency;
  };
  const std::vector<Row> rows = {
      {"anthropic-messages-stream-tools", "Claude Code", "sonnet-4-5-20250929", "36,200", "412", "0.02", "Edit, Bash",
       "Result of Read /home/ada/shop/src/cart/totals.ts, 2.0 kB", "9.40 s"},
      {"anthropic-messages-json", "Claude Code", "haiku-4-5-20251001", "90", "9", "0.00", "end turn",
       "Name this branch", "250 ms"},
      {"anthropic-count-tokens", "Claude Code", "sonnet-4-5-20250929", "2,095", "-", "0.00", "", "Count tokens",
       "120 ms"},
      {"openai-chat-json", "node", "gpt-4.1-2025-04-14", "1,800", "40", "0.00", "end turn", "Summarise the diff",
       "1.50 s"},
      {"openai-chat-stream", "node", "gpt-4o-2024-08-06", "5,000", "120", "-", "read_file", "Open the config",
       "3.20 s"},
      {"openai-responses-json", "Codex CLI", "gpt-5-codex", "3,000", "200", "0.00", "end turn", "Explain the build",
       "4.00 s"},
      {"openai-responses-stream", "Codex CLI", "gpt-5-codex", "5,000", "60", "0.00", "shell", "run the tests",
       "6.00 s"},
      {"anthropic-rate-limited", "Claude Code", "sonnet-4-5-20250929", "-", "-", "0.00", "error",
       "429 rate limit, retry after 12 s", "600 ms"},
      {"anthropic-overloaded", "Claude Code", "sonnet-4-5-20250929", "-", "-", "0.00", "error", "529 overloaded",
       "800 ms"},
      {"anthropic-bad-request", "Claude Code", "sonnet-4-5", "-", "-", "0.00", "error", "400 invalid_request_error",
       "300 ms"},
      // Overloaded in the middle of a stream that began with 200: the error's type tells its kind.
      {"anthropic-stream-error", "Claude Code", "sonnet-4-5-20250929", "10", "1", "0.00", "error", "529 overloaded",
       "5.00 s"},
      {"anthropic-failed-session", "Claude Code", "sonnet-4-5-20250929", "-", "-", "0.00", "error", "5xx server error",
       "-"},
  };
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  for (const Row& expected : rows) {
    SCOPED_TRACE(expected.fixture);
    const std::vector<InspectorSession> sessions = fixture(expected.fixture);
    ASSERT_EQ(sessions.size(), 1U);
    const std::optional<AgentCall> call = AgentCall::parse(sessions[0], {});
    ASSERT_TRUE(call.has_value());
    const std::vector<AgentSession> cut = AgentSession::sessions(std::vector<AgentCall>{*call}, prices());
    ASSERT_EQ(cut.size(), 1U);
    EXPECT_EQ(cut[0].app.name, expected.agent);
    const std::vector<AgentCallsRow> table = AgentCallsTable::rows(cut[0], false, QTimeZone::utc(), english);
    ASSERT_EQ(table.size(), 1U);
    const AgentCallsRow& row = table[0];
    EXPECT_EQ(row.model, expected.model);
    EXPECT_EQ(row.input, expected.input);
    EXPECT_EQ(row.output, expected.output);
    EXPECT_EQ(row.cost, expected.cost);
    EXPECT_EQ(row.pill, expected.pill);
    EXPECT_EQ(row.whatHappened, expected.whatHappened);
    EXPECT_EQ(row.latency, expected.latency);
    EXPECT_EQ(row.time, "00:00");
  }
}

TEST(AgentFixturesTest, EachFixtureStaysUnder64KiB) {
  for (const char* name : {"anthropic-messages-stream-tools", "anthropic-failed-session", "anthropic-rate-limited"}) {
    std::ifstream file(std::string(CORVANE_AGENT_FIXTURES) + "/" + name + ".json", std::ios::ate | std::ios::binary);
    ASSERT_TRUE(file) << name;
    EXPECT_LT(static_cast<std::streamoff>(file.tellg()), 64 * 1024) << name;
  }
}

}  // namespace
}  // namespace corvane
