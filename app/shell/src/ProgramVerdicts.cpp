#include "corvane/app/shell/ProgramVerdicts.hpp"

#include <utility>

#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {

ProgramVerdicts::ProgramVerdicts(RulesState* rules, FilterSettingsState* settings, OrganizationRulesState* organization,
                                 ConnectionLog* log, ClockPtr clock)
    : rules_(rules), settings_(settings), organization_(organization), log_(log), clock_(std::move(clock)) {}

AppMatcher ProgramVerdicts::keyMatcher(const AppIdentity& app) {
  if (app.signingIdentifier) return AppMatcher::signedBy(*app.signingIdentifier, app.teamIdentifier);
  return AppMatcher::path(app.path);
}

bool ProgramVerdicts::isAppWideRule(const Rule& rule, const AppMatcher& key) {
  const bool keyKind = key.as<AppMatcher::Signed>() || key.as<AppMatcher::Path>();
  return keyKind && rule.app == key && !rule.host && !rule.port && !rule.transport;
}

std::vector<Rule> ProgramVerdicts::rules(const AppIdentity& app) const {
  std::vector<Rule> found;
  for (const Rule& rule : rules_->rules()) {
    if (rule.app.matches(app)) found.push_back(rule);
  }
  return found;
}

std::optional<Verdict> ProgramVerdicts::appVerdict(const AppIdentity& app) const {
  const AppMatcher key = keyMatcher(app);
  for (const Rule& rule : rules_->rules()) {
    if (rule.enabled && isAppWideRule(rule, key)) return rule.action;
  }
  return std::nullopt;
}

void ProgramVerdicts::setAppVerdict(std::optional<Verdict> verdict, const AppIdentity& app) {
  const AppMatcher key = keyMatcher(app);
  std::vector<Rule> kept;
  for (const Rule& rule : rules_->rules()) {
    if (!isAppWideRule(rule, key)) kept.push_back(rule);
  }
  if (verdict) {
    Rule rule;
    rule.id = Uuid::random();
    rule.app = key;
    rule.action = *verdict;
    rule.createdAt = clock_->now();
    rule.enabled = true;
    kept.push_back(std::move(rule));
  }
  rules_->setRules(std::move(kept));
}

std::optional<AppIdentity> ProgramVerdicts::latestEvent(const AppMatcher& matcher) const {
  for (const FlowEvent& event : log_->events()) {
    if (matcher.matches(event.app)) return event.app;
  }
  return std::nullopt;
}

TieredRuleEngine ProgramVerdicts::makeRuleEngine() const {
  const FilterSettings settings = settings_->settings();
  RuleEngineSettings shaping;
  shaping.defaultVerdict = settings.defaultVerdict;
  shaping.networkLock = settings.networkLock;
  shaping.travelMode = settings.travelMode;
  shaping.preferExactHost = settings.preferExactHost;
  return corvane::makeRuleEngine(organization_->organizationRules(), rules_->rules(), shaping);
}

bool ProgramVerdicts::isInspectorActive() const {
  const InspectorSettings& inspector = settings_->settings().inspector;
  return inspector.enabled && !inspector.apps.empty();
}

std::vector<std::string> ProgramVerdicts::inspectorAppChoices(const DesktopEntryIndex* entries) const {
  std::vector<std::string> names;
  for (const AppMatcher& matcher : settings_->settings().inspector.apps) {
    if (const std::optional<AppIdentity> seen = latestEvent(matcher)) {
      names.push_back(displayNameFromPath(*seen, entries));
    } else {
      names.push_back(displayName(matcher));
    }
  }
  return names;
}

}  // namespace corvane
