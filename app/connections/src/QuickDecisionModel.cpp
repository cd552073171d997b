#include "corvane/app/connections/QuickDecisionModel.hpp"

#include <QVariantMap>

#include "corvane/app/connections/ConnectionRowModel.hpp"
#include "corvane/app/connections/ConnectionTexts.hpp"
#include "corvane/app/connections/RulesFromConnections.hpp"
#include "corvane/shared/rules/PromptRule.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {
namespace {

QString text(std::string_view value) { return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())); }

}  // namespace

QuickDecisionModel::QuickDecisionModel(ConnectionsEnvironment& environment, FlowEvent event, Verdict verdict,
                                       QObject* parent)
    : QObject(parent), environment_(&environment), event_(std::move(event)), verdict_(verdict) {
  // A decision "until restart" needs the filter to keep it for its run; without that only a lasting
  // rule can be made.
  if (!environment.canAddSessionRules()) scope_ = RuleScope::forever;
}

QString QuickDecisionModel::title() const { return text(quickDecisionTitle(verdict_)); }
QString QuickDecisionModel::appName() const {
  return QString::fromStdString(
      displayNameFromPath(event_.app, environment_ ? environment_->programEntries() : nullptr));
}
QString QuickDecisionModel::caption() const { return QString::fromStdString(quickDecisionCaption(verdict_)); }
QString QuickDecisionModel::confirmTitle() const { return text(quickDecisionConfirmTitle(verdict_)); }

QVariantList QuickDecisionModel::granularityOptions() const {
  QVariantList options;
  for (RuleGranularity value : allRuleGranularities) {
    options.append(
        QVariantMap{{"value", static_cast<int>(value)}, {"title", text(granularityLabel(value))}, {"enabled", true}});
  }
  return options;
}

QVariantList QuickDecisionModel::scopeOptions() const {
  const bool session = environment_ && environment_->canAddSessionRules();
  return {QVariantMap{{"value", static_cast<int>(RuleScope::untilQuit)},
                      {"title", text(scopeLabel(RuleScope::untilQuit))},
                      {"enabled", session}},
          QVariantMap{{"value", static_cast<int>(RuleScope::forever)},
                      {"title", text(scopeLabel(RuleScope::forever))},
                      {"enabled", true}}};
}

void QuickDecisionModel::setGranularity(int value) {
  if (value < 0 || value > 2 || value == granularity()) return;
  granularity_ = static_cast<RuleGranularity>(value);
  Q_EMIT choiceChanged();
}

void QuickDecisionModel::setScope(int value) {
  const auto wanted = static_cast<RuleScope>(value);
  if (wanted != RuleScope::untilQuit && wanted != RuleScope::forever) return;
  if (wanted == RuleScope::untilQuit && !(environment_ && environment_->canAddSessionRules())) return;
  if (wanted == scope_) return;
  scope_ = wanted;
  Q_EMIT choiceChanged();
}

QString QuickDecisionModel::summary() const {
  return QString::fromStdString(quickDecisionSummary(event_, verdict_, granularity_, scope_,
                                                     environment_ ? environment_->programEntries() : nullptr));
}

void QuickDecisionModel::confirm() {
  if (environment_) {
    const PromptDecision decision{verdict_ == Verdict::deny ? Verdict::deny : Verdict::allow, scope_, granularity_};
    if (std::optional<Rule> rule = ruleFromPrompt(withHostText(event_), decision, environment_->now())) {
      if (scope_ == RuleScope::untilQuit) {
        environment_->addSessionRule(*rule);
      } else {
        environment_->setRules(withQuickRule(environment_->rules(), std::move(*rule)));
      }
    }
  }
  Q_EMIT closed();
}

void QuickDecisionModel::cancel() { Q_EMIT closed(); }

}  // namespace corvane
