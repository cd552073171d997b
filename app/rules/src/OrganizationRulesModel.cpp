#include "corvane/app/rules/OrganizationRulesModel.hpp"

#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {

OrganizationRulesModel::OrganizationRulesModel(RulesEnvironment* environment, QObject* parent)
    : QObject(parent), environment_(environment) {
  connect(&environment->organization(), &OrganizationRulesState::organizationRulesChanged, this,
          &OrganizationRulesModel::changed);
  connect(environment, &RulesEnvironment::rulesManagedChanged, this, &OrganizationRulesModel::changed);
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
