#include "corvane/shared/rules/PromptRule.hpp"

#include "corvane/shared/records/HostMatcher.hpp"

namespace corvane {

AppMatcher programMatcher(const AppIdentity& program) {
  if (program.signingIdentifier) {
    return AppMatcher::signedBy(*program.signingIdentifier, program.teamIdentifier);
  }
  return AppMatcher::path(program.path);
}

std::optional<Rule> ruleFromPrompt(const FlowEvent& event, const PromptDecision& decision, Date now) {
  if (decision.scope == RuleScope::once) return std::nullopt;
  // A program nobody could name has no path to match: a rule for it would match every other
  // unnamed program, so the answer holds for this flow only.
  if (!event.app.signingIdentifier && event.app.path.empty()) return std::nullopt;
  Rule rule;
  rule.id = Uuid::random();
  rule.app = programMatcher(event.app);
  rule.createdAt = now;
  rule.enabled = true;
  rule.action = decision.verdict == Verdict::deny ? Verdict::deny : Verdict::allow;
  if (decision.granularity != RuleGranularity::app) {
    rule.host = HostMatcher::parsing(event.remote.hostname.value_or(event.remote.address));
  }
  if (decision.granularity == RuleGranularity::appHostAndPort) {
    rule.port = event.remote.port;
    rule.transport = event.transport;
  }
  return rule;
}

}  // namespace corvane
