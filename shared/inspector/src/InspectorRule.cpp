#include "corvane/shared/inspector/InspectorRule.hpp"

#include <algorithm>

#include "corvane/shared/records/Base64.hpp"

namespace corvane {

std::string_view text(RewriteSide value) { return value == RewriteSide::response ? "response" : "request"; }

std::optional<RewriteSide> parseRewriteSide(std::string_view t) {
  if (t == "request") return RewriteSide::request;
  if (t == "response") return RewriteSide::response;
  return std::nullopt;
}

LossyRules LossyRules::read(const json::Value& value, const std::string& name) {
  if (!value.is_array()) json::Reader::wrongType(name, "an array", value);
  LossyRules out;
  for (const json::Value& element : value) {
    json::Result<InspectorRule> rule = json::from<InspectorRule>(element);
    if (rule && rule->version <= InspectorRule::currentVersion) out.rules.push_back(std::move(*rule));
  }
  return out;
}

}  // namespace corvane

namespace corvane::json {

Value Codec<InspectorRuleMatch>::write(const InspectorRuleMatch& match, DateForm form) {
  Value v = Value::object();
  if (match.app) v["app"] = to(*match.app, form);
  if (match.method) v["method"] = *match.method;
  v["host"] = match.host;
  v["path"] = match.path;
  return v;
}

InspectorRuleMatch Codec<InspectorRuleMatch>::read(const Reader& r, DateForm form) {
  InspectorRuleMatch match;
  if (auto app = r.optionalObject("app")) match.app = Codec<AppMatcher>::read(*app, form);
  match.method = r.optionalString("method");
  match.host = r.string("host");
  match.path = r.string("path");
  return match;
}

Value Codec<BreakpointOptions>::write(const BreakpointOptions& options, DateForm) {
  return {{"pauseRequest", options.pauseRequest}, {"pauseResponse", options.pauseResponse}};
}

BreakpointOptions Codec<BreakpointOptions>::read(const Reader& r, DateForm) {
  return {r.boolean("pauseRequest"), r.boolean("pauseResponse")};
}

Value Codec<RuleHeaderField>::write(const RuleHeaderField& field, DateForm) {
  return {{"name", field.name}, {"value", field.value}};
}

RuleHeaderField Codec<RuleHeaderField>::read(const Reader& r, DateForm) {
  return {r.string("name"), r.string("value")};
}

Value Codec<LocalAnswer>::write(const LocalAnswer& answer, DateForm form) {
  Value v = Value::object();
  v["status"] = answer.status;
  v["headers"] = writeRecords(answer.headers, form);
  v["body"] = base64Encode(answer.body);
  if (answer.fileName) v["fileName"] = *answer.fileName;
  return v;
}

LocalAnswer Codec<LocalAnswer>::read(const Reader& r, DateForm form) {
  LocalAnswer answer;
  answer.status = r.integer<std::int64_t>("status");
  answer.headers = readRecords<RuleHeaderField>(r.array("headers"), r.describe("headers"), form);
  const std::string body = r.string("body");
  std::optional<std::vector<std::uint8_t>> bytes = base64Decode(body);
  if (!bytes) fail("The value of \"" + r.describe("body") + "\" is not valid Base64.");
  answer.body = std::move(*bytes);
  answer.fileName = r.optionalString("fileName");
  return answer;
}

Value Codec<RemoteTarget>::write(const RemoteTarget& target, DateForm) {
  Value v = Value::object();
  v["scheme"] = target.scheme;
  v["host"] = target.host;
  if (target.port) v["port"] = *target.port;
  return v;
}

RemoteTarget Codec<RemoteTarget>::read(const Reader& r, DateForm) {
  return {r.string("scheme"), r.string("host"), r.optionalInteger<std::uint16_t>("port")};
}

Value Codec<RewriteOperation>::write(const RewriteOperation& operation, DateForm) {
  using Op = RewriteOperation::Op;
  Value op = std::visit(
      [](const auto& o) -> Value {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, Op::SetHeader>) {
          return {{"setHeader", {{"name", o.name}, {"value", o.value}}}};
        } else if constexpr (std::is_same_v<T, Op::RemoveHeader>) {
          return {{"removeHeader", {{"name", o.name}}}};
        } else if constexpr (std::is_same_v<T, Op::SetJSON>) {
          return {{"setJSON", {{"path", o.path}, {"value", o.value}}}};
        } else {
          return {{"replaceText", {{"find", o.find}, {"replace", o.replace}}}};
        }
      },
      operation.op.value);
  return {{"side", text(operation.side)}, {"op", std::move(op)}};
}

RewriteOperation Codec<RewriteOperation>::read(const Reader& r, DateForm) {
  using Op = RewriteOperation::Op;
  RewriteOperation operation;
  operation.side = r.enumeration<RewriteSide>("side", parseRewriteSide);
  auto [name, payload] = r.object("op").oneOf({"setHeader", "removeHeader", "setJSON", "replaceText"});
  if (name == "setHeader") {
    operation.op = Op::setHeader(payload.string("name"), payload.string("value"));
  } else if (name == "removeHeader") {
    operation.op = Op::removeHeader(payload.string("name"));
  } else if (name == "setJSON") {
    operation.op = Op::setJSON(payload.string("path"), payload.string("value"));
  } else {
    operation.op = Op::replaceText(payload.string("find"), payload.string("replace"));
  }
  return operation;
}

Value Codec<SlowProfile>::write(const SlowProfile& profile, DateForm) {
  return {{"latencyMs", profile.latencyMs}, {"kbitPerSecond", profile.kbitPerSecond}};
}

SlowProfile Codec<SlowProfile>::read(const Reader& r, DateForm) {
  SlowProfile profile;
  profile.latencyMs = std::clamp<std::int64_t>(r.integer<std::int64_t>("latencyMs"), 0, SlowProfile::maxLatencyMs);
  profile.kbitPerSecond =
      std::clamp<std::int64_t>(r.integer<std::int64_t>("kbitPerSecond"), 0, SlowProfile::maxKbitPerSecond);
  return profile;
}

Value Codec<InspectorRuleAction>::write(const InspectorRuleAction& action, DateForm form) {
  using Action = InspectorRuleAction;
  return std::visit(
      [form](const auto& a) -> Value {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, BreakpointOptions>) {
          return {{"breakpoint", {{"_0", to(a, form)}}}};
        } else if constexpr (std::is_same_v<T, LocalAnswer>) {
          return {{"mapLocal", {{"_0", to(a, form)}}}};
        } else if constexpr (std::is_same_v<T, RemoteTarget>) {
          return {{"mapRemote", {{"_0", to(a, form)}}}};
        } else if constexpr (std::is_same_v<T, Action::Rewrite>) {
          return {{"rewrite", {{"_0", writeRecords(a.operations, form)}}}};
        } else if constexpr (std::is_same_v<T, SlowProfile>) {
          return {{"slow", {{"_0", to(a, form)}}}};
        } else {
          return {{"block", {{"status", a.status}}}};
        }
      },
      action.value);
}

InspectorRuleAction Codec<InspectorRuleAction>::read(const Reader& r, DateForm form) {
  auto [name, payload] = r.oneOf({"breakpoint", "mapLocal", "mapRemote", "rewrite", "slow", "block"});
  if (name == "breakpoint")
    return InspectorRuleAction::breakpoint(Codec<BreakpointOptions>::read(payload.object("_0"), form));
  if (name == "mapLocal") return InspectorRuleAction::mapLocal(Codec<LocalAnswer>::read(payload.object("_0"), form));
  if (name == "mapRemote") return InspectorRuleAction::mapRemote(Codec<RemoteTarget>::read(payload.object("_0"), form));
  if (name == "rewrite") {
    return InspectorRuleAction::rewrite(
        readRecords<RewriteOperation>(payload.array("_0"), payload.describe("_0"), form));
  }
  if (name == "slow") return InspectorRuleAction::slow(Codec<SlowProfile>::read(payload.object("_0"), form));
  return InspectorRuleAction::block(payload.integer<std::int64_t>("status"));
}

Value Codec<InspectorRule>::write(const InspectorRule& rule, DateForm form) {
  Value v = Value::object();
  v["version"] = rule.version;
  v["id"] = rule.id.text();
  v["title"] = rule.title;
  v["enabled"] = rule.enabled;
  v["match"] = to(rule.match, form);
  v["action"] = to(rule.action, form);
  return v;
}

InspectorRule Codec<InspectorRule>::read(const Reader& r, DateForm form) {
  InspectorRule rule;
  rule.version = r.integer<std::int64_t>("version");
  rule.id = r.uuid("id");
  rule.title = r.string("title");
  rule.enabled = r.boolean("enabled");
  rule.match = Codec<InspectorRuleMatch>::read(r.object("match"), form);
  rule.action = Codec<InspectorRuleAction>::read(r.object("action"), form);
  return rule;
}

}  // namespace corvane::json
