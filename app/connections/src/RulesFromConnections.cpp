#include "corvane/app/connections/RulesFromConnections.hpp"

#include <unordered_set>

#include "corvane/app/connections/ConnectionRowModel.hpp"
#include "corvane/app/connections/ConnectionTexts.hpp"
#include "corvane/shared/rules/PromptRule.hpp"
#include "corvane/shared/rules/RuleSignature.hpp"
#include "corvane/shared/ruletools/RulesFile.hpp"

namespace corvane {
namespace {

bool isProgramAndHostRule(const Rule& rule, const AppMatcher& app, const HostMatcher& host) {
  return rule.app == app && rule.host == host && !rule.port && !rule.transport;
}

}  // namespace

Rule allowRule(const FlowEvent& event, Date now) {
  Rule rule;
  rule.id = Uuid::random();
  rule.app = programMatcher(event.app);
  rule.host = HostMatcher::parsing(hostText(event));
  rule.action = Verdict::allow;
  rule.createdAt = now;
  rule.enabled = true;
  return rule;
}

std::vector<Rule> allowRules(const std::vector<FlowEvent>& events, Date now) {
  std::vector<Rule> kept;
  std::unordered_set<RuleSignature> seen;
  for (const FlowEvent& event : events) {
    Rule rule = allowRule(event, now);
    if (seen.insert(RuleSignature::of(rule)).second) kept.push_back(std::move(rule));
  }
  return kept;
}

std::optional<Verdict> ruleCoverage(const std::vector<Rule>& rules, const AppMatcher& app, std::string_view host) {
  const HostMatcher matcher = HostMatcher::parsing(host);
  for (const Rule& rule : rules) {
    if (rule.enabled && isProgramAndHostRule(rule, app, matcher)) return rule.action;
  }
  return std::nullopt;
}

std::vector<Rule> makeRule(std::optional<Verdict> verdict, const std::vector<Rule>& rules, const AppMatcher& app,
                           std::string_view host, Date now) {
  const HostMatcher matcher = HostMatcher::parsing(host);
  std::vector<Rule> result;
  result.reserve(rules.size() + 1);
  for (const Rule& rule : rules) {
    if (!isProgramAndHostRule(rule, app, matcher)) result.push_back(rule);
  }
  if (verdict) {
    Rule rule;
    rule.id = Uuid::random();
    rule.app = app;
    rule.host = matcher;
    rule.action = *verdict;
    rule.createdAt = now;
    rule.enabled = true;
    result.push_back(std::move(rule));
  }
  return result;
}

std::vector<Rule> withQuickRule(const std::vector<Rule>& rules, Rule rule) {
  const auto opposite = [&](const Rule& kept) {
    const bool otherAction = (rule.action == Verdict::allow && kept.action == Verdict::deny) ||
                             (rule.action == Verdict::deny && kept.action == Verdict::allow);
    return otherAction && kept.app == rule.app && kept.host == rule.host && kept.port == rule.port &&
           kept.transport == rule.transport;
  };
  std::vector<Rule> result;
  result.reserve(rules.size() + 1);
  for (const Rule& kept : rules) {
    if (!opposite(kept)) result.push_back(kept);
  }
  result.push_back(std::move(rule));
  return result;
}

std::optional<std::pair<std::string, std::string>> exportAllowRules(
    const std::vector<FlowEvent>& shown, Date now,
    const std::function<std::optional<std::filesystem::path>()>& chooseFile) {
  const std::vector<Rule> rules = allowRules(shown, now);
  if (rules.empty())
    return std::pair<std::string, std::string>{"Nothing to export", "No connections are shown to turn into rules."};
  const RulesExportOutcome outcome = exportRules(rules, chooseFile());
  if (const auto* written = std::get_if<RulesExportOutcome::Written>(&outcome.value)) {
    return std::pair{std::string(rulesExportedTitle), exportedAllowRulesMessage(written->count)};
  }
  if (const auto* failed = std::get_if<RulesExportOutcome::Failed>(&outcome.value)) {
    return std::pair{std::string(exportFailedTitle), failed->message};
  }
  return std::nullopt;
}

}  // namespace corvane
