#include "corvane/app/rules/RowsModel.hpp"

#include <QSet>

namespace corvane {

namespace {
const QString keyName = QStringLiteral("key");
}

RowsModel::RowsModel(QList<QByteArray> roles, QObject* parent) : QAbstractListModel(parent), roles_(std::move(roles)) {
  if (!roles_.contains(QByteArrayLiteral("key"))) roles_.prepend(QByteArrayLiteral("key"));
}

int RowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant RowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= count()) return {};
  const int at = role - Qt::UserRole;
  if (at < 0 || at >= roles_.size()) return {};
  return rows_[static_cast<std::size_t>(index.row())].value(QString::fromUtf8(roles_[at]));
}

QHash<int, QByteArray> RowsModel::roleNames() const {
  QHash<int, QByteArray> names;
  for (int i = 0; i < roles_.size(); ++i) names.insert(Qt::UserRole + i, roles_[i]);
  return names;
}

int RowsModel::indexOf(const QString& key) const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].value(keyName).toString() == key) return static_cast<int>(i);
  }
  return -1;
}

QVariantMap RowsModel::get(int row) const {
  if (row < 0 || row >= count()) return {};
  return rows_[static_cast<std::size_t>(row)];
}

void RowsModel::setRows(std::vector<QVariantMap> incoming) {
  // Drop repeated keys, so that every key names one row.
  std::vector<QVariantMap> wanted;
  QSet<QString> keys;
  for (QVariantMap& row : incoming) {
    const QString key = row.value(keyName).toString();
    if (keys.contains(key)) continue;
    keys.insert(key);
    wanted.push_back(std::move(row));
  }
  const int before = count();
  // Remove the rows that are gone, last first.
  for (int i = count() - 1; i >= 0; --i) {
    if (!keys.contains(rows_[static_cast<std::size_t>(i)].value(keyName).toString())) {
      beginRemoveRows({}, i, i);
      rows_.erase(rows_.begin() + i);
      endRemoveRows();
    }
  }
  // Then walk the wanted order: keep, move up, or insert each row in its place.
  for (int i = 0; i < static_cast<int>(wanted.size()); ++i) {
    const QVariantMap& row = wanted[static_cast<std::size_t>(i)];
    const QString key = row.value(keyName).toString();
    const int found = indexOf(key);
    if (found == -1) {
      beginInsertRows({}, i, i);
      rows_.insert(rows_.begin() + i, row);
      endInsertRows();
      continue;
    }
    if (found != i) {
      // found > i: every row before i is already in place.
      beginMoveRows({}, found, found, {}, i);
      QVariantMap moved = std::move(rows_[static_cast<std::size_t>(found)]);
      rows_.erase(rows_.begin() + found);
      rows_.insert(rows_.begin() + i, std::move(moved));
      endMoveRows();
    }
    if (rows_[static_cast<std::size_t>(i)] != row) {
      rows_[static_cast<std::size_t>(i)] = row;
      Q_EMIT dataChanged(index(i), index(i));
    }
  }
  if (count() != before) Q_EMIT countChanged();
}

}  // namespace corvane
