#include "corvane/app/inspector/agents/AgentSampleCalls.hpp"

namespace corvane {

namespace {

// Fixed ids, so the screens look the same on every run.
Uuid sampleID(int n) {
  return *Uuid::parse("6a1f3c2e-0000-4000-8000-" + std::string(10, '0') + (n < 10 ? "0" : "") + std::to_string(n));
}

AgentCall claude(int n, Date started, double latency) {
  AgentCall call;
  call.id = sampleID(n);
  call.sequence = n;
  call.started = started;
  call.app.path = "/usr/bin/claude";
  call.host = "api.anthropic.com";
  call.provider = AgentProvider::anthropic;
  call.endpoint = AgentEndpoint::messages;
  call.request.model = "claude-sonnet-4-5-20250929";
  call.request.stream = true;
  call.request.workingDirectory = "/home/dev/projects/shop";
  call.response.model = "claude-sonnet-4-5-20250929";
  call.status = 200;
  call.latency = latency;
  call.isComplete = true;
  call.pid = 48211;
  call.secrets = {{SecretKind::anthropicKey,
                   SecretLocation::requestHeader("x-api-key"),
                   "sk-ant-api03-Qm9yZXN0UGF0aFNhbXBsZUtleUZvclNjcmVlbnNob3Rz-Aa1Bb2Cc3",
                   {}}};
  return call;
}

// A completed Codex call to the responses API.
AgentCall codex(Uuid id, std::int64_t sequence, Date started, double latency, std::int32_t pid) {
  AgentCall call;
  call.id = id;
  call.sequence = sequence;
  call.started = started;
  call.app.path = "/usr/local/bin/codex";
  call.host = "api.openai.com";
  call.provider = AgentProvider::openAI;
  call.endpoint = AgentEndpoint::responses;
  call.request.model = "gpt-5-codex";
  call.response.model = "gpt-5-codex";
  call.status = 200;
  call.latency = latency;
  call.isComplete = true;
  call.pid = pid;
  return call;
}

}  // namespace

std::vector<AgentCall> sampleAgentCalls(Date now) {
  std::vector<AgentCall> calls;
  const Date start = now - 52 * 60;

  AgentCall ask = claude(1, start, 9.4);
  ask.request.userText = "The checkout total is wrong when a coupon and free shipping both apply. Find out why.";
  ask.response.usage = {1840, 412, 0, 18200};
  ask.response.toolCalls = {"Grep", "Read"};
  ask.response.stopReason = "tool_use";
  calls.push_back(ask);

  AgentCall read = claude(2, start + 40, 12.8);
  read.request.toolResults = {{"Grep", "coupon", 2140, false}, {"Read", "src/cart/totals.ts", 6420, true}};
  read.request.files = {{"/home/dev/projects/shop/src/cart/totals.ts", 6420}};
  read.response.usage = {2410, 655, 18200, 2100};
  read.response.toolCalls = {"Read", "Read"};
  read.response.stopReason = "tool_use";
  calls.push_back(read);

  AgentCall leaked = claude(3, start + 95, 15.1);
  leaked.request.toolResults = {{"Read", "src/cart/shipping.ts", 3810, true}, {"Read", ".env", 412, true}};
  leaked.request.files = {{"/home/dev/projects/shop/src/cart/shipping.ts", 3810},
                          {"/home/dev/projects/shop/.env", 412}};
  leaked.response.usage = {3120, 980, 20300, 1500};
  leaked.response.toolCalls = {"Edit"};
  leaked.response.stopReason = "tool_use";
  leaked.secrets.push_back(
      {SecretKind::stripeKey, SecretLocation::requestBody(), "sk_live_51QxSampleOnlyNotARealKey00000000000000", {}});
  leaked.secrets.push_back(
      {SecretKind::envSecret, SecretLocation::requestBody(), "hunter2-staging-db", "DATABASE_PASSWORD"});
  calls.push_back(leaked);

  AgentCall limited = claude(4, start + 140, 0.6);
  limited.status = 429;
  limited.response.error = AgentError{AgentErrorKind::rateLimit, 429, "rate_limit_error", {}, 12.0};
  calls.push_back(limited);

  AgentCall edit = claude(5, start + 160, 21.7);
  edit.request.toolResults = {{"Edit", "src/cart/totals.ts", 188, false}};
  edit.request.files = {{"/home/dev/projects/shop/src/cart/totals.ts", 6610}, {"/home/dev/.npmrc", 96}};
  edit.response.usage = {1320, 1490, 23800, 900};
  edit.response.toolCalls = {"Bash"};
  edit.response.stopReason = "tool_use";
  calls.push_back(edit);

  AgentCall done = claude(6, start + 200, 7.3);
  done.request.toolResults = {{"Bash", "npm test -- cart", 14200, false}};
  done.response.usage = {2210, 388, 24600, 0};
  done.response.stopReason = "end_turn";
  done.response.text = "The coupon was applied after shipping was set to zero, so the discount was taken twice.";
  calls.push_back(done);

  const Date codexStart = now - 3 * 3600;
  for (int i = 0; i < 2; ++i) {
    AgentCall call = codex(sampleID(10 + i), 10 + i, codexStart + i * 75, 6.2, 51007);
    call.response.usage = {4200 + 900 * i, 820, 0, 3100 * i};
    call.response.stopReason = "completed";
    call.request.userText = i == 0 ? "Add a --dry-run flag to the deploy script" : std::optional<std::string>();
    if (i == 1) call.request.toolResults = {{"shell", "scripts/deploy.sh --dry-run", 1830, false}};
    calls.push_back(call);
  }

  AgentCall cursor;
  cursor.id = sampleID(20);
  cursor.sequence = 20;
  cursor.started = now - 26 * 3600;
  cursor.app.path = "/usr/share/cursor/cursor";
  cursor.host = "api.openai.com";
  cursor.provider = AgentProvider::openAI;
  cursor.endpoint = AgentEndpoint::chatCompletions;
  cursor.request.model = "gpt-4.1";
  cursor.request.userText = "Rename the Order type to Purchase everywhere";
  cursor.response.usage = {9600, 1240, 0, 0};
  cursor.response.stopReason = "stop";
  cursor.status = 200;
  cursor.latency = 4.9;
  cursor.isComplete = true;
  calls.push_back(cursor);
  return calls;
}

std::vector<AgentCall> sampleLongAgentSession(Date now) {
  constexpr int count = 150;
  std::vector<AgentCall> calls;
  const Date start = now - 60 - count * 36.0;
  for (int i = 0; i < count; ++i) {
    const std::string serial = std::to_string(1000 + i);
    AgentCall call = codex(*Uuid::parse("6a1f3c2e-0000-4000-8001-" + std::string(12 - serial.size(), '0') + serial),
                           1000 + i, start + i * 36.0, 5.5, 51420);
    call.request.workingDirectory = "/home/dev/projects/billing";
    call.request.userText =
        i == 0 ? std::optional<std::string>("Move the invoice export to the new queue") : std::nullopt;
    // The prompt cache lapses every 40 calls: that call writes the whole context again.
    const bool lapsed = i % 40 == 0;
    const std::int64_t context = 9000 + static_cast<std::int64_t>(i % 40) * 1400;
    call.response.usage = {600 + (i * 53) % 1400, 300 + (i * 31) % 900, lapsed ? 0 : context,
                           lapsed ? context : (i % 9 == 0 ? 1800 : 0)};
    call.response.toolCalls = i % 3 == 0 ? std::vector<std::string>{"shell"} : std::vector<std::string>{};
    call.response.stopReason = i % 3 == 0 ? "function_call" : "completed";
    calls.push_back(std::move(call));
  }
  return calls;
}

}  // namespace corvane
