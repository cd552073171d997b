#include "corvane/shared/evaluation/TieredRuleEngine.hpp"

namespace corvane {
namespace {

bool coversProgram(const AppMatcher& org, const AppMatcher& user) {
  if (org.as<AppMatcher::Any>()) return true;
  return org == user;  // same kind, same texts, teams both absent or equal
}

bool coversHost(const std::optional<HostMatcher>& org, const std::optional<HostMatcher>& user) {
  if (!org) return true;
  return user && *org == *user;
}

template <class T>
bool coversOptional(const std::optional<T>& org, const std::optional<T>& user) {
  return !org || (user && *org == *user);
}

}  // namespace

TieredRuleEngine::TieredRuleEngine(std::vector<Rule> org, RuleEngine userEngine)
    : organization(std::move(org)), user(std::move(userEngine)), organizationTier(organization, Verdict::allow, true) {}

RuleDecision TieredRuleEngine::evaluate(const FlowEvent& event) const {
  return evaluate(event.app, event.remote, event.transport, event.date);
}

RuleDecision TieredRuleEngine::evaluate(const AppIdentity& app, const RemoteEndpoint& remote,
                                        TransportProtocol transport, Date moment) const {
  if (!organization.empty()) {
    RuleDecision org =
        organizationTier.decide(app, remote, transport, moment, user.defaultVerdict(), user.preferExactHost());
    if (org.rule) return org;
  }
  return user.decide(app, remote, transport, moment);
}

std::set<Uuid> TieredRuleEngine::shadowedUserRules(const std::vector<Rule>& organization,
                                                   const std::vector<Rule>& userRules, Date now) {
  std::vector<const Rule*> active;
  for (const Rule& rule : organization) {
    if (rule.enabled && !rule.isExpired(now)) active.push_back(&rule);
  }
  std::set<Uuid> shadowed;
  if (active.empty()) return shadowed;
  for (const Rule& rule : userRules) {
    for (const Rule* org : active) {
      if (coversProgram(org->app, rule.app) && coversHost(org->host, rule.host) &&
          coversOptional(org->port, rule.port) && coversOptional(org->transport, rule.transport)) {
        shadowed.insert(rule.id);
        break;
      }
    }
  }
  return shadowed;
}

TieredRuleEngine makeRuleEngine(const std::vector<Rule>& organizationRules, const std::vector<Rule>& userRules,
                                const RuleEngineSettings& settings) {
  const Verdict userDefault = settings.networkLock || settings.travelMode ? Verdict::deny : settings.defaultVerdict;
  return TieredRuleEngine(organizationRules, RuleEngine(userRules, userDefault, settings.preferExactHost));
}

}  // namespace corvane
