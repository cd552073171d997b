#pragma once
// The raw capture detail's three lists as item models keyed by each row's identity. A new result
// for the session already shown inserts, updates and removes rows by key and never resets, so the
// selected row and the scroll position survive; another session starts the list again. A row's
// texts are made when the view asks for it, not for every row of a megabyte capture.

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "corvane/app/inspector/RawCaptureDetail.hpp"

namespace corvane {

// A list of rows of one kind, each with a key unique in its list. Not a QObject type of its own:
// the lists below give it their roles.
template <class Row>
class RawCaptureKeyedRows : public QAbstractListModel {
 public:
  using Key = std::uint64_t;
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  const std::vector<Row>& rows() const { return rows_; }

  // `sameSession`: the rows are the shown session's again, applied by key; otherwise the list is
  // replaced whole.
  void replace(std::vector<Row> next, bool sameSession) {
    if (!sameSession) {
      beginResetModel();
      rows_ = std::move(next);
      endResetModel();
      return;
    }
    int changedFirst = -1;
    int changedLast = -1;
    const auto changed = [&](int row) {
      if (changedFirst >= 0 && row == changedLast + 1) {
        changedLast = row;
        return;
      }
      flushChanged(changedFirst, changedLast);
      changedFirst = changedLast = row;
    };
    // A capture that grew, the usual update: the shown rows begin the new list under the same keys,
    // so they are updated where they differ and the rest is added after them, without any lookup.
    std::size_t prefix = 0;
    while (prefix < rows_.size() && prefix < next.size() && keyOf(rows_[prefix]) == keyOf(next[prefix])) ++prefix;
    if (prefix == rows_.size()) {
      for (std::size_t i = 0; i < prefix; ++i) {
        if (sameContent(rows_[i], next[i])) continue;
        rows_[i] = std::move(next[i]);
        changed(static_cast<int>(i));
      }
      flushChanged(changedFirst, changedLast);
      if (next.size() > prefix) {
        beginInsertRows({}, static_cast<int>(prefix), static_cast<int>(next.size()) - 1);
        rows_.insert(rows_.end(), std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(prefix)),
                     std::make_move_iterator(next.end()));
        endInsertRows();
      }
      return;
    }
    std::unordered_set<Key> wanted;
    wanted.reserve(next.size());
    for (const Row& row : next) wanted.insert(keyOf(row));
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
    std::unordered_set<Key> present;
    present.reserve(rows_.size());
    for (const Row& row : rows_) present.insert(keyOf(row));
    for (int i = 0; i < static_cast<int>(next.size()); ++i) {
      const auto at = static_cast<std::size_t>(i);
      const Key key = keyOf(next[at]);
      if (at < rows_.size() && keyOf(rows_[at]) == key) {
        const bool differs = !sameContent(rows_[at], next[at]);
        rows_[at] = std::move(next[at]);
        if (differs) changed(i);
        continue;
      }
      if (present.contains(key)) {
        // Kept, but further down: moved up to its new place.
        const auto found = std::find_if(rows_.begin() + i, rows_.end(), [&](const Row& r) { return keyOf(r) == key; });
        const int from = static_cast<int>(found - rows_.begin());
        flushChanged(changedFirst, changedLast);
        beginMoveRows({}, from, from, {}, i);
        rows_.erase(found);
        rows_.insert(rows_.begin() + i, std::move(next[at]));
        endMoveRows();
        changed(i);
        continue;
      }
      // A run of new rows goes in at once.
      int last = i;
      while (last + 1 < static_cast<int>(next.size()) &&
             !present.contains(keyOf(next[static_cast<std::size_t>(last + 1)]))) {
        ++last;
      }
      flushChanged(changedFirst, changedLast);
      beginInsertRows({}, i, last);
      rows_.insert(rows_.begin() + i, std::make_move_iterator(next.begin() + i),
                   std::make_move_iterator(next.begin() + last + 1));
      endInsertRows();
      i = last;
    }
    flushChanged(changedFirst, changedLast);
  }

 protected:
  virtual Key keyOf(const Row& row) const = 0;
  // Whether a row kept under its key shows the same.
  virtual bool sameContent(const Row& a, const Row& b) const = 0;

 private:
  void flushChanged(int& first, int& last) {
    if (first >= 0) Q_EMIT dataChanged(index(first), index(last));
    first = last = -1;
  }

  std::vector<Row> rows_;
};

// The messages tab. A row's key is its direction, its place in that direction's stream and
// whether it is a point note (a message of no bytes), so a message that grows keeps its row.
class RawCaptureMessagesModel : public RawCaptureKeyedRows<RawMessageRow> {
  Q_OBJECT
 public:
  enum Role {
    KeyRole = Qt::UserRole + 1,
    DirectionRole,
    OffsetRole,
    TextRole,
    SizeRole,
    ToneRole,  // the kit Tone of the message's text
    NoteRole,
  };
  using RawCaptureKeyedRows::RawCaptureKeyedRows;

  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  static Key key(FrameDirection direction, std::int64_t position, bool point);

 protected:
  Key keyOf(const RawMessageRow& row) const override;
  bool sameContent(const RawMessageRow& a, const RawMessageRow& b) const override;
};

// The streams tab, keyed by the frame's number.
class RawCaptureFramesModel : public RawCaptureKeyedRows<RawDetailFrameRow> {
  Q_OBJECT
 public:
  enum Role { FrameIndexRole = Qt::UserRole + 1, DirectionRole, OffsetRole, SummaryRole, PreviewRole };
  using RawCaptureKeyedRows::RawCaptureKeyedRows;

  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 protected:
  Key keyOf(const RawDetailFrameRow& row) const override;
  bool sameContent(const RawDetailFrameRow& a, const RawDetailFrameRow& b) const override;
};

// The hex tab: per direction a heading and its lines of 16 bytes, keyed by direction and line.
// Lines are made from the kept bytes when shown. A direction that grew gains lines at its end and
// has only its last, partial line and its heading updated.
class RawCaptureHexModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { HeadingRole = Qt::UserRole + 1, TextRole };
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const std::vector<RawDetailHexSection>& sections() const { return sections_; }
  void replace(std::vector<RawDetailHexSection> next, bool sameSession);

 private:
  // The section and line (-1: the heading) of a row.
  std::pair<std::size_t, std::int64_t> locate(int row) const;
  int sectionStart(std::size_t section) const;

  std::vector<RawDetailHexSection> sections_;
  // Rows each section shows (its heading and lines); apart from the bytes while a change applies.
  std::vector<int> shown_;
};

}  // namespace corvane
