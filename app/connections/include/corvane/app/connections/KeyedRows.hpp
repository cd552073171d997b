#pragma once
// A list model whose rows are replaced by identity: a new list removes, moves and inserts rows and
// marks changed ones, never resets, so a view keeps its scroll position and selection.

#include <QAbstractListModel>
#include <algorithm>
#include <functional>
#include <unordered_set>
#include <vector>

namespace corvane {

template <class Row, class Key, class KeyHash = std::hash<Key>>
class KeyedRows : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  const std::vector<Row>& rows() const { return rows_; }

 protected:
  virtual Key keyOf(const Row& row) const = 0;
  // Whether a row kept under the same key shows anything different.
  virtual bool sameContent(const Row& a, const Row& b) const = 0;

  void replaceRows(std::vector<Row> next) {
    std::unordered_set<Key, KeyHash> wanted;
    wanted.reserve(next.size());
    for (const Row& row : next) wanted.insert(keyOf(row));
    // Removals, from the end, in runs.
    for (int i = static_cast<int>(rows_.size()) - 1; i >= 0;) {
      if (wanted.contains(keyOf(rows_[i]))) {
        --i;
        continue;
      }
      int first = i;
      while (first > 0 && !wanted.contains(keyOf(rows_[first - 1]))) --first;
      beginRemoveRows({}, first, i);
      rows_.erase(rows_.begin() + first, rows_.begin() + i + 1);
      endRemoveRows();
      i = first - 1;
    }
    std::unordered_set<Key, KeyHash> present;
    present.reserve(rows_.size());
    for (const Row& row : rows_) present.insert(keyOf(row));
    int changedFirst = -1, changedLast = -1;
    for (int i = 0; i < static_cast<int>(next.size()); ++i) {
      const Key key = keyOf(next[i]);
      if (i < static_cast<int>(rows_.size()) && keyOf(rows_[i]) == key) {
        if (!sameContent(rows_[i], next[i])) {
          rows_[i] = next[i];
          changedFirst = changedFirst < 0 ? i : changedFirst;
          changedLast = i;
        }
        continue;
      }
      if (present.contains(key)) {
        auto found = std::find_if(rows_.begin() + i, rows_.end(), [&](const Row& row) { return keyOf(row) == key; });
        const int from = static_cast<int>(found - rows_.begin());
        beginMoveRows({}, from, from, {}, i);
        Row moved = std::move(*found);
        rows_.erase(found);
        rows_.insert(rows_.begin() + i, std::move(next[i]));
        (void)moved;
        endMoveRows();
        changedFirst = changedFirst < 0 ? i : std::min(changedFirst, i);
        changedLast = std::max(changedLast, i);
        continue;
      }
      // A run of new rows goes in at once.
      int last = i;
      while (last + 1 < static_cast<int>(next.size()) && !present.contains(keyOf(next[last + 1]))) ++last;
      beginInsertRows({}, i, last);
      rows_.insert(rows_.begin() + i, std::make_move_iterator(next.begin() + i),
                   std::make_move_iterator(next.begin() + last + 1));
      endInsertRows();
      for (int k = i; k <= last; ++k) present.insert(keyOf(rows_[k]));
      i = last;
    }
    if (changedFirst >= 0) Q_EMIT dataChanged(index(changedFirst), index(changedLast));
  }

 private:
  std::vector<Row> rows_;
};

}  // namespace corvane
