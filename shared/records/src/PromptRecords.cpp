#include "corvane/shared/records/PromptRecords.hpp"

namespace corvane {

std::string_view text(RuleScope value) {
  switch (value) {
    case RuleScope::once: return "once";
    case RuleScope::untilQuit: return "untilQuit";
    case RuleScope::forever: return "forever";
  }
  return "once";
}

std::string_view text(RuleGranularity value) {
  switch (value) {
    case RuleGranularity::app: return "app";
    case RuleGranularity::appAndHost: return "appAndHost";
    case RuleGranularity::appHostAndPort: return "appHostAndPort";
  }
  return "app";
}

std::optional<RuleScope> parseRuleScope(std::string_view t) {
  for (RuleScope s : allRuleScopes) {
    if (text(s) == t) return s;
  }
  return std::nullopt;
}

std::optional<RuleGranularity> parseRuleGranularity(std::string_view t) {
  for (RuleGranularity g : allRuleGranularities) {
    if (text(g) == t) return g;
  }
  return std::nullopt;
}

}  // namespace corvane

namespace corvane::json {

Value Codec<PromptRequest>::write(const PromptRequest& request, DateForm form) {
  Value v = Value::object();
  v["id"] = request.id.text();
  v["event"] = to(request.event, form);
  v["deadline"] = date(request.deadline, form);
  if (request.uid) v["uid"] = *request.uid;
  if (request.userName) v["userName"] = *request.userName;
  return v;
}

PromptRequest Codec<PromptRequest>::read(const Reader& r, DateForm form) {
  PromptRequest request;
  request.id = r.uuid("id");
  request.event = Codec<FlowEvent>::read(r.object("event"), form);
  request.deadline = r.date("deadline", form);
  request.uid = r.optionalInteger<std::uint32_t>("uid");
  request.userName = r.optionalString("userName");
  return request;
}

Value Codec<PromptDecision>::write(const PromptDecision& decision, DateForm) {
  Value v = Value::object();
  v["verdict"] = text(decision.verdict);
  v["scope"] = text(decision.scope);
  v["granularity"] = text(decision.granularity);
  return v;
}

PromptDecision Codec<PromptDecision>::read(const Reader& r, DateForm) {
  PromptDecision decision;
  decision.verdict = r.enumeration<Verdict>("verdict", parseVerdict);
  decision.scope = r.enumeration<RuleScope>("scope", parseRuleScope);
  decision.granularity = r.enumeration<RuleGranularity>("granularity", parseRuleGranularity);
  return decision;
}

}  // namespace corvane::json
