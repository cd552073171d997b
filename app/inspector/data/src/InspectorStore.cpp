#include "corvane/app/inspector/data/InspectorStore.hpp"

#include <QPointer>
#include <QThreadPool>
#include <algorithm>
#include <exception>
#include <utility>

namespace corvane {

namespace {

bool isStream(const InspectorSession& session) {
  return session.proto == SessionProtocol::webSocket || session.proto == SessionProtocol::serverSentEvents;
}

}  // namespace

InspectorStore::InspectorStore(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {
  if (!options_.background) {
    options_.background = [](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); };
  }
}

InspectorStore::~InspectorStore() {
  if (!options_.mainThread) return;
  if (pollTimer_) options_.mainThread->cancel(*pollTimer_);
  if (frameTimer_) options_.mainThread->cancel(*frameTimer_);
}

InspectorSession InspectorStore::tableForm(const InspectorSession& session) {
  InspectorSession copy = session;
  if (copy.request) copy.request->body.data.clear();
  if (copy.response) copy.response->body.data.clear();
  copy.frames.reset();
  if (copy.raw) copy.raw->frames.clear();
  return copy;
}

bool InspectorStore::isUsable(const CAStatus& status) {
  return status.state == CAStatus::State::ready || status.state == CAStatus::State::renewSoon;
}

// Viewers and polling.

void InspectorStore::startViewing() {
  if (viewers_++ > 0) return;
  reset();
  refreshCA();
  poll(pollGeneration_);
}

void InspectorStore::stopViewing() {
  if (viewers_ > 1) {
    --viewers_;
    return;
  }
  viewers_ = 0;
  ++pollGeneration_;
  if (pollTimer_ && options_.mainThread) options_.mainThread->cancel(*pollTimer_);
  pollTimer_.reset();
}

void InspectorStore::poll(std::uint64_t generation) {
  if (generation != pollGeneration_ || viewers_ == 0) return;
  QPointer<InspectorStore> self(this);
  pullOnce([self, generation](bool more) {
    if (!self || generation != self->pollGeneration_ || self->viewers_ == 0) return;
    if (more || !self->options_.mainThread) {
      // Without a scheduler there is no pause to wait for; the next turn waits for its reply.
      if (more && self->options_.mainThread) {
        self->options_.mainThread->post([self, generation] {
          if (self) self->poll(generation);
        });
      }
      return;
    }
    self->pollTimer_ = self->options_.mainThread->scheduleAfter(self->pauseAfterPage(), [self, generation] {
      if (!self) return;
      self->pollTimer_.reset();
      self->poll(generation);
    });
  });
}

std::chrono::nanoseconds InspectorStore::pauseAfterPage() const {
  // The log keeps a bounded number of sessions: at a fast pace a full 0.6 s would let it drop
  // some before they are read, so the pause is cut to what fills about half a page.
  if (lastPageSize_ == 0) return pollInterval;
  // Sessions but no pace known yet (the first page of a viewing): look again soon to learn it.
  if (lastSpan_ <= std::chrono::nanoseconds::zero()) return options_.clock ? frameInterval : pollInterval;
  const auto halfPage = lastSpan_ * (pageLimit / 2) / static_cast<std::int64_t>(lastPageSize_);
  return std::clamp<std::chrono::nanoseconds>(halfPage, frameInterval, pollInterval);
}

void InspectorStore::pullOnce(std::function<void(bool more)> next) {
  lastPageSize_ = 0;
  if (!options_.feed) {
    setReachable(false);
    next(false);
    return;
  }
  if (options_.clock) {
    const auto now = options_.clock->monotonic();
    lastSpan_ = fetchStarted_ ? now - *fetchStarted_ : std::chrono::nanoseconds::zero();
    fetchStarted_ = now;
  }
  const std::int64_t asked = cursor_;
  QPointer<InspectorStore> self(this);
  options_.feed->fetch(asked, pageLimit, false,
                       [self, asked, next = std::move(next)](std::optional<InspectorSessionBatch> batch) {
                         if (!self) return;
                         if (!batch) {
                           self->setReachable(false);
                           next(false);
                           return;
                         }
                         if (!self->reachable_) {
                           // The filter is back, perhaps a new one: start again from its log's start.
                           self->setReachable(true);
                           self->reset();
                           next(true);
                           return;
                         }
                         if (self->cursor_ != asked) {
                           next(false);
                           return;
                         }
                         // A cursor that went back comes from a log made since ours: the filter was
                         // restarted between two fetches. Its sessions are read from the start.
                         if (asked > 0 && batch->cursor < asked && batch->sessions.empty()) {
                           self->reset();
                           next(true);
                           return;
                         }
                         const bool full = static_cast<std::int64_t>(batch->sessions.size()) >= pageLimit;
                         self->lastPageSize_ = batch->sessions.size();
                         self->apply(std::move(*batch), asked);
                         next(full);
                       });
}

void InspectorStore::apply(InspectorSessionBatch batch, std::int64_t asked) {
  // A frozen table is settled before the merge, so nothing merged now reaches it.
  if (paused_) rows();
  cursor_ = batch.cursor;
  if (asked > 0 && batch.missed) setMissedSome(true);
  if (batch.sessions.empty()) return;
  std::vector<Uuid> changed;
  changed.reserve(batch.sessions.size());
  for (InspectorSession& session : batch.sessions) {
    if (session.sequence <= clearedThrough_) continue;
    const Uuid id = session.id;
    auto found = entries_.find(id);
    if (found != entries_.end()) {
      if (found->second.session.sequence != session.sequence) {
        bySequence_.erase(found->second.session.sequence);
        bySequence_[session.sequence] = id;
      }
      found->second = Entry{std::move(session), asked};
    } else {
      bySequence_[session.sequence] = id;
      found = entries_.emplace(id, Entry{std::move(session), asked}).first;
    }
    dropStaleDetail(found->second.session);
    changed.push_back(id);
  }
  dropOverCap();
  if (paused_) {
    const std::vector<InspectorSession>& shown = rows();
    const std::int64_t last = shown.empty() ? 0 : shown.back().sequence;
    setPending(static_cast<int>(std::distance(bySequence_.upper_bound(last), bySequence_.end())));
    return;
  }
  setPending(0);
  rowsStale_ = true;
  if (!rowsWhole_) staleIds_.insert(staleIds_.end(), changed.begin(), changed.end());
  markRows(false, changed);
}

void InspectorStore::dropOverCap() {
  while (entries_.size() > options_.maxEntries && !bySequence_.empty()) {
    const auto oldest = bySequence_.begin();
    entries_.erase(oldest->second);
    bySequence_.erase(oldest);
  }
}

void InspectorStore::rebuildRows() {
  setPending(0);
  rowsStale_ = true;
  rowsWhole_ = true;
  staleIds_.clear();
  markRows(true, {});
}

void InspectorStore::layOutWhole() const {
  rows_.clear();
  rowIndex_.clear();
  rowsBase_ = 0;
  index_.clearSlots();
  rows_.reserve(bySequence_.size());
  for (auto it = bySequence_.upper_bound(clearedThrough_); it != bySequence_.end(); ++it) {
    rowIndex_[it->second] = rows_.size();
    rows_.push_back(entries_.at(it->second).session);
    index_.append(rows_.back());
  }
  index_.compact();
}

const std::vector<InspectorSession>& InspectorStore::rows() const {
  if (!rowsStale_) return rows_;
  rowsStale_ = false;
  std::vector<Uuid> ids = std::move(staleIds_);
  staleIds_.clear();
  if (rowsWhole_) {
    rowsWhole_ = false;
    layOutWhole();
    return rows_;
  }
  // Only what changed is copied: the cap takes the oldest rows off the front, updates replace
  // their row, and new sessions, the newest, go after the last row.
  std::size_t gone = 0;
  while (gone < rows_.size() && !entries_.contains(rows_[gone].id)) rowIndex_.erase(rows_[gone++].id);
  rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(gone));
  index_.dropFront(gone);
  rowsBase_ += gone;
  std::vector<const InspectorSession*> added;
  for (const Uuid& id : ids) {
    const auto entry = entries_.find(id);
    if (entry == entries_.end()) continue;
    if (const auto row = rowIndex_.find(id); row != rowIndex_.end()) {
      rows_[row->second - rowsBase_] = entry->second.session;
      index_.replace(row->second - rowsBase_, entry->second.session);
    } else {
      added.push_back(&entry->second.session);
    }
  }
  std::sort(added.begin(), added.end(),
            [](const InspectorSession* a, const InspectorSession* b) { return a->sequence < b->sequence; });
  added.erase(std::unique(added.begin(), added.end()), added.end());
  if (!added.empty() && !rows_.empty() && added.front()->sequence <= rows_.back().sequence) {
    layOutWhole();
    return rows_;
  }
  for (const InspectorSession* session : added) {
    rowIndex_[session->id] = rowsBase_ + rows_.size();
    rows_.push_back(*session);
    index_.append(*session);
  }
  return rows_;
}

const InspectorSearchIndex& InspectorStore::searchIndex() const {
  rows();
  return index_;
}

std::optional<std::size_t> InspectorStore::rowIndex(const Uuid& id) const {
  rows();
  const auto found = rowIndex_.find(id);
  if (found == rowIndex_.end()) return std::nullopt;
  return found->second - rowsBase_;
}

void InspectorStore::markRows(bool whole, const std::vector<Uuid>& changed) {
  if (whole) {
    pending_.whole = true;
    pending_.changed.clear();
  } else if (!pending_.whole) {
    pending_.changed.insert(pending_.changed.end(), changed.begin(), changed.end());
  }
  if (!options_.mainThread) {
    publishRows();
    return;
  }
  if (frameTimer_) return;
  QPointer<InspectorStore> self(this);
  frameTimer_ = options_.mainThread->scheduleAfter(frameInterval, [self] {
    if (!self) return;
    self->frameTimer_.reset();
    self->publishRows();
  });
}

void InspectorStore::publishRows() {
  rows();
  published_ = std::move(pending_);
  pending_ = {};
  // An id updated twice in the frame is published once.
  std::sort(published_.changed.begin(), published_.changed.end());
  published_.changed.erase(std::unique(published_.changed.begin(), published_.changed.end()), published_.changed.end());
  Q_EMIT rowsChanged();
}

void InspectorStore::setPaused(bool paused) {
  const bool was = paused_;
  if (paused) rows();
  paused_ = paused;
  if (!paused) rebuildRows();
  if (was != paused) Q_EMIT pausedChanged();
}

void InspectorStore::clear() {
  if (!bySequence_.empty()) clearedThrough_ = std::max(clearedThrough_, bySequence_.rbegin()->first);
  entries_.clear();
  bySequence_.clear();
  if (!detailed_.empty()) {
    detailed_.clear();
    Q_EMIT detailChanged();
  }
  detailOrder_.clear();
  setMissedSome(false);
  rebuildRows();
}

void InspectorStore::reset() {
  entries_.clear();
  bySequence_.clear();
  cursor_ = 0;
  clearedThrough_ = 0;
  setMissedSome(false);
  if (!detailed_.empty()) {
    detailed_.clear();
    Q_EMIT detailChanged();
  }
  detailOrder_.clear();
  // The table empties even while paused: it shows the new log from its start.
  rebuildRows();
}

void InspectorStore::setReachable(bool reachable) {
  if (reachable_ == reachable) return;
  reachable_ = reachable;
  Q_EMIT reachableChanged();
}

void InspectorStore::setMissedSome(bool missed) {
  if (missedSome_ == missed) return;
  missedSome_ = missed;
  Q_EMIT missedSomeChanged();
}

void InspectorStore::setPending(int pending) {
  if (pendingWhilePaused_ == pending) return;
  pendingWhilePaused_ = pending;
  Q_EMIT pendingWhilePausedChanged();
}

// Detail.

std::optional<InspectorSession> InspectorStore::session(const Uuid& id) const {
  if (const auto found = entries_.find(id); found != entries_.end()) return found->second.session;
  if (const auto row = rowIndex(id)) return rows_[*row];
  return std::nullopt;
}

void InspectorStore::loadDetail(const Uuid& id) {
  const auto found = entries_.find(id);
  if (found == entries_.end() || !options_.feed) return;
  if (const auto copy = detailed_.find(id);
      copy != detailed_.end() && tableForm(copy->second) == found->second.session) {
    return;
  }
  if (loadingDetail_ == id) return;
  loadingDetail_ = id;
  Q_EMIT detailChanged();
  fetchDetail(id, found->second.after, 0);
}

void InspectorStore::fetchDetail(Uuid id, std::int64_t after, int attempt) {
  QPointer<InspectorStore> self(this);
  const auto unmark = [self, id] {
    if (self->loadingDetail_ == id) {
      self->loadingDetail_.reset();
      Q_EMIT self->detailChanged();
    }
  };
  options_.feed->fetch(
      after, detailLimit, true, [self, id, after, attempt, unmark](std::optional<InspectorSessionBatch> batch) {
        if (!self) return;
        if (!batch) {
          unmark();
          return;
        }
        for (InspectorSession& session : batch->sessions) {
          if (session.id != id) continue;
          self->storeDetail(std::move(session));
          unmark();
          self->reloadIfStreamMoved(self->detailed_.at(id));
          return;
        }
        if (attempt < maxDetailPages && after < batch->cursor && !batch->sessions.empty() && self->options_.feed) {
          self->fetchDetail(id, batch->cursor, attempt + 1);
          return;
        }
        unmark();
      });
}

void InspectorStore::storeDetail(InspectorSession full) {
  const Uuid id = full.id;
  detailed_.insert_or_assign(id, std::move(full));
  std::erase(detailOrder_, id);
  detailOrder_.push_back(id);
  while (detailOrder_.size() > maxDetailed) {
    detailed_.erase(detailOrder_.front());
    detailOrder_.pop_front();
  }
  Q_EMIT detailChanged();
}

void InspectorStore::reloadIfStreamMoved(const InspectorSession& full) {
  if (!isStream(full)) return;
  const auto found = entries_.find(full.id);
  if (found == entries_.end()) return;
  const InspectorSession& table = found->second.session;
  if (full.frameCount < table.frameCount || (full.phase == SessionPhase::open && table.phase != SessionPhase::open)) {
    loadDetail(full.id);
  }
}

void InspectorStore::dropStaleDetail(const InspectorSession& merged) {
  const auto copy = detailed_.find(merged.id);
  if (copy == detailed_.end() || isStream(merged)) return;
  if (tableForm(copy->second) != merged) {
    detailed_.erase(copy);
    Q_EMIT detailChanged();
  }
}

// The root authority.

bool InspectorStore::isTrustedLocally(const CAStatus& status) const {
  if (!status.certificate || status.certificate->empty() || !options_.trust) return false;
  return options_.trust->isTrusted(*status.certificate);
}

CAStatus InspectorStore::withLocalTrust(CAStatus status) const {
  status.isTrusted = isTrustedLocally(status);
  return status;
}

void InspectorStore::setCA(std::optional<CAStatus> ca) {
  if (ca_ == ca) return;
  const bool systemMoved = !ca_ || !ca || ca_->isTrusted != ca->isTrusted;
  ca_ = std::move(ca);
  // A report of another root says nothing about this one, nor one read before the system's store moved.
  if (trustReport_ && (systemMoved || !ca_->certificate || *ca_->certificate != trustReportRoot_)) {
    trustReport_.reset();
  }
  Q_EMIT caChanged();
}

void InspectorStore::refreshTrustReport() {
  if (!options_.trust || !options_.mainThread || !ca_ || !ca_->certificate || ca_->certificate->empty()) return;
  QPointer<InspectorStore> self(this);
  options_.background([self, trust = options_.trust, mainThread = options_.mainThread, root = *ca_->certificate] {
    std::optional<CATrustInstaller::Report> report;
    try {
      report = trust->report(root);
    } catch (const std::exception&) {
      report.reset();
    }
    mainThread->post([self, root, report = std::move(report)] {
      if (!self || !report || !self->ca_ || self->ca_->certificate != root) return;
      self->trustReport_ = report;
      self->trustReportRoot_ = root;
      Q_EMIT self->caChanged();
    });
  });
}

void InspectorStore::setCAError(std::optional<std::string> error) {
  if (caError_ == error) return;
  caError_ = std::move(error);
  Q_EMIT caChanged();
}

void InspectorStore::refreshCA() {
  if (!options_.feed) return;
  QPointer<InspectorStore> self(this);
  options_.feed->inspectorCA("status", [self](std::optional<CAStatus> status) {
    if (!self) return;
    self->setCA(status ? std::optional<CAStatus>(self->withLocalTrust(std::move(*status))) : std::nullopt);
  });
}

void InspectorStore::createCA() {
  if (!options_.feed || caBusy_) return;
  caBusy_ = true;
  caError_.reset();
  Q_EMIT caChanged();
  const std::string command = ca_ && isUsable(*ca_) ? "status" : "create";
  QPointer<InspectorStore> self(this);
  options_.feed->inspectorCA(command, [self](std::optional<CAStatus> status) {
    if (!self) return;
    if (status && isUsable(*status) && status->certificate && !status->certificate->empty()) {
      CAStatus usable = self->withLocalTrust(std::move(*status));
      self->setCA(usable);
      self->trustStep(std::move(usable));
      return;
    }
    self->caBusy_ = false;
    self->caError_ = status ? "The certificate could not be created." : "The filter did not answer.";
    self->ca_ = status ? std::optional<CAStatus>(self->withLocalTrust(std::move(*status))) : std::nullopt;
    Q_EMIT self->caChanged();
  });
}

void InspectorStore::trustStep(CAStatus status) {
  if (!options_.trust || !options_.mainThread) {
    endTrust(std::move(status), "The system refused to trust the certificate (no trust store is available).",
             std::nullopt);
    return;
  }
  QPointer<InspectorStore> self(this);
  options_.background([self, trust = options_.trust, mainThread = options_.mainThread, status = std::move(status)] {
    std::optional<std::string> message;
    std::optional<CATrustInstaller::Report> report;
    try {
      auto installed = trust->install(*status.certificate);
      if (!installed) {
        const CATrustInstaller::Failure& failure = installed.error();
        if (failure.kind == CATrustInstaller::Failure::Kind::trust &&
            failure.status == CATrustInstaller::cancelledStatus) {
          message = "Trust was cancelled.";
        } else {
          message = failureSentence(failure, false);
        }
      } else {
        message = missedStoresSentence(*installed, false);
        report = std::move(*installed);
      }
    } catch (const std::exception& error) {
      message = error.what();
    }
    mainThread->post([self, status, message, report] {
      if (self) self->endTrust(status, message, report);
    });
  });
}

void InspectorStore::endTrust(CAStatus status, std::optional<std::string> message,
                              std::optional<CATrustInstaller::Report> report) {
  caBusy_ = false;
  caError_ = std::move(message);
  ca_ = withLocalTrust(std::move(status));
  trustReport_ = std::move(report);
  if (trustReport_ && ca_ && ca_->certificate) {
    trustReportRoot_ = *ca_->certificate;
  } else {
    trustReport_.reset();
  }
  Q_EMIT caChanged();
  // A trust that failed part way may still have reached a store: read them.
  if (!trustReport_) refreshTrustReport();
}

}  // namespace corvane
