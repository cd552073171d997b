#include "corvane/app/inspector/composerkit/CodeBlockModel.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QTextDocumentFragment>
#include <algorithm>

namespace corvane {

CodeBlockModel::CodeBlockModel(QObject* parent) : QAbstractListModel(parent) {}

void CodeBlockModel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  rebuild();
}

void CodeBlockModel::setStyled(bool styled) {
  if (styled == styled_) return;
  styled_ = styled;
  rebuild();
}

void CodeBlockModel::rebuild() {
  beginResetModel();
  lazy_ = text_.size() > lazyLength;
  lines_.clear();
  widest_ = 0;
  plain_.clear();
  if (lazy_) {
    plain_ = styled_ ? QTextDocumentFragment::fromHtml(text_).toPlainText() : text_;
    const qsizetype size = plain_.size();
    qsizetype start = 0;
    while (true) {
      qsizetype end = plain_.indexOf(QLatin1Char('\n'), start);
      if (end < 0) end = size;
      // A long line goes on over several, never cut inside a surrogate pair.
      qsizetype piece = start;
      do {
        qsizetype length = std::min(lineLimit, end - piece);
        if (piece + length < end && plain_.at(piece + length).isLowSurrogate()) --length;
        lines_.push_back({piece, length});
        widest_ = std::max(widest_, static_cast<int>(length));
        piece += length;
      } while (piece < end);
      if (end >= size) break;
      start = end + 1;
    }
  }
  anchor_ = cursor_ = 0;
  endResetModel();
  Q_EMIT textChanged();
  Q_EMIT selectionChanged();
}

qsizetype CodeBlockModel::lineStart(int row) const {
  return row >= 0 && row < count() ? lines_[static_cast<std::size_t>(row)].start : 0;
}

qsizetype CodeBlockModel::lineLength(int row) const {
  return row >= 0 && row < count() ? lines_[static_cast<std::size_t>(row)].length : 0;
}

qsizetype CodeBlockModel::position(int row, int column) const {
  if (lines_.empty() || row < 0) return 0;
  if (row >= count()) return plain_.size();
  const Line& line = lines_[static_cast<std::size_t>(row)];
  return line.start + std::clamp<qsizetype>(column, 0, line.length);
}

int CodeBlockModel::rowOf(qsizetype position) const {
  // The last line starting at or before the position.
  const auto after = std::upper_bound(lines_.begin(), lines_.end(), position,
                                      [](qsizetype at, const Line& line) { return at < line.start; });
  return std::max(0, static_cast<int>(after - lines_.begin()) - 1);
}

void CodeBlockModel::setSelection(qsizetype anchor, qsizetype cursor) {
  if (anchor == anchor_ && cursor == cursor_) return;
  // The rows whose highlight changes: those of the old selection and of the new one.
  const qsizetype oldFirst = std::min(anchor_, cursor_);
  const qsizetype oldLast = std::max(anchor_, cursor_);
  const qsizetype newFirst = std::min(anchor, cursor);
  const qsizetype newLast = std::max(anchor, cursor);
  const bool hadSelection = hasSelection();
  anchor_ = anchor;
  cursor_ = cursor;
  if (!lines_.empty()) {
    int first = rowOf(newFirst);
    int last = rowOf(newLast);
    if (hadSelection) {
      first = std::min(first, rowOf(oldFirst));
      last = std::max(last, rowOf(oldLast));
    }
    Q_EMIT dataChanged(index(first), index(last), {SelectionStartRole, SelectionEndRole});
  }
  Q_EMIT selectionChanged();
}

void CodeBlockModel::press(int row, int column) {
  const qsizetype at = position(row, column);
  setSelection(at, at);
}

void CodeBlockModel::extend(int row, int column) { setSelection(anchor_, position(row, column)); }

void CodeBlockModel::selectAll() { setSelection(0, plain_.size()); }

void CodeBlockModel::clearSelection() { setSelection(cursor_, cursor_); }

QString CodeBlockModel::selectedText() const {
  const qsizetype first = std::min(anchor_, cursor_);
  return plain_.mid(first, std::max(anchor_, cursor_) - first);
}

bool CodeBlockModel::copy() const {
  if (!hasSelection()) return false;
  QGuiApplication::clipboard()->setText(selectedText());
  return true;
}

int CodeBlockModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant CodeBlockModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= count()) return {};
  const Line& line = lines_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case LineRole: return plain_.mid(line.start, line.length);
    case SelectionStartRole:
    case SelectionEndRole: {
      // The selected part of this line, in its own columns; none (-1) when it has no selected
      // character.
      const qsizetype from = std::max(std::min(anchor_, cursor_), line.start);
      const qsizetype to = std::min(std::max(anchor_, cursor_), line.start + line.length);
      if (to <= from) return -1;
      return static_cast<int>((role == SelectionStartRole ? from : to) - line.start);
    }
    default: return {};
  }
}

QHash<int, QByteArray> CodeBlockModel::roleNames() const {
  return {{LineRole, "line"}, {SelectionStartRole, "selectedFrom"}, {SelectionEndRole, "selectedTo"}};
}

}  // namespace corvane
