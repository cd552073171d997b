#include "corvane/app/inspector/panes/TextLinesModel.hpp"

namespace corvane {

TextLinesModel::TextLinesModel(QObject* parent) : QAbstractListModel(parent), colors_(6) {}

void TextLinesModel::setLines(std::shared_ptr<const std::string> text, std::vector<DisplayLine> lines, bool coloured) {
  // A body's lines are replaced whole: the new ones belong to another body or another layout.
  const int before = count();
  const bool wasColoured = coloured_;
  const bool wasInserting = inserting();
  ++insertGeneration_;
  pending_.clear();
  pendingAt_ = 0;
  beginResetModel();
  text_ = std::move(text);
  lines_ = std::move(lines);
  coloured_ = coloured;
  endResetModel();
  if (wasInserting) Q_EMIT insertingChanged();
  if (before != count()) Q_EMIT countChanged();
  if (wasColoured != coloured_) Q_EMIT colouredChanged();
}

void TextLinesModel::continueWith(std::shared_ptr<const std::string> text, std::vector<DisplayLine> lines,
                                  bool coloured) {
  const auto view = [](const std::string* of, const DisplayLine& line) {
    return std::string_view(of->data() + line.offset, line.length);
  };
  std::size_t kept = 0;
  if (coloured == coloured_ && text_ && text) {
    const std::size_t shared = std::min(lines_.size(), lines.size());
    while (kept < shared && view(text_.get(), lines_[kept]) == view(text.get(), lines[kept]) &&
           lines_[kept].runs == lines[kept].runs) {
      ++kept;
    }
  }
  const int before = count();
  const bool wasColoured = coloured_;
  // The rows about to be removed still point into the old text until they are gone.
  const std::shared_ptr<const std::string> old = text_;
  if (static_cast<std::size_t>(before) > kept) {
    beginRemoveRows({}, static_cast<int>(kept), before - 1);
    lines_.resize(kept);
    endRemoveRows();
  }
  text_ = std::move(text);
  coloured_ = coloured;
  for (std::size_t i = 0; i < kept; ++i) lines_[i] = std::move(lines[i]);
  if (wasColoured != coloured_ && kept > 0) Q_EMIT dataChanged(index(0), index(static_cast<int>(kept) - 1));
  const bool wasInserting = inserting();
  pending_ = std::move(lines);
  pendingAt_ = kept;
  // Growing the rows as they go in would move them all, again and again, on the main thread.
  lines_.reserve(pending_.size());
  if (pendingAt_ >= pending_.size()) pending_.clear();
  if (before != count()) Q_EMIT countChanged();
  if (wasColoured != coloured_) Q_EMIT colouredChanged();
  insertSome(insertChunk);
  if (wasInserting != inserting()) Q_EMIT insertingChanged();
}

void TextLinesModel::insertSome(std::size_t most) {
  if (pending_.empty()) return;
  const std::size_t end = std::min(pending_.size(), pendingAt_ + most);
  beginInsertRows({}, count(), count() + static_cast<int>(end - pendingAt_) - 1);
  lines_.insert(lines_.end(), std::make_move_iterator(pending_.begin() + static_cast<std::ptrdiff_t>(pendingAt_)),
                std::make_move_iterator(pending_.begin() + static_cast<std::ptrdiff_t>(end)));
  endInsertRows();
  pendingAt_ = end;
  Q_EMIT countChanged();
  if (pendingAt_ < pending_.size()) {
    // The rest on later turns; a newer text given meanwhile empties `pending_` and ends this.
    const std::size_t generation = ++insertGeneration_;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
          if (generation != insertGeneration_) return;
          insertSome(insertChunk);
          if (!inserting()) Q_EMIT insertingChanged();
        },
        Qt::QueuedConnection);
  } else {
    pending_.clear();
    pendingAt_ = 0;
  }
}

void TextLinesModel::finishInserting() {
  if (!inserting()) return;
  ++insertGeneration_;
  insertSome(pending_.size());
  Q_EMIT insertingChanged();
}

void TextLinesModel::clear() {
  if (lines_.empty() && !text_ && !inserting()) return;
  setLines(nullptr, {}, false);
}

QVariantList TextLinesModel::tokenColors() const {
  QVariantList list;
  for (const QColor& color : colors_) list.append(color);
  return list;
}

void TextLinesModel::setTokenColors(const QVariantList& colors) {
  std::vector<QColor> next(6);
  for (int i = 0; i < std::min<int>(6, static_cast<int>(colors.size())); ++i) {
    next[static_cast<std::size_t>(i)] = colors[i].value<QColor>();
  }
  if (next == colors_) return;
  colors_ = std::move(next);
  Q_EMIT tokenColorsChanged();
  if (coloured_ && !lines_.empty()) Q_EMIT dataChanged(index(0), index(count() - 1), {StyledRole});
}

QString TextLinesModel::lineText(int row) const {
  if (row < 0 || row >= count() || !text_) return {};
  const DisplayLine& line = lines_[static_cast<std::size_t>(row)];
  return QString::fromUtf8(text_->data() + line.offset, static_cast<qsizetype>(line.length));
}

QString TextLinesModel::styledLine(int row) const {
  if (row < 0 || row >= count() || !text_) return {};
  const DisplayLine& line = lines_[static_cast<std::size_t>(row)];
  // StyledText folds runs of spaces into one; indentation must stay.
  const auto escaped = [](QString text) { return text.toHtmlEscaped().replace(' ', QStringLiteral("&nbsp;")); };
  if (line.runs.empty()) return escaped(lineText(row));
  QString styled;
  std::size_t at = line.offset;
  for (const TokenRun& run : line.runs) {
    const QString part = QString::fromUtf8(text_->data() + at, static_cast<qsizetype>(run.length));
    const QString shown = escaped(part);
    at += run.length;
    const QColor& color = colors_[static_cast<std::size_t>(run.kind)];
    if (!color.isValid() || run.kind == JSONPretty::TokenKind::whitespace) {
      styled += shown;
    } else {
      styled +=
          QStringLiteral("<font color=\"%1\">").arg(color.name(QColor::HexArgb)) + shown + QStringLiteral("</font>");
    }
  }
  return styled;
}

int TextLinesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant TextLinesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  switch (role) {
    case TextRole: return lineText(index.row());
    case StyledRole: return styledLine(index.row());
    default: return {};
  }
}

QHash<int, QByteArray> TextLinesModel::roleNames() const {
  return {{TextRole, QByteArrayLiteral("plain")}, {StyledRole, QByteArrayLiteral("styled")}};
}

}  // namespace corvane
