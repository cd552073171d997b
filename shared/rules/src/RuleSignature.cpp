#include "corvane/shared/rules/RuleSignature.hpp"

namespace corvane {

RuleSignature RuleSignature::of(const Rule& rule) {
  return RuleSignature{rule.app, rule.host, rule.port, rule.transport, rule.action};
}

RuleSignatureSet signaturesOf(const std::vector<Rule>& rules) {
  RuleSignatureSet set;
  set.reserve(rules.size());
  for (const Rule& rule : rules) set.insert(RuleSignature::of(rule));
  return set;
}

}  // namespace corvane

std::size_t std::hash<corvane::RuleSignature>::operator()(const corvane::RuleSignature& signature) const noexcept {
  std::size_t seed = std::hash<corvane::AppMatcher>{}(signature.app);
  corvane::hashOptional(seed, signature.host);
  corvane::hashOptional(seed, signature.port);
  corvane::hashCombine(seed, signature.transport ? 1 + static_cast<std::size_t>(*signature.transport) : 0);
  corvane::hashCombine(seed, static_cast<std::size_t>(signature.action));
  return seed;
}
