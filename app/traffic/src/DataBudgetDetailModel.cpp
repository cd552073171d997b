#include "corvane/app/traffic/DataBudgetDetailModel.hpp"

#include <QVariantMap>

#include "corvane/app/traffic/BudgetTexts.hpp"

namespace corvane {

DataBudgetDetailModel::DataBudgetDetailModel(DataBudgetCenter* center, DataBudgetViewEnvironment* environment,
                                             QObject* parent)
    : QObject(parent), center_(center), environment_(environment) {
  if (center_) connect(center_, &DataBudgetCenter::stateChanged, this, &DataBudgetDetailModel::changed);
  if (environment_) connect(environment_, &DataBudgetViewEnvironment::changed, this, &DataBudgetDetailModel::changed);
}

std::vector<BudgetSummaryPart> DataBudgetDetailModel::parts() const {
  if (!center_) return budgetSummaryParts(0, 0, 0);
  return budgetSummaryParts(center_->budgetCount(), center_->overCount(), center_->nearCount());
}

QVariantList DataBudgetDetailModel::summaryParts() const {
  QVariantList list;
  for (const BudgetSummaryPart& part : parts()) {
    list.push_back(QVariantMap{{"text", QString::fromStdString(part.text)}, {"tone", QVariant::fromValue(part.tone)}});
  }
  return list;
}

QString DataBudgetDetailModel::summaryText() const {
  QString text;
  for (const BudgetSummaryPart& part : parts()) text += QString::fromStdString(part.text);
  return text;
}

void DataBudgetDetailModel::turnOnMeasuring() {
  if (environment_ && environment_->turnOnMeasuring) environment_->turnOnMeasuring();
}

void DataBudgetDetailModel::openSection() {
  if (environment_ && environment_->geek() && environment_->openSection) environment_->openSection();
}

}  // namespace corvane
