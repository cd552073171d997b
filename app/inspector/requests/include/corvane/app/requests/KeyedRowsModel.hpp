#pragma once
// A list model of small rows (QVariantMaps with a "key"), for the sidebar: a new list moves,
// inserts, updates and removes rows by key, so the highlighted row and the scroll position stay.
// Main thread.

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QVariantMap>

namespace corvane {

class KeyedRowsModel : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  // The fields of every row, each a role named after it; "key" among them.
  KeyedRowsModel(QList<QByteArray> fields, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QHash<int, QByteArray> roleNames() const override;

  void setRows(const QList<QVariantMap>& rows);
  const QList<QVariantMap>& rows() const { return rows_; }
  int count() const { return static_cast<int>(rows_.size()); }

 Q_SIGNALS:
  void countChanged();

 private:
  int find(const QString& key, int from) const;

  QList<QByteArray> fields_;
  QList<QVariantMap> rows_;
};

}  // namespace corvane
