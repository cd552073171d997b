#include "corvane/app/requests/KeyedRowsModel.hpp"

#include <QSet>

namespace corvane {

namespace {
QString keyOf(const QVariantMap& row) { return row.value(QStringLiteral("key")).toString(); }
}  // namespace

KeyedRowsModel::KeyedRowsModel(QList<QByteArray> fields, QObject* parent)
    : QAbstractListModel(parent), fields_(std::move(fields)) {}

int KeyedRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant KeyedRowsModel::data(const QModelIndex& index, int role) const {
  const int field = role - Qt::UserRole - 1;
  if (!index.isValid() || index.row() >= count() || field < 0 || field >= fields_.size()) return {};
  return rows_[index.row()].value(QString::fromLatin1(fields_[field]));
}

QHash<int, QByteArray> KeyedRowsModel::roleNames() const {
  QHash<int, QByteArray> names;
  for (int i = 0; i < fields_.size(); ++i) names.insert(Qt::UserRole + 1 + i, fields_[i]);
  return names;
}

int KeyedRowsModel::find(const QString& key, int from) const {
  for (int i = from; i < count(); ++i) {
    if (keyOf(rows_[i]) == key) return i;
  }
  return -1;
}

void KeyedRowsModel::setRows(const QList<QVariantMap>& rows) {
  const int before = count();
  QSet<QString> wanted;
  for (const QVariantMap& row : rows) wanted.insert(keyOf(row));
  for (int i = count() - 1; i >= 0; --i) {
    if (wanted.contains(keyOf(rows_[i]))) continue;
    beginRemoveRows({}, i, i);
    rows_.removeAt(i);
    endRemoveRows();
  }
  for (int i = 0; i < rows.size(); ++i) {
    const int at = find(keyOf(rows[i]), i);
    if (at < 0) {
      beginInsertRows({}, i, i);
      rows_.insert(i, rows[i]);
      endInsertRows();
      continue;
    }
    if (at != i) {
      beginMoveRows({}, at, at, {}, i);
      rows_.move(at, i);
      endMoveRows();
    }
    if (rows_[i] != rows[i]) {
      rows_[i] = rows[i];
      Q_EMIT dataChanged(index(i), index(i));
    }
  }
  if (count() != before) Q_EMIT countChanged();
}

}  // namespace corvane
