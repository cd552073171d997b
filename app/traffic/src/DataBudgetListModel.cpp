#include "corvane/app/traffic/DataBudgetListModel.hpp"

#include <QVariantMap>
#include <cmath>
#include <utility>

namespace corvane {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }
int tone(Tone value) { return static_cast<int>(value); }

}  // namespace

DataBudgetListModel::DataBudgetListModel(DataBudgetCenter* center, ClockPtr clock, BudgetCalendar calendar,
                                         QObject* parent)
    : KeyedRowList(parent),
      center_(center),
      clock_(std::move(clock)),
      calendar_(calendar ? std::move(calendar) : systemBudgetCalendar()) {
  if (center_) {
    connect(center_, &DataBudgetCenter::stateChanged, this, &DataBudgetListModel::refresh);
    connect(center_, &DataBudgetCenter::rowsMayHaveChanged, this, &DataBudgetListModel::refresh);
    connect(center_, &DataBudgetCenter::notificationsBlockedChanged, this, &DataBudgetListModel::refresh);
  }
  timer_.setInterval(refreshMilliseconds);
  connect(&timer_, &QTimer::timeout, this, &DataBudgetListModel::refresh);
  timer_.start();
  refresh();
}

void DataBudgetListModel::refresh() {
  const MonthPosition month = monthPosition(clock_->now(), calendar_);
  const BudgetAlertReach alerts =
      center_ && center_->notificationsBlocked() ? BudgetAlertReach::noService : BudgetAlertReach::shown;
  DataBudgetListLook next = budgetListLook(center_ ? center_->rows() : std::vector<DataBudgetRow>{}, month, alerts);
  replaceRows(next.rows);
  look_ = std::move(next);
  std::vector<QVariantMap> counters;
  for (const BudgetCounter& counter : look_.counters) {
    counters.push_back(QVariantMap{{"key", text(counter.id)},
                                   {"cellId", text(counter.id)},
                                   {"value", text(counter.value)},
                                   {"title", text(counter.title)},
                                   {"detail", text(counter.detail)},
                                   {"tone", tone(counter.tone)}});
  }
  counters_.setRows(std::move(counters));
  Q_EMIT contentChanged();
  // The row being edited may have left the list, or changed its name.
  Q_EMIT editorChanged();
}

QVariant DataBudgetListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const BudgetRowLook& row = rows()[static_cast<std::size_t>(index.row())];
  switch (role) {
    case IdRole: return text(row.id);
    case NameRole: return text(row.name);
    case BarFractionRole: return row.barFraction ? *row.barFraction : -1.0;
    case BarToneRole: return tone(row.barTone);
    case BarOpacityRole: return row.barOpacity;
    case PaceRole: return row.pace ? *row.pace : -1.0;
    case BarHelpRole: return text(row.barHelp);
    case UsedTextRole: return text(row.usedText);
    case BudgetTextRole: return text(row.budgetText);
    case StatusTextRole: return text(row.statusText);
    case StatusToneRole: return tone(row.statusTone);
    case MenuTitleRole: return text(row.menuTitle);
    case HasBudgetRole: return row.hasBudget;
    case OverStripeRole: return row.overStripe;
    case EditingRole: return row.id == editing_;
    case IconPathRole: return text(row.iconPath);
    case DrawsIconRole: return row.drawsIcon;
    default: return {};
  }
}

QHash<int, QByteArray> DataBudgetListModel::roleNames() const {
  return {{IdRole, "rowId"},
          {NameRole, "name"},
          {BarFractionRole, "barFraction"},
          {BarToneRole, "barTone"},
          {BarOpacityRole, "barOpacity"},
          {PaceRole, "pace"},
          {BarHelpRole, "barHelp"},
          {UsedTextRole, "usedText"},
          {BudgetTextRole, "budgetText"},
          {StatusTextRole, "statusText"},
          {StatusToneRole, "statusTone"},
          {MenuTitleRole, "menuTitle"},
          {HasBudgetRole, "hasBudget"},
          {OverStripeRole, "overStripe"},
          {EditingRole, "editing"},
          {IconPathRole, "iconPath"},
          {DrawsIconRole, "drawsIcon"}};
}

QString DataBudgetListModel::emptyText() const { return QString::fromLatin1(budgetListEmptyText.data()); }

QVariantList DataBudgetListModel::presets() const {
  QVariantList list;
  for (const BudgetPreset& preset : budgetPresets) {
    list.push_back(QVariantMap{{"label", QString::fromLatin1(preset.label.data(), preset.label.size())},
                               {"bytes", static_cast<double>(preset.bytes)}});
  }
  return list;
}

const BudgetRowLook* DataBudgetListModel::rowOf(const std::string& id) const {
  for (const BudgetRowLook& row : look_.rows)
    if (row.id == id) return &row;
  return nullptr;
}

QString DataBudgetListModel::editingName() const {
  const BudgetRowLook* row = rowOf(editing_);
  return row ? text(row->name) : QString();
}

void DataBudgetListModel::setBudget(const QString& id, double bytes) {
  // Only the presets' whole byte counts come here; anything else is refused.
  if (!center_ || !std::isfinite(bytes) || bytes < 0 || bytes >= 9.2e18) return;
  center_->setBudget(id.toStdString(), static_cast<std::int64_t>(bytes));
}

void DataBudgetListModel::removeBudget(const QString& id) {
  if (center_) center_->setBudget(id.toStdString(), 0);
}

void DataBudgetListModel::openEditor(const QString& id) {
  if (!center_) return;
  const std::string key = id.toStdString();
  std::optional<std::int64_t> budget;
  for (const DataBudgetRow& row : center_->rows())
    if (row.id == key) budget = row.budgetBytes;
  editing_ = key;
  draft_ = budgetDraftFor(budget);
  if (!look_.rows.empty()) Q_EMIT dataChanged(index(0), index(rowCount() - 1), {EditingRole});
  Q_EMIT editorChanged();
}

void DataBudgetListModel::setDraftAmount(const QString& value) {
  if (value.toStdString() == draft_.amount) return;
  draft_.amount = value.toStdString();
  Q_EMIT editorChanged();
}

void DataBudgetListModel::setDraftUnit(const QString& raw) {
  const std::optional<DataBudgetUnit> unit = dataBudgetUnitFromRaw(raw.toStdString());
  if (!unit || *unit == draft_.unit) return;
  draft_.unit = *unit;
  Q_EMIT editorChanged();
}

void DataBudgetListModel::save() {
  if (editing_.empty() || !center_) return;
  const std::optional<std::int64_t> bytes = budgetBytesFor(draft_.amount, draft_.unit);
  if (!bytes) return;
  const std::string key = editing_;
  editing_.clear();
  draft_.amount.clear();
  center_->setBudget(key, *bytes);
  if (!look_.rows.empty()) Q_EMIT dataChanged(index(0), index(rowCount() - 1), {EditingRole});
  Q_EMIT editorChanged();
}

void DataBudgetListModel::cancel() {
  if (editing_.empty()) return;
  editing_.clear();
  if (!look_.rows.empty()) Q_EMIT dataChanged(index(0), index(rowCount() - 1), {EditingRole});
  Q_EMIT editorChanged();
}

}  // namespace corvane
