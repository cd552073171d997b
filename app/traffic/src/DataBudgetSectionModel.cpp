#include "corvane/app/traffic/DataBudgetSectionModel.hpp"

#include <utility>

namespace corvane {

DataBudgetSectionModel::DataBudgetSectionModel(DataBudgetCenter* center, DataBudgetViewEnvironment* environment,
                                               ClockPtr clock, BudgetCalendar calendar, QObject* parent)
    : QObject(parent),
      center_(center),
      environment_(environment),
      clock_(std::move(clock)),
      calendar_(calendar ? std::move(calendar) : systemBudgetCalendar()) {
  if (center_) {
    connect(center_, &DataBudgetCenter::stateChanged, this, &DataBudgetSectionModel::changed);
    connect(center_, &DataBudgetCenter::notificationsBlockedChanged, this, &DataBudgetSectionModel::changed);
  }
  if (environment_) connect(environment_, &DataBudgetViewEnvironment::changed, this, &DataBudgetSectionModel::update);
  update();
}

DataBudgetSectionModel::~DataBudgetSectionModel() = default;

void DataBudgetSectionModel::update() {
  const bool wanted = measuring();
  if (wanted != static_cast<bool>(list_)) {
    // The old list goes after QML has let go of it.
    std::unique_ptr<DataBudgetListModel> old = std::move(list_);
    if (wanted) list_ = std::make_unique<DataBudgetListModel>(center_, clock_, calendar_);
    Q_EMIT listChanged();
    if (old) old.release()->deleteLater();
  }
  Q_EMIT changed();
}

bool DataBudgetSectionModel::measuring() const { return environment_ && environment_->measuring(); }

QString DataBudgetSectionModel::summary() const {
  if (!center_) return {};
  return QString::fromStdString(
      budgetSectionSummary(measuring(), center_->budgetCount(), center_->overCount(), center_->nearCount()));
}

QString DataBudgetSectionModel::monthText() const {
  return QString::fromStdString(budgetSectionMonthText(monthPosition(clock_->now(), calendar_)));
}

QString DataBudgetSectionModel::description() const {
  return QStringLiteral(
      "Monthly limits per app for metered networks. Corvane alerts when an app runs over; it does not block the "
      "traffic.");
}

bool DataBudgetSectionModel::bannerShown() const { return measuring() && center_ && center_->notificationsBlocked(); }

QString DataBudgetSectionModel::bannerText() const {
  return QStringLiteral("No notification service is running on this desktop, so budget alerts will not show.");
}

QString DataBudgetSectionModel::placeholderText() const {
  return QStringLiteral(
      "Budgets count bytes from the traffic meter. Turn on Measure traffic volume, then usage appears here.");
}

void DataBudgetSectionModel::turnOnMeasuring() {
  if (environment_ && environment_->turnOnMeasuring) environment_->turnOnMeasuring();
}

void DataBudgetSectionModel::openNotificationSettings() {
  if (environment_ && environment_->openNotificationSettings) environment_->openNotificationSettings();
}

}  // namespace corvane
