#include "corvane/app/rules/OrganizationRulesModel.hpp"

#include "corvane/shared/evaluation/TieredRuleEngine.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {

OrganizationRulesModel::OrganizationRulesModel(RulesEnvironment* environment, QObject* parent)
    : QObject(parent), environment_(environment) {
  connect(&environment->organization(), &OrganizationRulesState::organizationRulesChanged, this,
          &OrganizationRulesModel::changed);
  connect(environment, &RulesEnvironment::rulesManagedChanged, this, &OrganizationRulesModel::changed);
  // The overridden count follows the user's own rules too.
  connect(&environment->rulesState(), &RulesState::rulesChanged, this, &OrganizationRulesModel::changed);
}

int OrganizationRulesModel::overriddenCount() const {
  if (!shown()) return 0;
  return static_cast<int>(TieredRuleEngine::shadowedUserRules(environment_->organization().organizationRules(),
                                                              environment_->rulesState().rules(), environment_->now())
                              .size());
}

QString OrganizationRulesModel::caption() const {
  QString text = QStringLiteral(
      "A configuration profile sets these rules. They are checked before your own and cannot be changed here.");
  const int overridden = overriddenCount();
  if (overridden == 1) {
    text += QStringLiteral(" 1 of your rules is overridden by them.");
  } else if (overridden > 1) {
    text += QStringLiteral(" %1 of your rules are overridden by them.").arg(overridden);
  }
  return text;
}

bool OrganizationRulesModel::shown() const { return environment_ && environment_->rulesManaged(); }

QString OrganizationRulesModel::count() const {
  return shown() ? QString::number(environment_->organization().organizationRules().size()) : QString();
}

QVariantList OrganizationRulesModel::rows() const {
  QVariantList rows;
  if (!shown()) return rows;
  const Date now = environment_->now();
  for (const Rule& rule : environment_->organization().organizationRules()) {
    // The filter skips these as it skips the user's own; the box says so rather than hiding them.
    QString state;
    if (rule.isExpired(now)) {
      state = QStringLiteral("Expired, no longer applies");
    } else if (!rule.enabled) {
      state = QStringLiteral("Turned off");
    }
    rows.push_back(QVariantMap{{QStringLiteral("id"), QString::fromStdString(rule.id.text())},
                               {QStringLiteral("verdict"), static_cast<int>(rule.action)},
                               {QStringLiteral("summary"), QString::fromStdString(summaryLine(rule))},
                               {QStringLiteral("detail"), QString::fromStdString(detailText(rule.app))},
                               {QStringLiteral("state"), state}});
  }
  return rows;
}

}  // namespace corvane
