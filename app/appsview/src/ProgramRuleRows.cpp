#include "corvane/app/appsview/ProgramRuleRows.hpp"

#include <QString>

#include "corvane/app/rules/RuleExplanations.hpp"
#include "corvane/app/rules/RulesLists.hpp"
#include "corvane/shared/rules/PromptRule.hpp"
#include "corvane/shared/rules/RuleLabels.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {
namespace {

std::string lowered(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }

std::string transportName(TransportProtocol transport) {
  switch (transport) {
    case TransportProtocol::tcp: return "TCP";
    case TransportProtocol::udp: return "UDP";
    case TransportProtocol::other: return "OTHER";
  }
  return "OTHER";
}

}  // namespace

ProgramRuleRow programRuleRow(const Rule& rule, Date now, bool compact) {
  ProgramRuleRow row;
  row.id = rule.id.text();
  row.enabled = rule.enabled;
  row.verdict = static_cast<int>(rule.action);
  switch (rule.action) {
    case Verdict::allow: row.tagTitle = "Allow"; break;
    case Verdict::deny: row.tagTitle = compact ? "Block" : "Deny"; break;
    case Verdict::ask: row.tagTitle = "Ask"; break;
  }
  row.hostText = rule.host ? rule.host->description() : (compact ? "Any server" : "Any host");
  row.dimmed = !rule.enabled || rule.isExpired(now);
  if (compact) return row;
  row.portText = "port " + (rule.port ? std::to_string(*rule.port) : std::string("any")) + ", " +
                 (rule.transport ? transportName(*rule.transport) : std::string("any")) + ", ";
  row.expiryText = "expires " + lowered(expiryText(rule, now));
  switch (expiryUrgency(rule, now, expiryUrgencyWindow)) {
    case ExpiryUrgency::none: row.expiryTone = Tone::Tertiary; break;
    case ExpiryUrgency::later: row.expiryTone = Tone::Primary; break;
    case ExpiryUrgency::soon: row.expiryTone = Tone::Amber; break;
    case ExpiryUrgency::expired: row.expiryTone = Tone::Red; break;
  }
  row.specificityText = ", specificity " + std::to_string(rule.specificity());
  return row;
}

std::string noProgramRulesText(bool geek, const FilterSettings& settings) {
  if (!geek) return "Corvane asks you, or uses the default, when this app connects.";
  std::string word;
  switch (effectiveDefaultVerdict(settings)) {
    case Verdict::allow: word = "Allow"; break;
    case Verdict::deny: word = "Deny"; break;
    case Verdict::ask: word = "Ask"; break;
  }
  return "No rules match this app. The default verdict " + word + " applies.";
}

Rule newProgramRule(const AppIdentity& app, Date now) {
  Rule rule;
  rule.id = Uuid::random();
  rule.app = programMatcher(app);
  rule.action = Verdict::allow;
  rule.createdAt = now;
  rule.enabled = true;
  return rule;
}

}  // namespace corvane
