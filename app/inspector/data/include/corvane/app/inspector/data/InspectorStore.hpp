#pragma once
// The application's table of the sessions the Inspector records in the filter: while a view
// watches, it pulls the filter's session log by cursor (200 sessions without bodies at a time, at
// once again while a page comes back full, else after 0.6 s), keeps the newest copy of each
// session and publishes the table oldest first, at most once a frame. It pauses and clears the
// table, fetches single sessions whole for the detail (eight kept), and reports, creates and
// trusts the Inspector's root authority.
//
// Threads: everything here runs on the main thread. Batches are decoded by the feed off it; the
// trust step, which waits on the administrator's password, runs on `background` and comes back
// through `mainThread`.

#include <QObject>
#include <QString>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "corvane/app/inspector/data/CATrustInstaller.hpp"
#include "corvane/app/inspector/data/InspectorSearchIndex.hpp"
#include "corvane/app/inspector/data/InspectorSessionFeed.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/inspector/CAStatus.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"

namespace corvane {

class InspectorStore final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool paused READ isPaused WRITE setPaused NOTIFY pausedChanged)
  Q_PROPERTY(bool reachable READ isReachable NOTIFY reachableChanged)
  Q_PROPERTY(bool missedSome READ missedSome NOTIFY missedSomeChanged)
  Q_PROPERTY(int pendingWhilePaused READ pendingWhilePaused NOTIFY pendingWhilePausedChanged)
  Q_PROPERTY(bool caBusy READ caBusy NOTIFY caChanged)
  Q_PROPERTY(QString caError READ caErrorText NOTIFY caChanged)

 public:
  static constexpr std::int64_t pageLimit = 200;
  static constexpr std::int64_t detailLimit = 4;
  static constexpr int maxDetailPages = 40;
  static constexpr std::size_t maxDetailed = 8;
  static constexpr std::chrono::milliseconds pollInterval{600};
  // One publication of the table a frame at most, however many pages arrive in it.
  static constexpr std::chrono::milliseconds frameInterval{16};

  // Runs work off the main thread.
  using Background = std::function<void(std::function<void()>)>;

  struct Options {
    // The filter's log; without one the store never fetches and stays unreachable while viewed.
    InspectorSessionFeedPtr feed;
    // The main thread's scheduler: polling pauses, frames and the end of the trust step.
    SchedulerPtr mainThread;
    // Trust of the root in this computer's stores; without one nothing counts as trusted.
    std::shared_ptr<const CATrustInstaller> trust;
    // The application's thread pool when empty.
    Background background;
    // The table's cap; a benchmark lifts it.
    std::size_t maxEntries = 5000;
    // Monotonic time, to shorten the pause while sessions arrive faster than pages of 100 every
    // 0.6 s; without it the pause is always 0.6 s.
    ClockPtr clock;
  };

  // What changed in the table since the last publication: the ids of sessions added or updated,
  // or `whole` when the table was rebuilt from scratch (clear, reset, resume).
  struct RowsChange {
    bool whole = false;
    std::vector<Uuid> changed;
  };

  explicit InspectorStore(Options options, QObject* parent = nullptr);
  ~InspectorStore() override;

  // Viewers: the first starts polling from the log's start (and asks for the authority's status),
  // the last stops it.
  Q_INVOKABLE void startViewing();
  Q_INVOKABLE void stopViewing();
  // Drops every known session for good: updates of them are ignored until the next first viewer.
  Q_INVOKABLE void clear();

  bool isPaused() const { return paused_; }
  // Writing false rebuilds the table from everything merged meanwhile; true freezes it.
  void setPaused(bool paused);
  bool isReachable() const { return reachable_; }
  // What trusts the root in this computer's stores (demo mode's touches nothing); none without.
  const std::shared_ptr<const CATrustInstaller>& trust() const { return options_.trust; }
  bool missedSome() const { return missedSome_; }
  int pendingWhilePaused() const { return pendingWhilePaused_; }

  // The table, oldest first; frozen while paused.
  const std::vector<InspectorSession>& rows() const;
  // The row of a session id, none when the table has none.
  std::optional<std::size_t> rowIndex(const Uuid& id) const;
  // What the search and the scope read of the table: one slot per row of rows(), same order.
  const InspectorSearchIndex& searchIndex() const;
  // The change the last rowsChanged() published.
  const RowsChange& lastChange() const { return published_; }
  int viewers() const { return viewers_; }

  // Detail: the table copy of a session (never the full one), the full copies, the id under way.
  std::optional<InspectorSession> session(const Uuid& id) const;
  const std::unordered_map<Uuid, InspectorSession>& detailed() const { return detailed_; }
  const std::optional<Uuid>& loadingDetail() const { return loadingDetail_; }
  // Makes sure a current full copy of the session arrives; the detail calls it at every change of
  // the table copy.
  void loadDetail(const Uuid& id);

  // The root authority.
  const std::optional<CAStatus>& ca() const { return ca_; }
  bool caBusy() const { return caBusy_; }
  const std::optional<std::string>& caError() const { return caError_; }
  QString caErrorText() const { return caError_ ? QString::fromStdString(*caError_) : QString(); }
  // The set-up sheet writes its export's failure here.
  void setCAError(std::optional<std::string> error);
  Q_INVOKABLE void refreshCA();
  // Has the filter create the authority unless a usable one exists, then makes this computer
  // trust it.
  Q_INVOKABLE void createCA();
  // Which of this computer's stores hold the current root and which do not, with why, as last
  // read (off the main thread); none until read, or once the root it was read for is replaced.
  const std::optional<CATrustInstaller::Report>& trustReport() const { return trustReport_; }
  // Reads the stores again for the current root; caChanged() tells when the report moved.
  void refreshTrustReport();

  // The session as a fetch without bodies delivers it: body data, stream frames and raw frames
  // left out, all else kept.
  static InspectorSession tableForm(const InspectorSession& session);
  static bool isUsable(const CAStatus& status);

 Q_SIGNALS:
  void rowsChanged();
  void pausedChanged();
  void reachableChanged();
  void missedSomeChanged();
  void pendingWhilePausedChanged();
  void caChanged();
  void detailChanged();

 private:
  struct Entry {
    InspectorSession session;
    // The cursor the fetch that delivered this copy asked after: its detail search starts there.
    std::int64_t after = 0;
  };

  void poll(std::uint64_t generation);
  std::chrono::nanoseconds pauseAfterPage() const;
  void pullOnce(std::function<void(bool more)> next);
  void apply(InspectorSessionBatch batch, std::int64_t asked);
  void rebuildRows();
  void reset();
  void markRows(bool whole, const std::vector<Uuid>& changed);
  void publishRows();
  void setReachable(bool reachable);
  void setMissedSome(bool missed);
  void setPending(int pending);
  void dropOverCap();
  void fetchDetail(Uuid id, std::int64_t after, int attempt);
  void storeDetail(InspectorSession full);
  void reloadIfStreamMoved(const InspectorSession& full);
  void dropStaleDetail(const InspectorSession& merged);
  void trustStep(CAStatus status);
  void endTrust(CAStatus status, std::optional<std::string> message, std::optional<CATrustInstaller::Report> report);
  bool isTrustedLocally(const CAStatus& status) const;
  CAStatus withLocalTrust(CAStatus status) const;
  void setCA(std::optional<CAStatus> ca);

  Options options_;
  bool paused_ = false;
  bool reachable_ = true;
  bool missedSome_ = false;
  int pendingWhilePaused_ = 0;
  std::optional<CAStatus> ca_;
  bool caBusy_ = false;
  std::optional<std::string> caError_;
  std::optional<CATrustInstaller::Report> trustReport_;
  // The root trustReport_ was read for.
  std::vector<std::uint8_t> trustReportRoot_;
  std::unordered_map<Uuid, InspectorSession> detailed_;
  std::optional<Uuid> loadingDetail_;

  std::unordered_map<Uuid, Entry> entries_;
  // The entries' ids by sequence, for the order of the table, the cap and the pending count.
  std::map<std::int64_t, Uuid> bySequence_;
  std::int64_t cursor_ = 0;
  std::int64_t clearedThrough_ = 0;
  int viewers_ = 0;
  // Bumped whenever polling stops, so a loop of an earlier viewing ends at its next turn.
  std::uint64_t pollGeneration_ = 0;
  std::optional<Scheduler::TimerId> pollTimer_;
  // When the last table fetch left and how many sessions its page held, for the next pause.
  std::optional<std::chrono::nanoseconds> fetchStarted_;
  std::chrono::nanoseconds lastSpan_{0};
  std::size_t lastPageSize_ = 0;
  std::deque<Uuid> detailOrder_;

  // The table is rebuilt lazily, when it is read or published, so many pages in one frame cost
  // one rebuild.
  mutable std::vector<InspectorSession> rows_;
  // Each row's position counted from the first row ever laid out; rowsBase_ rows have left the
  // front since, so dropping the oldest rows does not renumber the rest.
  mutable std::unordered_map<Uuid, std::size_t> rowIndex_;
  mutable std::size_t rowsBase_ = 0;
  mutable bool rowsStale_ = false;
  // Whether the table must be laid out whole, else only these ids changed since it was.
  mutable bool rowsWhole_ = false;
  mutable std::vector<Uuid> staleIds_;
  // Follows rows_ slot for slot.
  mutable InspectorSearchIndex index_;
  void layOutWhole() const;
  RowsChange pending_;
  RowsChange published_;
  std::optional<Scheduler::TimerId> frameTimer_;
};

}  // namespace corvane
