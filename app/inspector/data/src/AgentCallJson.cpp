#include <array>
#include <functional>
#include <string>
#include <utility>

#include "corvane/app/inspector/data/AgentCall.hpp"

namespace corvane {

namespace {

template <class E, std::size_t N>
std::optional<E> parseCase(const std::array<std::pair<E, std::string_view>, N>& cases, std::string_view text) {
  for (const auto& [value, name] : cases) {
    if (name == text) return value;
  }
  return std::nullopt;
}

template <class E, std::size_t N>
std::string_view caseText(const std::array<std::pair<E, std::string_view>, N>& cases, E value) {
  for (const auto& [candidate, name] : cases) {
    if (candidate == value) return name;
  }
  return {};
}

constexpr std::array<std::pair<AgentProvider, std::string_view>, 3> providers{{
    {AgentProvider::anthropic, "anthropic"},
    {AgentProvider::openAI, "openAI"},
    {AgentProvider::openAICompatible, "openAICompatible"},
}};
constexpr std::array<std::pair<AgentEndpoint, std::string_view>, 4> endpoints{{
    {AgentEndpoint::messages, "messages"},
    {AgentEndpoint::countTokens, "countTokens"},
    {AgentEndpoint::chatCompletions, "chatCompletions"},
    {AgentEndpoint::responses, "responses"},
}};
constexpr std::array<std::pair<AgentErrorKind, std::string_view>, 5> errorKinds{{
    {AgentErrorKind::rateLimit, "rateLimit"},
    {AgentErrorKind::overloaded, "overloaded"},
    {AgentErrorKind::server, "server"},
    {AgentErrorKind::client, "client"},
    {AgentErrorKind::stream, "stream"},
}};
constexpr std::array<std::pair<SecretLocation::Case, std::string_view>, 5> locations{{
    {SecretLocation::Case::requestHeader, "requestHeader"},
    {SecretLocation::Case::requestBody, "requestBody"},
    {SecretLocation::Case::responseHeader, "responseHeader"},
    {SecretLocation::Case::responseBody, "responseBody"},
    {SecretLocation::Case::query, "query"},
}};

std::vector<std::string> readTexts(const json::Value& array, const std::string& name) {
  return json::readList(array, name, [](const json::Value& item, const std::string& itemName) {
    if (!item.is_string()) json::Reader::wrongType(itemName, "a text", item);
    return item.get<std::string>();
  });
}

}  // namespace

std::string_view text(AgentProvider provider) { return caseText(providers, provider); }
std::optional<AgentProvider> parseAgentProvider(std::string_view text) { return parseCase(providers, text); }
std::string_view text(AgentEndpoint endpoint) { return caseText(endpoints, endpoint); }
std::optional<AgentEndpoint> parseAgentEndpoint(std::string_view text) { return parseCase(endpoints, text); }
std::string_view text(AgentErrorKind kind) { return caseText(errorKinds, kind); }
std::optional<AgentErrorKind> parseAgentErrorKind(std::string_view text) { return parseCase(errorKinds, text); }

}  // namespace corvane

std::size_t std::hash<corvane::AgentProvider>::operator()(corvane::AgentProvider value) const noexcept {
  return std::hash<std::string_view>{}(corvane::text(value));
}
std::size_t std::hash<corvane::AgentEndpoint>::operator()(corvane::AgentEndpoint value) const noexcept {
  return std::hash<std::string_view>{}(corvane::text(value));
}
std::size_t std::hash<corvane::AgentErrorKind>::operator()(corvane::AgentErrorKind value) const noexcept {
  return std::hash<std::string_view>{}(corvane::text(value));
}

namespace corvane::json {

Value Codec<AgentUsage>::write(const AgentUsage& usage, DateForm) {
  Value v = Value::object();
  v["input"] = usage.input;
  v["output"] = usage.output;
  v["cacheRead"] = usage.cacheRead;
  v["cacheWrite"] = usage.cacheWrite;
  return v;
}

AgentUsage Codec<AgentUsage>::read(const Reader& r, DateForm) {
  AgentUsage usage;
  usage.input = r.integer<std::int64_t>("input");
  usage.output = r.integer<std::int64_t>("output");
  usage.cacheRead = r.integer<std::int64_t>("cacheRead");
  usage.cacheWrite = r.integer<std::int64_t>("cacheWrite");
  return usage;
}

Value Codec<AgentToolUse>::write(const AgentToolUse& use, DateForm) {
  Value v = Value::object();
  v["name"] = use.name;
  if (use.target) v["target"] = *use.target;
  v["resultBytes"] = use.resultBytes;
  v["isFileRead"] = use.isFileRead;
  return v;
}

AgentToolUse Codec<AgentToolUse>::read(const Reader& r, DateForm) {
  AgentToolUse use;
  use.name = r.string("name");
  use.target = r.optionalString("target");
  use.resultBytes = r.integer<std::int64_t>("resultBytes");
  use.isFileRead = r.boolean("isFileRead");
  return use;
}

Value Codec<AgentFileSent>::write(const AgentFileSent& file, DateForm) {
  Value v = Value::object();
  v["path"] = file.path;
  v["bytes"] = file.bytes;
  return v;
}

AgentFileSent Codec<AgentFileSent>::read(const Reader& r, DateForm) {
  AgentFileSent file;
  file.path = r.string("path");
  file.bytes = r.integer<std::int64_t>("bytes");
  return file;
}

Value Codec<AgentError>::write(const AgentError& error, DateForm) {
  Value v = Value::object();
  v["kind"] = text(error.kind);
  if (error.status) v["status"] = *error.status;
  if (error.type) v["type"] = *error.type;
  if (error.message) v["message"] = *error.message;
  if (error.retryAfter) v["retryAfter"] = number(*error.retryAfter);
  return v;
}

AgentError Codec<AgentError>::read(const Reader& r, DateForm) {
  AgentError error;
  error.kind = r.enumeration<AgentErrorKind>("kind", parseAgentErrorKind);
  error.status = r.optionalInteger<std::int64_t>("status");
  error.type = r.optionalString("type");
  error.message = r.optionalString("message");
  error.retryAfter = r.optionalNumber("retryAfter");
  return error;
}

Value Codec<AgentRequestSummary>::write(const AgentRequestSummary& s, DateForm form) {
  Value v = Value::object();
  if (s.model) v["model"] = *s.model;
  if (s.maxTokens) v["maxTokens"] = *s.maxTokens;
  v["stream"] = s.stream;
  v["systemBytes"] = s.systemBytes;
  v["systemBlocks"] = s.systemBlocks;
  v["toolCount"] = s.toolCount;
  v["messageCount"] = s.messageCount;
  if (s.userText) v["userText"] = *s.userText;
  v["toolResults"] = writeRecords(s.toolResults, form);
  v["files"] = writeRecords(s.files, form);
  if (s.workingDirectory) v["workingDirectory"] = *s.workingDirectory;
  return v;
}

AgentRequestSummary Codec<AgentRequestSummary>::read(const Reader& r, DateForm form) {
  AgentRequestSummary s;
  s.model = r.optionalString("model");
  s.maxTokens = r.optionalInteger<std::int64_t>("maxTokens");
  s.stream = r.boolean("stream");
  s.systemBytes = r.integer<std::int64_t>("systemBytes");
  s.systemBlocks = r.integer<std::int64_t>("systemBlocks");
  s.toolCount = r.integer<std::int64_t>("toolCount");
  s.messageCount = r.integer<std::int64_t>("messageCount");
  s.userText = r.optionalString("userText");
  s.toolResults = readRecords<AgentToolUse>(r.array("toolResults"), r.describe("toolResults"), form);
  s.files = readRecords<AgentFileSent>(r.array("files"), r.describe("files"), form);
  s.workingDirectory = r.optionalString("workingDirectory");
  return s;
}

Value Codec<AgentResponseSummary>::write(const AgentResponseSummary& s, DateForm form) {
  Value v = Value::object();
  if (s.model) v["model"] = *s.model;
  v["usage"] = to(s.usage, form);
  if (s.stopReason) v["stopReason"] = *s.stopReason;
  v["toolCalls"] = s.toolCalls;
  if (s.error) v["error"] = to(*s.error, form);
  if (s.text) v["text"] = *s.text;
  return v;
}

AgentResponseSummary Codec<AgentResponseSummary>::read(const Reader& r, DateForm form) {
  AgentResponseSummary s;
  s.model = r.optionalString("model");
  s.usage = Codec<AgentUsage>::read(r.object("usage"), form);
  s.stopReason = r.optionalString("stopReason");
  s.toolCalls = readTexts(r.array("toolCalls"), r.describe("toolCalls"));
  if (auto error = r.optionalObject("error")) s.error = Codec<AgentError>::read(*error, form);
  s.text = r.optionalString("text");
  return s;
}

Value Codec<SecretFinding>::write(const SecretFinding& finding, DateForm) {
  Value v = Value::object();
  v["kind"] = text(finding.kind);
  Value location = Value::object();
  location["kind"] = caseText(locations, finding.location.kind);
  const bool named = finding.location.kind == SecretLocation::Case::requestHeader ||
                     finding.location.kind == SecretLocation::Case::responseHeader;
  if (named) location["header"] = finding.location.header;
  v["location"] = std::move(location);
  v["value"] = finding.value;
  if (finding.name) v["name"] = *finding.name;
  return v;
}

SecretFinding Codec<SecretFinding>::read(const Reader& r, DateForm) {
  SecretFinding finding;
  finding.kind = r.enumeration<SecretKind>("kind", parseSecretKind);
  const Reader location = r.object("location");
  finding.location.kind = location.enumeration<SecretLocation::Case>(
      "kind", [](std::string_view text) { return parseCase(locations, text); });
  const bool named = finding.location.kind == SecretLocation::Case::requestHeader ||
                     finding.location.kind == SecretLocation::Case::responseHeader;
  if (named) finding.location.header = location.string("header");
  finding.value = r.string("value");
  finding.name = r.optionalString("name");
  return finding;
}

Value Codec<AgentCall>::write(const AgentCall& call, DateForm form) {
  Value v = Value::object();
  v["id"] = call.id.text();
  v["sequence"] = call.sequence;
  v["started"] = date(call.started, form);
  v["app"] = to(call.app, form);
  v["host"] = call.host;
  v["provider"] = text(call.provider);
  v["endpoint"] = text(call.endpoint);
  v["request"] = to(call.request, form);
  v["response"] = to(call.response, form);
  if (call.status) v["status"] = *call.status;
  if (call.latency) v["latency"] = number(*call.latency);
  v["isComplete"] = call.isComplete;
  v["secrets"] = writeRecords(call.secrets, form);
  if (call.pid) v["pid"] = *call.pid;
  if (call.script) v["script"] = *call.script;
  return v;
}

AgentCall Codec<AgentCall>::read(const Reader& r, DateForm form) {
  AgentCall call;
  call.id = r.uuid("id");
  call.sequence = r.integer<std::int64_t>("sequence");
  call.started = r.date("started", form);
  call.app = Codec<AppIdentity>::read(r.object("app"), form);
  call.host = r.string("host");
  call.provider = r.enumeration<AgentProvider>("provider", parseAgentProvider);
  call.endpoint = r.enumeration<AgentEndpoint>("endpoint", parseAgentEndpoint);
  call.request = Codec<AgentRequestSummary>::read(r.object("request"), form);
  call.response = Codec<AgentResponseSummary>::read(r.object("response"), form);
  call.status = r.optionalInteger<std::int64_t>("status");
  call.latency = r.optionalNumber("latency");
  call.isComplete = r.boolean("isComplete");
  call.secrets = readRecords<SecretFinding>(r.array("secrets"), r.describe("secrets"), form);
  call.pid = r.optionalInteger<std::int32_t>("pid");
  call.script = r.optionalString("script");
  return call;
}

}  // namespace corvane::json
