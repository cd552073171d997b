#include "corvane/app/sessionpanes/TextLinesModel.hpp"

namespace corvane {

TextLinesModel::TextLinesModel(QObject* parent) : QAbstractListModel(parent), colors_(6) {}

void TextLinesModel::setLines(std::shared_ptr<const std::string> text, std::vector<DisplayLine> lines, bool coloured) {
  // A body's lines are replaced whole: the new ones belong to another body or another layout.
  const int before = count();
  const bool wasColoured = coloured_;
  beginResetModel();
  text_ = std::move(text);
  lines_ = std::move(lines);
  coloured_ = coloured;
  endResetModel();
  if (before != count()) Q_EMIT countChanged();
  if (wasColoured != coloured_) Q_EMIT colouredChanged();
}

void TextLinesModel::clear() {
  if (lines_.empty() && !text_) return;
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
  return {{TextRole, QByteArrayLiteral("text")}, {StyledRole, QByteArrayLiteral("styled")}};
}

}  // namespace corvane
