#include "corvane/app/kit/KeyedListModel.hpp"

namespace corvane {

namespace {
const QString keyName = QStringLiteral("key");
}

KeyedListModel::KeyedListModel(QList<QByteArray> roles, QObject* parent) : QAbstractListModel(parent) {
  for (int i = 0; i < roles.size(); ++i) roles_.insert(Qt::UserRole + 1 + i, roles[i]);
}

int KeyedListModel::role(const QByteArray& name) const {
  const QHash<int, QByteArray> names = roleNames();
  for (auto it = names.begin(); it != names.end(); ++it) {
    if (it.value() == name) return it.key();
  }
  return -1;
}

int KeyedListModel::indexOf(const QString& key) const {
  const int keyRole = role(keyName.toLatin1());
  if (keyRole < 0) return -1;
  for (int i = 0; i < rowCount(); ++i) {
    if (data(index(i), keyRole).toString() == key) return i;
  }
  return -1;
}

QVariantMap KeyedListModel::get(int row) const {
  if (row < 0 || row >= rowCount()) return {};
  QVariantMap out;
  const QHash<int, QByteArray> names = roleNames();
  for (auto it = names.begin(); it != names.end(); ++it)
    out.insert(QString::fromUtf8(it.value()), data(index(row), it.key()));
  return out;
}

void KeyedListModel::ChangedRuns::add(int row) {
  if (first_ >= 0 && row == last_ + 1) {
    last_ = row;
    return;
  }
  flush();
  first_ = last_ = row;
}

void KeyedListModel::ChangedRuns::flush() {
  if (first_ >= 0) Q_EMIT model_.dataChanged(model_.index(first_), model_.index(last_));
  first_ = last_ = -1;
}

KeyedMapRows::KeyedMapRows(QList<QByteArray> roles, QObject* parent)
    : KeyedRowList(
          [&] {
            if (!roles.contains(QByteArrayLiteral("key"))) roles.prepend(QByteArrayLiteral("key"));
            return roles;
          }(),
          parent) {
  const QHash<int, QByteArray> names = roleNames();
  names_.resize(names.size());
  for (auto it = names.begin(); it != names.end(); ++it)
    names_[it.key() - Qt::UserRole - 1] = QString::fromUtf8(it.value());
}

QVariant KeyedMapRows::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
  const int at = role - Qt::UserRole - 1;
  if (at < 0 || at >= names_.size()) return {};
  return rows()[static_cast<std::size_t>(index.row())].value(names_[at]);
}

QString KeyedMapRows::keyOf(const QVariantMap& row) const { return row.value(keyName).toString(); }

}  // namespace corvane
