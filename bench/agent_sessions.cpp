// Cutting the analysis's coding-agent calls into sessions, as the Agents tab does each time it
// redraws after calls arrive: 5 000 calls of three agents over a working week (the most the
// analysis holds), each priced against a list of 40 models, expected keys and new secrets sorted
// out; then the calls table of the largest session. The aim is under 5 ms for the cut on one core,
// so a tab redrawn once a frame while an agent works never holds up the main thread. Measured here
// (RelWithDebInfo, 15 cores shared): copied from a span 7.3 ms, moved in as the tab does 3.7 ms.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "corvane/app/inspector/agents/AgentCallsTable.hpp"
#include "corvane/app/inspector/agents/AgentSession.hpp"

namespace {

using namespace corvane;

agents::AgentPrices prices() {
  agents::AgentPrices out;
  out.list.updated = "2026-12-01";
  for (int i = 0; i < 38; ++i) {
    out.list.models.push_back({"model-" + std::to_string(i), "Model " + std::to_string(i), 1, 2, 0, 0, {}, true});
  }
  out.list.models.push_back({"claude-sonnet-4-5", "Claude Sonnet 4.5", 3, 15, 3.75, 0.3, 200000, true});
  out.list.models.push_back({"gpt-5", "GPT-5", 1.25, 10, 0, 0.125, 400000, true});
  return out;
}

std::vector<AgentCall> calls() {
  const char* programs[] = {"/home/dev/.local/share/claude/versions/2.0.14", "/usr/share/cursor/cursor",
                            "/usr/lib/node_modules/@openai/codex/vendor/codex/codex"};
  const SecretFinding key{SecretKind::anthropicKey, SecretLocation::requestHeader("x-api-key"),
                          "sk-ant-api03-" + std::string(80, 'k'), std::nullopt};
  std::vector<AgentCall> out;
  const Date monday = Date::fromUnix(1'800'000'000);
  for (int i = 0; i < 5000; ++i) {
    AgentCall call;
    call.id = Uuid::random();
    call.sequence = i;
    // A call every 40 s within working hours, a long pause every 300 calls.
    call.started = monday + i * 40.0 + (i / 300) * 7200.0;
    call.app.path = programs[i % 3];
    call.host = i % 3 == 2 ? "api.openai.com" : "api.anthropic.com";
    call.endpoint = i % 50 == 0 ? AgentEndpoint::countTokens : AgentEndpoint::messages;
    call.response.model = i % 3 == 2 ? "gpt-5-2025-08-07" : "claude-sonnet-4-5-20250929";
    call.response.usage = {1200, 450, 90'000, 2'000};
    call.response.toolCalls = {"Read", "Edit"};
    call.request.userText = "Fix the failing test in src/file" + std::to_string(i % 25) + ".cpp";
    call.request.files = {{"/home/dev/project/src/file" + std::to_string(i % 25) + ".cpp", 16'000}};
    call.latency = 4.5;
    call.isComplete = true;
    call.status = 200;
    call.pid = 4000 + i % 3;
    call.secrets = {key};
    if (i % 400 == 0) {
      call.secrets.push_back({SecretKind::githubToken, SecretLocation::requestBody(),
                              "ghp_" + std::string(32, 'a') + std::to_string(i), std::nullopt});
    }
    out.push_back(std::move(call));
  }
  return out;
}

void BM_CutIntoSessions(benchmark::State& state) {
  const std::vector<AgentCall> all = calls();
  const agents::AgentPrices list = prices();
  std::size_t sessions = 0;
  for (auto _ : state) {
    const std::vector<AgentSession> cut = AgentSession::sessions(all, list);
    sessions = cut.size();
    benchmark::DoNotOptimize(cut.data());
  }
  state.counters["sessions"] = static_cast<double>(sessions);
}
BENCHMARK(BM_CutIntoSessions)->Unit(benchmark::kMillisecond);

// As the Agents tab cuts them: the calls move into their sessions. The copy handed in each time
// is made outside the timing.
void BM_CutIntoSessionsMovingTheCalls(benchmark::State& state) {
  const std::vector<AgentCall> all = calls();
  const agents::AgentPrices list = prices();
  std::size_t sessions = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<AgentCall> given = all;
    state.ResumeTiming();
    std::vector<AgentSession> cut = AgentSession::sessions(std::move(given), list);
    sessions = cut.size();
    benchmark::DoNotOptimize(cut.data());
    state.PauseTiming();
    cut.clear();
    state.ResumeTiming();
  }
  state.counters["sessions"] = static_cast<double>(sessions);
}
BENCHMARK(BM_CutIntoSessionsMovingTheCalls)->Unit(benchmark::kMillisecond);

void BM_CallsTableOfTheLargestSession(benchmark::State& state) {
  const std::vector<AgentCall> all = calls();
  std::vector<AgentSession> cut = AgentSession::sessions(all, prices());
  const AgentSession* largest = &cut.front();
  for (const AgentSession& session : cut) {
    if (session.calls.size() > largest->calls.size()) largest = &session;
  }
  const QLocale locale(QLocale::English, QLocale::UnitedStates);
  for (auto _ : state) {
    const std::vector<AgentCallsRow> rows = AgentCallsTable::rows(*largest, false, QTimeZone::utc(), locale);
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["rows"] = static_cast<double>(largest->calls.size());
}
BENCHMARK(BM_CallsTableOfTheLargestSession)->Unit(benchmark::kMillisecond);

}  // namespace
