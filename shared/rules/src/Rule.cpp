#include "corvane/shared/rules/Rule.hpp"

#include "corvane/shared/rules/RuleImport.hpp"

namespace corvane {

RuleImport::RuleImport(const std::vector<Rule>& decoded) {
  std::int64_t number = 0;
  for (const Rule& rule : decoded) {
    ++number;
    std::optional<std::string> problem = rule.host ? rule.host->problem() : std::nullopt;
    if (problem) {
      skipped.push_back(Skipped{number, std::move(*problem)});
    } else {
      rules.push_back(rule);
    }
  }
}

}  // namespace corvane

std::size_t std::hash<corvane::Rule>::operator()(const corvane::Rule& rule) const noexcept {
  std::size_t seed = std::hash<corvane::Uuid>{}(rule.id);
  corvane::hashCombine(seed, std::hash<corvane::AppMatcher>{}(rule.app));
  corvane::hashOptional(seed, rule.host);
  corvane::hashOptional(seed, rule.port);
  corvane::hashCombine(seed, rule.transport ? 1 + static_cast<std::size_t>(*rule.transport) : 0);
  corvane::hashCombine(seed, static_cast<std::size_t>(rule.action));
  corvane::hashCombine(seed, std::hash<double>{}(rule.createdAt.sinceReference));
  corvane::hashCombine(seed, rule.expiresAt ? std::hash<double>{}(rule.expiresAt->sinceReference) : 0x5A5A);
  corvane::hashCombine(seed, rule.enabled ? 1 : 0);
  return seed;
}

namespace corvane::json {

Value Codec<Rule>::write(const Rule& rule, DateForm form) {
  Value v = Value::object();
  v["id"] = rule.id.text();
  v["app"] = to(rule.app, form);
  if (rule.host) v["host"] = to(*rule.host, form);
  if (rule.port) v["port"] = *rule.port;
  if (rule.transport) v["transport"] = text(*rule.transport);
  v["action"] = text(rule.action);
  v["createdAt"] = date(rule.createdAt, form);
  if (rule.expiresAt) v["expiresAt"] = date(*rule.expiresAt, form);
  v["enabled"] = rule.enabled;
  return v;
}

Rule Codec<Rule>::read(const Reader& r, DateForm form) {
  Rule rule;
  rule.id = r.uuid("id");
  rule.app = Codec<AppMatcher>::read(r.object("app"), form);
  if (auto host = r.optionalObject("host")) rule.host = Codec<HostMatcher>::read(*host, form);
  rule.port = r.optionalInteger<std::uint16_t>("port");
  rule.transport = r.optionalEnumeration<TransportProtocol>("transport", parseTransportProtocol);
  rule.action = r.enumeration<Verdict>("action", parseVerdict);
  rule.createdAt = r.date("createdAt", form);
  rule.expiresAt = r.optionalDate("expiresAt", form);
  rule.enabled = r.boolean("enabled");
  return rule;
}

}  // namespace corvane::json
