#pragma once
// A list of display rows for QML, each a map of role name to value with a "key" that names the row.
// A new list is applied by identity: rows that left are removed, new ones inserted, moved ones
// moved and changed ones updated in place, never a reset, so scrolling and selection survive.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QByteArray>
#include <QVariantMap>
#include <vector>

namespace corvane {

class RowsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the rules views\' owners.")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  // `roles`: the role names the rows carry ("key" is added when missing).
  explicit RowsModel(QList<QByteArray> roles, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  int count() const { return static_cast<int>(rows_.size()); }
  const std::vector<QVariantMap>& rows() const { return rows_; }
  // The row with `key`, or -1.
  Q_INVOKABLE int indexOf(const QString& key) const;
  Q_INVOKABLE QVariantMap get(int row) const;

  // Rows with equal keys count as one row; a later duplicate is dropped.
  void setRows(std::vector<QVariantMap> rows);

 Q_SIGNALS:
  void countChanged();

 private:
  QList<QByteArray> roles_;
  std::vector<QVariantMap> rows_;
};

}  // namespace corvane
