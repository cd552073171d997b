#include "corvane/app/inspector/streams/StreamFrameListViewModel.hpp"

#include <algorithm>

#include "corvane/shared/inspector/SessionText.hpp"

namespace corvane {

namespace {

QString qt(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

QVariant StreamFramesModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
  const StreamFrameListRow& row = rows()[static_cast<std::size_t>(index.row())];
  const StreamFrame& frame = row.frame;
  switch (role) {
    case FrameIndexRole: return QVariant::fromValue<qint64>(frame.index);
    case SentRole: return frame.direction == FrameDirection::sent;
    case DirectionSymbolRole:
      return frame.direction == FrameDirection::sent ? QStringLiteral("arrow.up.right")
                                                     : QStringLiteral("arrow.down.left");
    case OffsetRole: return qt(frameOffsetText(frame.offset));
    case SummaryRole: return qt(frameSummaryText(frame));
    case ControlRole: return frame.kind.kind == FrameKind::Case::webSocketControl;
    case PreviewRole: return qt(framePreviewText(frame));
    case SizeRole: return qt(inspectorByteText(frame.size));
    case ExpandedRole: return row.expanded;
    case DirectionToneRole:
      return QVariant::fromValue(frame.direction == FrameDirection::sent ? Tone::Amber : Tone::Accent);
    case SummaryToneRole:
      return QVariant::fromValue(frame.kind.kind == FrameKind::Case::webSocketControl ? Tone::Secondary : Tone::Accent);
    default: break;
  }
  if (!row.expanded) {
    if (role == PayloadSecondaryRole || role == PayloadJsonRole) return false;
    if (role == PayloadToneRole) return QVariant::fromValue(Tone::Primary);
    if (role == FactsRole || role == PayloadRole) return QString();
    return {};
  }
  const StreamFrameDetailText detail = streamFrameDetail(frame);
  switch (role) {
    case FactsRole: return qt(detail.facts);
    case PayloadRole: return qt(detail.payload);
    case PayloadSecondaryRole: return detail.payloadSecondary;
    case PayloadJsonRole: return detail.payloadJson;
    case PayloadToneRole: return QVariant::fromValue(detail.payloadSecondary ? Tone::Secondary : Tone::Primary);
    default: return {};
  }
}

QHash<int, QByteArray> StreamFramesModel::roleNames() const {
  return {{FrameIndexRole, "frameIndex"},
          {SentRole, "sent"},
          {DirectionSymbolRole, "directionSymbol"},
          {OffsetRole, "offset"},
          {SummaryRole, "summary"},
          {ControlRole, "control"},
          {PreviewRole, "preview"},
          {SizeRole, "size"},
          {ExpandedRole, "expanded"},
          {FactsRole, "facts"},
          {PayloadRole, "payload"},
          {PayloadSecondaryRole, "payloadSecondary"},
          {PayloadJsonRole, "payloadJson"},
          {DirectionToneRole, "directionTone"},
          {SummaryToneRole, "summaryTone"},
          {PayloadToneRole, "payloadTone"}};
}

StreamFrameListViewModel::StreamFrameListViewModel(QObject* parent) : QObject(parent) { rebuild(false); }

void StreamFrameListViewModel::show(InspectorSession session, bool loading) {
  const bool same = session_ && session_->id == session.id;
  if (!same) {
    direction_ = StreamDirectionFilter::all;
    filter_.clear();
    follow_ = true;
    expanded_.clear();
  }
  session_ = std::move(session);
  loading_ = loading;
  rebuild(same);
}

void StreamFrameListViewModel::clear() {
  session_.reset();
  loading_ = false;
  direction_ = StreamDirectionFilter::all;
  filter_.clear();
  follow_ = true;
  expanded_.clear();
  rebuild(false);
}

bool StreamFrameListViewModel::webSocket() const { return session_ && session_->proto == SessionProtocol::webSocket; }

QStringList StreamFrameListViewModel::directionTitles() const {
  QStringList titles;
  for (const auto direction :
       {StreamDirectionFilter::all, StreamDirectionFilter::sent, StreamDirectionFilter::received}) {
    const std::string_view title = text(direction);
    titles.append(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
  }
  return titles;
}

void StreamFrameListViewModel::setDirection(int direction) {
  if (direction < 0 || direction > 2 || direction == static_cast<int>(direction_)) return;
  direction_ = static_cast<StreamDirectionFilter>(direction);
  rebuild(true);
}

void StreamFrameListViewModel::setFilter(const QString& filter) {
  if (filter == filter_) return;
  filter_ = filter;
  rebuild(true);
}

QString StreamFrameListViewModel::filterPlaceholder() const {
  return qt(streamFilterPlaceholder(session_ ? session_->proto : SessionProtocol::serverSentEvents));
}

void StreamFrameListViewModel::setFollow(bool follow) {
  if (follow == follow_) return;
  // Turning it on does not scroll by itself: the next new frame does.
  follow_ = follow;
  Q_EMIT changed();
}

QString StreamFrameListViewModel::note() const {
  if (!session_) return {};
  return qt(streamFrameListNote(*session_).value_or(std::string()));
}

void StreamFrameListViewModel::toggle(int row) {
  const auto& shown = frames_.rows();
  if (row < 0 || static_cast<std::size_t>(row) >= shown.size()) return;
  const Uuid id = shown[static_cast<std::size_t>(row)].frame.id;
  if (!expanded_.erase(id)) expanded_.insert(id);
  rebuild(true);
}

void StreamFrameListViewModel::rebuild(bool sameSession) {
  std::vector<StreamFrameListRow> next;
  std::size_t visible = 0;
  if (session_) {
    const std::string filter = filter_.toStdString();
    const bool webSocket = session_->proto == SessionProtocol::webSocket;
    for (const StreamFrame* frame : visibleStreamFrames(*session_, direction_, filter)) {
      next.push_back({*frame, expanded_.contains(frame->id), webSocket});
    }
    visible = next.size();
    state_ = streamFrameListState(*session_, loading_, visible);
  } else {
    state_ = {StreamListContent::message, {}};
  }
  // Every frame of the stream counts, shown or filtered out, so the column keeps its width.
  int columns = summaryColumnsRange.first;
  if (session_ && session_->frames) {
    for (const StreamFrame& frame : *session_->frames) {
      columns = std::max(columns, static_cast<int>(qt(frameSummaryText(frame)).size()));
    }
  }
  summaryColumns_ = std::min(columns, summaryColumnsRange.second);
  const qint64 newest = next.empty() ? -1 : next.back().frame.index;
  sameSession ? frames_.replaceRows(std::move(next)) : frames_.resetRows(std::move(next));
  Q_EMIT changed();
  if (newest != newest_) {
    newest_ = newest;
    Q_EMIT newestFrameChanged();
  }
}

}  // namespace corvane
