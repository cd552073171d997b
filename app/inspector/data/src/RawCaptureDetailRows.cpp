#include "corvane/app/inspector/data/RawCaptureDetailRows.hpp"

#include <algorithm>

#include "corvane/app/inspector/data/RawCaptureDetail.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {
namespace {

QString qt(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

bool sent(FrameDirection direction) { return direction == FrameDirection::sent; }

QVariant directionRole(FrameDirection direction, int which) {
  switch (which) {
    case 0: return sent(direction) ? QStringLiteral("out") : QStringLiteral("in");
    case 1: return sent(direction) ? QStringLiteral("arrow.up") : QStringLiteral("arrow.down");
    case 2: return sent(direction) ? QStringLiteral("Sent") : QStringLiteral("Received");
    default: return QVariant::fromValue(sent(direction) ? Tone::Amber : Tone::Accent);
  }
}

Tone toneOf(WireMessage::Tone tone) {
  switch (tone) {
    case WireMessage::Tone::command:
    case WireMessage::Tone::reply: return Tone::Primary;
    case WireMessage::Tone::error: return Tone::Red;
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
    case TimeRole: return qt(rawDetailClock(started_, row.offset));
    case DirectionTextRole: return directionRole(row.direction, 0);
    case DirectionSymbolRole: return directionRole(row.direction, 1);
    case DirectionLabelRole: return directionRole(row.direction, 2);
    case DirectionToneRole: return directionRole(row.direction, 3);
    case TextRole: return qt(row.text);
    case ToneRole: return QVariant::fromValue(toneOf(row.tone));
    case DimRole: return row.tone == WireMessage::Tone::reply;
    case SizeRole: return qt(rawDetailSizeText(row.size));
    case NoteRole: return row.tone == WireMessage::Tone::info;
    default: return {};
  }
}

QHash<int, QByteArray> RawCaptureMessagesModel::roleNames() const {
  return {{KeyRole, "key"},
          {TimeRole, "time"},
          {DirectionTextRole, "directionText"},
          {DirectionSymbolRole, "directionSymbol"},
          {DirectionLabelRole, "directionLabel"},
          {DirectionToneRole, "directionTone"},
          {TextRole, "text"},
          {ToneRole, "tone"},
          {DimRole, "dim"},
          {SizeRole, "size"},
          {NoteRole, "note"}};
}

// --- Hex

std::span<const StreamFrame> RawCaptureHexModel::frames() const {
  return session_ ? rawDetailFrames(*session_) : std::span<const StreamFrame>();
}

RawCaptureHexModel::Key RawCaptureHexModel::keyOf(const InspectorRawPorts::HexRow& row) const {
  return (static_cast<Key>(static_cast<std::uint32_t>(row.frame)) << 32) |
         (row.lineStart ? static_cast<Key>(static_cast<std::uint32_t>(*row.lineStart)) + 1 : 0);
}

bool RawCaptureHexModel::sameContent(const InspectorRawPorts::HexRow& a, const InspectorRawPorts::HexRow& b) const {
  if (!(a == b) || !previous_ || !session_) return false;
  const std::span<const StreamFrame> before = rawDetailFrames(*previous_);
  const std::span<const StreamFrame> after = frames();
  const auto at = static_cast<std::size_t>(a.frame);
  if (at >= before.size() || at >= after.size()) return false;
  const StreamFrame& x = before[at];
  const StreamFrame& y = after[at];
  if (!a.lineStart) {
    return x.direction == y.direction && x.offset == y.offset && x.size == y.size &&
           x.payload.size() == y.payload.size();
  }
  // The line's own bytes, compared without formatting them: an update of the shown capture looks
  // at every line.
  const auto line = [&](const StreamFrame& frame) {
    const auto start = std::min<std::size_t>(static_cast<std::size_t>(*a.lineStart), frame.payload.size());
    return std::span<const std::uint8_t>(frame.payload)
        .subspan(start, std::min<std::size_t>(16, frame.payload.size() - start));
  };
  return x.direction == y.direction && std::ranges::equal(line(x), line(y));
}

QVariant RawCaptureHexModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
  const InspectorRawPorts::HexRow& row = rows()[static_cast<std::size_t>(index.row())];
  const std::span<const StreamFrame> chunks = frames();
  // A row naming no chunk of the capture shows nothing.
  const bool valid = row.frame >= 0 && static_cast<std::size_t>(row.frame) < chunks.size();
  const bool header = !row.lineStart;
  switch (role) {
    case KeyRole: return QVariant::fromValue<quint64>(keyOf(row));
    case HeaderRole: return header;
    case FirstRole: return row.id == 0;
    case TargetedRole: return target_ == row.id;
    default: break;
  }
  if (!valid) {
    if (role == DirectionToneRole) return QVariant::fromValue(Tone::Secondary);
    if (role == DimRole) return false;
    return role == TextRole || role == TimeRole || role == DirectionTextRole || role == DirectionSymbolRole ||
                   role == DirectionLabelRole
               ? QVariant(QString())
               : QVariant();
  }
  const StreamFrame& frame = chunks[static_cast<std::size_t>(row.frame)];
  switch (role) {
    case DirectionTextRole: return directionRole(frame.direction, 0);
    case DirectionSymbolRole: return directionRole(frame.direction, 1);
    case DirectionLabelRole: return directionRole(frame.direction, 2);
    case DirectionToneRole: return directionRole(frame.direction, 3);
    case TimeRole: return header ? qt(rawDetailClock(session_->started, frame.offset)) : QString();
    case TextRole: return qt(header ? rawDetailChunkText(frame) : rawDetailHexLineText(frame, row));
    case DimRole: return frame.direction == FrameDirection::received;
    default: return {};
  }
}

QHash<int, QByteArray> RawCaptureHexModel::roleNames() const {
  return {{KeyRole, "key"},
          {HeaderRole, "header"},
          {FirstRole, "first"},
          {DirectionTextRole, "directionText"},
          {DirectionSymbolRole, "directionSymbol"},
          {DirectionLabelRole, "directionLabel"},
          {DirectionToneRole, "directionTone"},
          {TimeRole, "time"},
          {TextRole, "text"},
          {DimRole, "dim"},
          {TargetedRole, "targeted"}};
}

void RawCaptureHexModel::replace(std::vector<InspectorRawPorts::HexRow> next,
                                 std::shared_ptr<const InspectorSession> session, bool sameSession) {
  previous_ = std::move(session_);
  session_ = std::move(session);
  if (sameSession) {
    replaceRows(std::move(next));
  } else {
    target_.reset();
    resetRows(std::move(next));
  }
  previous_.reset();
}

int RawCaptureHexModel::indexOfId(int id) const {
  const std::vector<InspectorRawPorts::HexRow>& list = rows();
  // Rows sit at their ids unless a repeated key was dropped.
  if (id >= 0 && static_cast<std::size_t>(id) < list.size() && list[static_cast<std::size_t>(id)].id == id) return id;
  const auto found = std::ranges::find(list, id, &InspectorRawPorts::HexRow::id);
  return found == list.end() ? -1 : static_cast<int>(found - list.begin());
}

void RawCaptureHexModel::setTarget(std::optional<int> id) {
  if (id == target_) return;
  const int before = target_ ? indexOfId(*target_) : -1;
  target_ = id;
  const int after = id ? indexOfId(*id) : -1;
  for (const int row : {before, after}) {
    if (row >= 0) Q_EMIT dataChanged(index(row), index(row), {TargetedRole});
  }
}

int RawCaptureHexModel::targetIndex() const { return target_ ? indexOfId(*target_) : -1; }

}  // namespace corvane
