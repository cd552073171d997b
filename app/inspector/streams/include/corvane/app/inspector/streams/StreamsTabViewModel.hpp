#pragma once
// The Streams tab: the decrypted WebSocket and server-sent-event sessions of the Inspector store,
// newest first, as an item model keyed by the session's sequence, the selected stream's header,
// and its frame list. It keeps nothing but the selection: every update of the store's table or
// detail cache recomputes the list and the header, and each change of the selected stream's table
// copy asks the store, once the update is over, for a current full copy, so the frame list follows
// a growing stream. Main thread.

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "corvane/app/inspector/data/InspectorStore.hpp"
#include "corvane/app/inspector/streams/StreamFrameListViewModel.hpp"
#include "corvane/app/kit/KeyedListModel.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {

// What the tab takes from the application.
struct StreamsTabParts {
  // The Inspector store (AppCentres::inspectorStore()); it outlives the tab.
  InspectorStore* store = nullptr;
  // Whether the Inspector captures (the filter's Inspector is on); read at each update.
  std::function<bool()> capturing;
  // The wall clock, for how long an open stream has run; Date::now() without one.
  std::function<Date()> now;
  // Calls `changed` (in `context`'s lifetime) whenever `capturing` may answer otherwise, so the
  // empty list's words follow a capture started or stopped while no stream changes.
  std::function<void(QObject* context, std::function<void()> changed)> watchCapturing;
};

class StreamSessionsModel : public KeyedRowList<InspectorSession, std::uint64_t> {
  Q_OBJECT
 public:
  enum Role { IdRole = Qt::UserRole + 1, KindRole, AppRole, OpenRole, StartedRole, AddressRole, SummaryRole };
  using KeyedRowList::KeyedRowList;

  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 protected:
  Key keyOf(const InspectorSession& row) const override { return static_cast<Key>(row.sequence); }
  bool sameContent(const InspectorSession& a, const InspectorSession& b) const override { return a == b; }
};

class StreamsTabViewModel : public QObject {
  Q_OBJECT
  // Roles id, kind, app, open, started, address, summary.
  Q_PROPERTY(QObject* streams READ streams CONSTANT)
  Q_PROPERTY(bool listEmpty READ listEmpty NOTIFY changed)
  Q_PROPERTY(QString listEmptyTitle READ listEmptyTitle NOTIFY changed)
  Q_PROPERTY(QString listEmptyText READ listEmptyText NOTIFY changed)
  Q_PROPERTY(QString selection READ selection WRITE select NOTIFY changed)
  // A stream is selected and the store holds it; otherwise the placeholder shows.
  Q_PROPERTY(bool hasStream READ hasStream NOTIFY changed)
  Q_PROPERTY(QString placeholderTitle READ placeholderTitle CONSTANT)
  Q_PROPERTY(QString placeholderText READ placeholderText CONSTANT)
  Q_PROPERTY(QString kindText READ kindText NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
  // The kit Tone of InspectorFormat::statusTone.
  Q_PROPERTY(corvane::tones::Tone statusTone READ statusTone NOTIFY changed)
  Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
  Q_PROPERTY(QString failure READ failure NOTIFY changed)
  Q_PROPERTY(QObject* frameList READ frameList CONSTANT)

 public:
  explicit StreamsTabViewModel(StreamsTabParts parts, QObject* parent = nullptr);

  StreamSessionsModel* streams() { return &streams_; }
  bool listEmpty() const { return streams_.rowCount() == 0; }
  QString listEmptyTitle() const;
  QString listEmptyText() const;
  QString selection() const;
  // Selects the stream of that id (empty: none); the frame list starts afresh for another one.
  void select(const QString& id);
  bool hasStream() const { return header_.has_value(); }
  QString placeholderTitle() const { return QStringLiteral("Select a stream"); }
  QString placeholderText() const { return QStringLiteral("Events and frames show here as they arrive."); }
  QString kindText() const { return header_ ? header_->kind : QString(); }
  QString title() const { return header_ ? header_->title : QString(); }
  QString statusText() const { return header_ ? header_->status : QString(); }
  Tone statusTone() const { return header_ ? header_->tone : Tone::Secondary; }
  QString statusLine() const { return header_ ? header_->line : QString(); }
  QString failure() const { return header_ ? header_->failure : QString(); }
  StreamFrameListViewModel* frameList() { return &frameList_; }

  // Recomputes everything from the store; the store's signals call it, and so may the host when
  // the Inspector's capture state changes.
  Q_INVOKABLE void refresh();

 Q_SIGNALS:
  void changed();

 private:
  struct Header {
    QString kind;
    QString title;
    QString status;
    Tone tone = Tone::Secondary;
    QString line;
    QString failure;
    bool operator==(const Header&) const = default;
  };

  Date now() const;

  StreamsTabParts parts_;
  QPointer<InspectorStore> store_;
  std::optional<Uuid> selection_;
  std::optional<Header> header_;
  bool capturing_ = false;
  // The selected stream's table copy at the last update: a change asks for its detail again.
  std::optional<InspectorSession> lastLive_;
  StreamSessionsModel streams_;
  StreamFrameListViewModel frameList_;
};

}  // namespace corvane
