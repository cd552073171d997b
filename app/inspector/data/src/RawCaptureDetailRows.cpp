#include "corvane/app/inspector/RawCaptureDetailRows.hpp"

#include <algorithm>

#include "corvane/app/kit/Tone.hpp"
#include "corvane/shared/inspector/StreamFrameText.hpp"

namespace corvane {
namespace {

QString qt(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString directionText(FrameDirection direction) {
  return direction == FrameDirection::sent ? QStringLiteral("client") : QStringLiteral("server");
}

Tone toneOf(WireMessage::Tone tone) {
  switch (tone) {
    case WireMessage::Tone::command: return Tone::Primary;
    case WireMessage::Tone::reply: return Tone::Accent;
    case WireMessage::Tone::error: return Tone::Amber;
    case WireMessage::Tone::info: break;
  }
  return Tone::Secondary;
}

}  // namespace

// --- Messages

RawCaptureMessagesModel::Key RawCaptureMessagesModel::key(FrameDirection direction, std::int64_t position, bool point) {
  return (static_cast<Key>(position) << 2) | (point ? 2u : 0u) | (direction == FrameDirection::received ? 1u : 0u);
}

RawCaptureMessagesModel::Key RawCaptureMessagesModel::keyOf(const RawMessageRow& row) const {
  return key(row.direction, row.position, row.size == 0);
}

bool RawCaptureMessagesModel::sameContent(const RawMessageRow& a, const RawMessageRow& b) const {
  // The row's number is its place in the list, which an insertion above it changes.
  return a.offset == b.offset && a.text == b.text && a.tone == b.tone && a.size == b.size;
}

QVariant RawCaptureMessagesModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
  const RawMessageRow& row = rows()[static_cast<std::size_t>(index.row())];
  switch (role) {
    case KeyRole: return QVariant::fromValue<quint64>(keyOf(row));
    case DirectionRole: return directionText(row.direction);
    case OffsetRole: return qt(frameOffsetText(row.offset));
    case TextRole: return qt(row.text);
    case SizeRole: return QVariant::fromValue<qint64>(row.size);
    case ToneRole: return QVariant::fromValue(toneOf(row.tone));
    case NoteRole: return row.tone == WireMessage::Tone::info;
    default: return {};
  }
}

QHash<int, QByteArray> RawCaptureMessagesModel::roleNames() const {
  return {{KeyRole, "key"},   {DirectionRole, "direction"}, {OffsetRole, "offset"}, {TextRole, "text"},
          {SizeRole, "size"}, {ToneRole, "tone"},           {NoteRole, "note"}};
}

// --- Frames

RawCaptureFramesModel::Key RawCaptureFramesModel::keyOf(const RawDetailFrameRow& row) const {
  return static_cast<Key>(row.index);
}

bool RawCaptureFramesModel::sameContent(const RawDetailFrameRow& a, const RawDetailFrameRow& b) const { return a == b; }

QVariant RawCaptureFramesModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
  const RawDetailFrameRow& row = rows()[static_cast<std::size_t>(index.row())];
  switch (role) {
    case FrameIndexRole: return QVariant::fromValue<qint64>(row.index);
    case DirectionRole: return directionText(row.direction);
    case OffsetRole: return qt(frameOffsetText(row.offset));
    case SummaryRole: return qt(row.summary);
    case PreviewRole: return qt(row.preview);
    default: return {};
  }
}

QHash<int, QByteArray> RawCaptureFramesModel::roleNames() const {
  return {{FrameIndexRole, "frameIndex"},
          {DirectionRole, "direction"},
          {OffsetRole, "offset"},
          {SummaryRole, "summary"},
          {PreviewRole, "preview"}};
}

// --- Hex

int RawCaptureHexModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  int rows = 0;
  for (const int n : shown_) rows += n;
  return rows;
}

int RawCaptureHexModel::sectionStart(std::size_t section) const {
  int start = 0;
  for (std::size_t i = 0; i < section; ++i) start += shown_[i];
  return start;
}

std::pair<std::size_t, std::int64_t> RawCaptureHexModel::locate(int row) const {
  std::size_t section = 0;
  while (section < shown_.size() && row >= shown_[section]) row -= shown_[section++];
  return {section, static_cast<std::int64_t>(row) - 1};
}

QVariant RawCaptureHexModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
  const auto [section, line] = locate(index.row());
  if (section >= sections_.size()) return {};
  switch (role) {
    case HeadingRole: return line < 0;
    case TextRole: return qt(line < 0 ? sections_[section].heading : sections_[section].line(line));
    case ToneRole: return static_cast<int>(line < 0 ? Tone::Secondary : Tone::Primary);
    default: return {};
  }
}

QHash<int, QByteArray> RawCaptureHexModel::roleNames() const {
  return {{HeadingRole, "heading"}, {TextRole, "text"}, {ToneRole, "tone"}};
}

void RawCaptureHexModel::replace(std::vector<RawDetailHexSection> next, bool sameSession) {
  if (!sameSession) {
    beginResetModel();
    sections_ = std::move(next);
    shown_.clear();
    for (const RawDetailHexSection& s : sections_) shown_.push_back(1 + static_cast<int>(s.lineCount()));
    endResetModel();
    return;
  }
  const auto has = [](const std::vector<RawDetailHexSection>& list, FrameDirection d) {
    return std::ranges::find(list, d, &RawDetailHexSection::direction) != list.end();
  };
  // A direction no longer there leaves with its rows.
  for (std::size_t i = sections_.size(); i-- > 0;) {
    if (has(next, sections_[i].direction)) continue;
    const int start = sectionStart(i);
    beginRemoveRows({}, start, start + shown_[i] - 1);
    sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(i));
    shown_.erase(shown_.begin() + static_cast<std::ptrdiff_t>(i));
    endRemoveRows();
  }
  // Directions keep their order (the client's first), so the kept ones already sit where `next` has them.
  for (std::size_t i = 0; i < next.size(); ++i) {
    const int start = sectionStart(i);
    const int lines = static_cast<int>(next[i].lineCount());
    if (i >= sections_.size() || sections_[i].direction != next[i].direction) {
      beginInsertRows({}, start, start + lines);
      sections_.insert(sections_.begin() + static_cast<std::ptrdiff_t>(i), std::move(next[i]));
      shown_.insert(shown_.begin() + static_cast<std::ptrdiff_t>(i), 1 + lines);
      endInsertRows();
      continue;
    }
    RawDetailHexSection& kept = sections_[i];
    const bool headingChanged = kept.heading != next[i].heading;
    // The first byte that differs: past the old bytes when the direction only grew.
    const auto [oldAt, newAt] = std::ranges::mismatch(kept.bytes, next[i].bytes);
    const auto firstChanged = static_cast<int>((oldAt - kept.bytes.begin()) / 16);
    const int oldLines = shown_[i] - 1;
    kept = std::move(next[i]);
    if (lines < oldLines) {
      beginRemoveRows({}, start + 1 + lines, start + oldLines);
      shown_[i] = 1 + lines;
      endRemoveRows();
    }
    if (headingChanged) Q_EMIT dataChanged(index(start), index(start));
    const int common = std::min(lines, oldLines);
    if (firstChanged < common) Q_EMIT dataChanged(index(start + 1 + firstChanged), index(start + common));
    if (lines > oldLines) {
      beginInsertRows({}, start + 1 + oldLines, start + lines);
      shown_[i] = 1 + lines;
      endInsertRows();
    }
  }
}

}  // namespace corvane
