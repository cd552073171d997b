#include "corvane/app/inspector/streams/StreamsTabViewModel.hpp"

#include "corvane/app/inspector/data/InspectorFormat.hpp"

namespace corvane {

namespace {

QString qt(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

QVariant StreamSessionsModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
  const InspectorSession& session = rows()[static_cast<std::size_t>(index.row())];
  switch (role) {
    case IdRole: return qt(session.id.text());
    case KindRole: return qt(streamKindChipText(session.proto));
    case AppRole: return qt(InspectorFormat::appName(session.app));
    case OpenRole: return session.phase == SessionPhase::open;
    case StartedRole: return qt(InspectorFormat::clockTime(session.started));
    case AddressRole: return qt(streamAddressLine(session));
    case SummaryRole: return qt(streamRowSummary(session));
    default: return {};
  }
}

QHash<int, QByteArray> StreamSessionsModel::roleNames() const {
  return {{IdRole, "id"},           {KindRole, "kind"},       {AppRole, "app"},        {OpenRole, "open"},
          {StartedRole, "started"}, {AddressRole, "address"}, {SummaryRole, "summary"}};
}

StreamsTabViewModel::StreamsTabViewModel(StreamsTabParts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)), store_(parts_.store) {
  if (store_) {
    connect(store_, &InspectorStore::rowsChanged, this, &StreamsTabViewModel::refresh);
    connect(store_, &InspectorStore::detailChanged, this, &StreamsTabViewModel::refresh);
  }
  if (parts_.watchCapturing) parts_.watchCapturing(this, [this] { refresh(); });
  refresh();
}

QString StreamsTabViewModel::listEmptyTitle() const {
  return capturing_ ? QStringLiteral("No streams yet") : QStringLiteral("Nothing captured");
}

QString StreamsTabViewModel::listEmptyText() const {
  return capturing_ ? QStringLiteral(
                          "Responses with text/event-stream and WebSocket upgrades from the watched apps show here.")
                    : QStringLiteral("Open Set Up in the Requests view, pick the apps to watch and start capturing.");
}

QString StreamsTabViewModel::selection() const { return selection_ ? qt(selection_->text()) : QString(); }

void StreamsTabViewModel::select(const QString& id) {
  std::optional<Uuid> next;
  if (!id.isEmpty()) next = Uuid::parse(id.toStdString());
  if (next == selection_) return;
  selection_ = next;
  lastLive_.reset();
  refresh();
  Q_EMIT changed();
}

Date StreamsTabViewModel::now() const { return parts_.now ? parts_.now() : Date::now(); }

void StreamsTabViewModel::refresh() {
  const bool wasEmpty = listEmpty();
  const bool wasCapturing = capturing_;
  const std::optional<Header> oldHeader = header_;
  capturing_ = parts_.capturing ? parts_.capturing() : false;

  std::vector<InspectorSession> listed;
  if (store_) {
    for (const InspectorSession* session : listedStreams(store_->rows())) listed.push_back(*session);
  }
  streams_.replaceRows(std::move(listed));

  std::optional<InspectorSession> live;
  if (store_ && selection_) live = store_->session(*selection_);
  if (live) {
    header_ = Header{qt(streamKindChipText(live->proto)),      qt(streamHeaderTitle(*live)),
                     qt(InspectorFormat::statusText(*live)),   InspectorFormat::statusTone(*live),
                     qt(streamHeaderStatusLine(*live, now())), qt(live->failure.value_or(std::string()))};
    const auto& detailed = store_->detailed();
    const auto full = detailed.find(live->id);
    const bool loading = store_->loadingDetail() == live->id;
    frameList_.show(full != detailed.end() ? full->second : *live, loading);
    if (live != lastLive_) {
      lastLive_ = live;
      // Asked once this update is over: the store's answer may signal at once.
      const Uuid id = live->id;
      QMetaObject::invokeMethod(
          this,
          [this, id] {
            if (store_ && selection_ == id) store_->loadDetail(id);
          },
          Qt::QueuedConnection);
    }
  } else {
    header_.reset();
    frameList_.clear();
  }
  if (wasEmpty != listEmpty() || wasCapturing != capturing_ || oldHeader != header_) Q_EMIT changed();
}

}  // namespace corvane
