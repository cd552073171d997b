#pragma once
// A list model whose rows are known by a key. A new list of rows is applied as removals, moves,
// insertions and changes of the rows that differ, never as a reset, so a view showing the list
// keeps its scroll position, its selection and its delegates. Roles are named.
//
// Rows are typed (a subclass of KeyedRowList<Row, Key> says a row's key, whether two rows show the
// same and what each role shows) or maps of role name to value with a "key" (KeyedMapRows).
// Within one list every key names one row: a later row with a key already seen is dropped.
// Main thread.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QVariantMap>
#include <functional>
#include <iterator>
#include <unordered_set>
#include <utility>
#include <vector>

namespace corvane {

class KeyedListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the view models that own the lists.")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  int count() const { return rowCount(); }
  QHash<int, QByteArray> roleNames() const override { return roles_; }
  // The role named `name`, or -1.
  int role(const QByteArray& name) const;
  // The row whose "key" role is `key`, or -1.
  Q_INVOKABLE int indexOf(const QString& key) const;
  // A row's roles by name; empty past the rows.
  Q_INVOKABLE QVariantMap get(int row) const;

  // `roles`: the role names, numbered from Qt::UserRole + 1 in this order. A subclass may keep its
  // own numbering by answering roleNames() itself.
  explicit KeyedListModel(QList<QByteArray> roles = {}, QObject* parent = nullptr);
  explicit KeyedListModel(QObject* parent) : KeyedListModel(QList<QByteArray>{}, parent) {}

 Q_SIGNALS:
  void countChanged();

 protected:
  // Tells dataChanged for contiguous runs of changed rows, a run at a time.
  class ChangedRuns {
   public:
    explicit ChangedRuns(KeyedListModel& model) : model_(model) {}
    void add(int row);
    // Before rows move, come or go, since they shift the rows of an open run.
    void flush();

   private:
    KeyedListModel& model_;
    int first_ = -1;
    int last_ = -1;
  };

 private:
  QHash<int, QByteArray> roles_;
};

template <class Row, class RowKey, class KeyHash = std::hash<RowKey>>
class KeyedRowList : public KeyedListModel {
 public:
  using Key = RowKey;
  using KeyedListModel::KeyedListModel;

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  const std::vector<Row>& rows() const { return rows_; }

  // The same list again, changed: applied by key.
  void replaceRows(std::vector<Row> next) {
    const std::size_t before = rows_.size();
    std::unordered_set<Key, KeyHash> wanted = dropRepeatedKeys(next);
    ChangedRuns changed(*this);
    // The usual update of a growing list: the shown rows begin the new list under the same keys, so
    // they are updated where they differ and the rest is added after them.
    std::size_t prefix = 0;
    while (prefix < rows_.size() && prefix < next.size() && keyOf(rows_[prefix]) == keyOf(next[prefix])) ++prefix;
    if (prefix == rows_.size()) {
      for (std::size_t i = 0; i < prefix; ++i) take(i, std::move(next[i]), changed);
      changed.flush();
      if (next.size() > prefix) {
        beginInsertRows({}, static_cast<int>(prefix), static_cast<int>(next.size()) - 1);
        rows_.insert(rows_.end(), std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(prefix)),
                     std::make_move_iterator(next.end()));
        endInsertRows();
      }
      if (rows_.size() != before) Q_EMIT countChanged();
      return;
    }
    // Rows that left, from the end, a run at a time.
    for (int i = static_cast<int>(rows_.size()) - 1; i >= 0;) {
      if (wanted.contains(keyOf(rows_[static_cast<std::size_t>(i)]))) {
        --i;
        continue;
      }
      int first = i;
      while (first > 0 && !wanted.contains(keyOf(rows_[static_cast<std::size_t>(first - 1)]))) --first;
      beginRemoveRows({}, first, i);
      rows_.erase(rows_.begin() + first, rows_.begin() + i + 1);
      endRemoveRows();
      i = first - 1;
    }
    std::unordered_set<Key, KeyHash> kept;
    kept.reserve(rows_.size());
    for (const Row& row : rows_) kept.insert(keyOf(row));
    // Then the new order, row by row: kept in place, moved up to its place, or inserted.
    for (int i = 0; i < static_cast<int>(next.size()); ++i) {
      const auto at = static_cast<std::size_t>(i);
      const Key key = keyOf(next[at]);
      if (at < rows_.size() && keyOf(rows_[at]) == key) {
        take(at, std::move(next[at]), changed);
        continue;
      }
      if (kept.contains(key)) {
        // Every row above `i` is in place, so this one sits further down.
        std::size_t from = at + 1;
        while (keyOf(rows_[from]) != key) ++from;
        changed.flush();
        beginMoveRows({}, static_cast<int>(from), static_cast<int>(from), {}, i);
        Row moved = std::move(rows_[from]);
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(from));
        rows_.insert(rows_.begin() + i, std::move(moved));
        endMoveRows();
        take(at, std::move(next[at]), changed);
        continue;
      }
      // A run of new rows goes in at once.
      int last = i;
      while (last + 1 < static_cast<int>(next.size()) &&
             !kept.contains(keyOf(next[static_cast<std::size_t>(last + 1)])))
        ++last;
      changed.flush();
      beginInsertRows({}, i, last);
      rows_.insert(rows_.begin() + i, std::make_move_iterator(next.begin() + i),
                   std::make_move_iterator(next.begin() + last + 1));
      endInsertRows();
      i = last;
    }
    changed.flush();
    if (rows_.size() != before) Q_EMIT countChanged();
  }

  // Another list altogether (another session's rows, say): the view starts again.
  void resetRows(std::vector<Row> next) {
    const std::size_t before = rows_.size();
    dropRepeatedKeys(next);
    beginResetModel();
    rows_ = std::move(next);
    endResetModel();
    if (rows_.size() != before) Q_EMIT countChanged();
  }

 protected:
  virtual Key keyOf(const Row& row) const = 0;
  // Whether a row kept under its key shows the same.
  virtual bool sameContent(const Row& a, const Row& b) const = 0;

 private:
  std::unordered_set<Key, KeyHash> dropRepeatedKeys(std::vector<Row>& next) const {
    std::unordered_set<Key, KeyHash> keys;
    keys.reserve(next.size());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < next.size(); ++i) {
      if (!keys.insert(keyOf(next[i])).second) continue;
      if (kept != i) next[kept] = std::move(next[i]);
      ++kept;
    }
    next.erase(next.begin() + static_cast<std::ptrdiff_t>(kept), next.end());
    return keys;
  }

  // The row at `at` under its key takes the new content; told as changed where it differs.
  void take(std::size_t at, Row&& next, ChangedRuns& changed) {
    const bool differs = !sameContent(rows_[at], next);
    rows_[at] = std::move(next);
    if (differs) changed.add(static_cast<int>(at));
  }

  std::vector<Row> rows_;
};

// Rows as maps of role name to value, each with a "key".
class KeyedMapRows final : public KeyedRowList<QVariantMap, QString> {
 public:
  // `roles`: the names the rows carry; "key" is added first when missing.
  explicit KeyedMapRows(QList<QByteArray> roles, QObject* parent = nullptr);

  QVariant data(const QModelIndex& index, int role) const override;

  void setRows(std::vector<QVariantMap> rows) { replaceRows(std::move(rows)); }

 protected:
  QString keyOf(const QVariantMap& row) const override;
  bool sameContent(const QVariantMap& a, const QVariantMap& b) const override { return a == b; }

 private:
  QList<QString> names_;
};

}  // namespace corvane
