#pragma once
// The filter's in-memory record of Inspector sessions and the source of the feed clients poll by
// cursor. It keeps the newest copy of each session, bounded by count, captured body bytes and
// estimated memory; the sessions recorded first leave first. A plain value without a lock: its
// owner guards every call with its own lock.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"
#include "corvane/shared/inspector/InspectorSessionBatch.hpp"

namespace corvane {

class InspectorSessionLog {
 public:
  static constexpr std::int64_t defaultCapacity = 1'000;
  static constexpr std::int64_t defaultByteBudget = 67'108'864;
  static constexpr std::int64_t defaultMemoryBudget = 100'663'296;

  struct Stored {
    InspectorSession session;
    std::int64_t revision = 0;
    std::int64_t body = 0;
    std::int64_t retained = 0;
  };

  // A cursor is the log's epoch above its lowest `revisionBits` bits and a revision below them, so
  // a client that kept its cursor across a restart of the filter is told apart from one of this
  // log even once the new log's revisions have passed it. Cursor 0 is the start of every log.
  static constexpr int revisionBits = 40;
  static constexpr std::int64_t maximumEpoch = (std::int64_t{1} << 22) - 1;
  static constexpr std::int64_t cursor(std::int64_t epoch, std::int64_t revision) {
    return revision == 0 ? 0 : (epoch << revisionBits) | revision;
  }
  static constexpr std::int64_t epochOf(std::int64_t cursor) { return cursor >> revisionBits; }
  static constexpr std::int64_t revisionOf(std::int64_t cursor) {
    return cursor & ((std::int64_t{1} << revisionBits) - 1);
  }
  // A random epoch in 1...maximumEpoch, for a log made at a start of the filter.
  static std::int64_t freshEpoch();

  // `epoch` is taken into 0...maximumEpoch; 0 makes cursors the bare revisions.
  explicit InspectorSessionLog(std::int64_t capacity = defaultCapacity, std::int64_t byteBudget = defaultByteBudget,
                               std::int64_t memoryBudget = defaultMemoryBudget, std::int64_t epoch = 0);

  // Inserts or replaces the session's entry and evicts what the bounds no longer hold; gives the
  // session as stored, its sequence filled in.
  InspectorSession record(const InspectorSession& session);
  // The same, for a caller that needs nothing back: the session is moved in and not copied again.
  void store(InspectorSession&& session);

  // The sessions changed after the cursor `after`, oldest change first, at most max(limit, 1);
  // without bodies, body data and frames are left out of the copies. A cursor of another epoch,
  // or beyond this log's revision, comes from an earlier log: it answers no sessions, cursor 0
  // and `missed`.
  InspectorSessionBatch batch(std::int64_t after, std::int64_t limit, bool bodies) const;

  // The captured bytes a session counts against the byte budget.
  static std::int64_t bodySize(const InspectorSession& session);

  std::int64_t count() const { return static_cast<std::int64_t>(stored_.size()); }
  std::int64_t bodyBytes() const { return bodyBytes_; }
  std::int64_t retained() const { return retained_; }
  std::int64_t revision() const { return revision_; }
  std::int64_t epoch() const { return epoch_; }
  std::int64_t evictedRevision() const { return evictedRevision_; }
  // Ids in first-recorded order, evicted ones before `orderStart()` included.
  const std::vector<Uuid>& order() const { return order_; }
  std::size_t orderStart() const { return orderStart_; }
  const Stored* find(const Uuid& id) const;

 private:
  // Inserts or replaces the session's entry, before the bounds are applied.
  const InspectorSession& place(InspectorSession&& session);
  void trim();

  std::int64_t capacity_;
  std::int64_t byteBudget_;
  std::int64_t memoryBudget_;
  std::unordered_map<Uuid, Stored> stored_;
  std::vector<Uuid> order_;
  std::size_t orderStart_ = 0;
  std::int64_t bodyBytes_ = 0;
  std::int64_t retained_ = 0;
  std::int64_t revision_ = 0;
  std::int64_t nextSequence_ = 1;
  std::int64_t evictedRevision_ = 0;
  std::int64_t epoch_ = 0;
};

}  // namespace corvane
