#pragma once
// A key/value table whose every entry carries an absolute expiry time.
//
// Lookups are one hash probe. Two lists of marks, one per store, find the entry stored longest
// ago (a queue) and the one expiring soonest (a binary min-heap) without scanning the table.
// Storing a key again or removing it leaves its old marks behind as stale; they are skipped when
// met and dropped by compaction once they outnumber the entries, which keeps both lists within
// 2 * count + 32 marks.
//
// A plain value with no lock and no timer: the owner guards it and passes the current time.
// Nothing expires by itself: an expired entry stays (and counts) until a read, a purge or an
// eviction meets it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "corvane/platform/Date.hpp"

namespace corvane {

template <class K, class V, class Hash = std::hash<K>, class KeyEqual = std::equal_to<K>>
class ExpiringTable {
 public:
  struct Entry {
    V value;
    Date expires;
  };

  // Entries held, expired ones included until something removes them.
  std::size_t count() const { return slots_.size(); }
  bool isEmpty() const { return slots_.empty(); }
  bool contains(const K& key) const { return slots_.contains(key); }

  // The entry as stored, expired or not; changes nothing.
  std::optional<Entry> entry(const K& key) const {
    auto it = slots_.find(key);
    if (it == slots_.end()) return std::nullopt;
    return Entry{it->second.value, it->second.expires};
  }

  // The value while its expiry lies after `now`; an entry expired at or before `now` is removed.
  std::optional<V> value(const K& key, Date now) {
    auto it = slots_.find(key);
    if (it == slots_.end()) return std::nullopt;
    if (it->second.expires > now) return it->second.value;
    slots_.erase(it);
    compact();
    return std::nullopt;
  }

  // Stores or replaces the entry; a replaced entry counts as stored now for evictOldest().
  void set(V value, const K& key, Date expires) {
    const std::uint64_t sequence = nextSequence_++;
    slots_.insert_or_assign(key, Slot{std::move(value), expires, sequence});
    insertionQueue_.push_back(Mark{key, expires, sequence});
    expiryHeap_.push_back(Mark{key, expires, sequence});
    siftUp(expiryHeap_.size() - 1);
    compact();
  }

  std::optional<V> removeValue(const K& key) {
    auto it = slots_.find(key);
    if (it == slots_.end()) return std::nullopt;
    std::optional<V> removed(std::move(it->second.value));
    slots_.erase(it);
    compact();
    return removed;
  }

  // Removes every entry whose expiry is at or before `now`; costs nothing when none has expired.
  void purgeExpired(Date now) {
    while (!expiryHeap_.empty() && expiryHeap_.front().expires <= now) {
      const Mark mark = popHeap();
      removeIfLive(mark);
    }
    compact();
  }

  // Removes the entry stored longest ago; nothing when the table is empty.
  void evictOldest() {
    while (queueHead_ < insertionQueue_.size()) {
      const std::size_t index = queueHead_++;
      if (removeIfLive(insertionQueue_[index])) break;
    }
    compact();
  }

  // Removes the `n` entries stored longest ago, or all of them when there are fewer.
  void evictOldest(std::size_t n) {
    const std::size_t times = std::min(n, count());
    for (std::size_t i = 0; i < times; ++i) evictOldest();
  }

  // Removes the entry that expires soonest; of equal expiries, the one stored first.
  void evictSoonestExpiring() {
    while (!expiryHeap_.empty()) {
      const Mark mark = popHeap();
      if (removeIfLive(mark)) break;
    }
    compact();
  }

  // Marks held in each list, stale ones included (for tests and diagnostics).
  std::size_t insertionQueueLength() const { return insertionQueue_.size(); }
  std::size_t expiryHeapLength() const { return expiryHeap_.size(); }

 private:
  struct Slot {
    V value;
    Date expires;
    std::uint64_t sequence;  // of the store that wrote it
  };

  struct Mark {
    K key;
    Date expires;
    std::uint64_t sequence;
  };

  // A mark is live while its key's slot was written by the same store.
  bool isLive(const Mark& mark) const {
    auto it = slots_.find(mark.key);
    return it != slots_.end() && it->second.sequence == mark.sequence;
  }

  bool removeIfLive(const Mark& mark) {
    auto it = slots_.find(mark.key);
    if (it == slots_.end() || it->second.sequence != mark.sequence) return false;
    slots_.erase(it);
    return true;
  }

  // Heap order: earlier expiry first; of equal expiries, the earlier store.
  static bool before(const Mark& a, const Mark& b) {
    if (a.expires < b.expires) return true;
    if (b.expires < a.expires) return false;
    return a.sequence < b.sequence;
  }

  void siftUp(std::size_t index) {
    while (index > 0) {
      const std::size_t parent = (index - 1) / 2;
      if (!before(expiryHeap_[index], expiryHeap_[parent])) break;
      std::swap(expiryHeap_[index], expiryHeap_[parent]);
      index = parent;
    }
  }

  void siftDown(std::size_t index) {
    const std::size_t size = expiryHeap_.size();
    while (true) {
      const std::size_t left = 2 * index + 1;
      if (left >= size) break;
      std::size_t child = left;
      if (left + 1 < size && before(expiryHeap_[left + 1], expiryHeap_[left])) child = left + 1;
      if (!before(expiryHeap_[child], expiryHeap_[index])) break;
      std::swap(expiryHeap_[child], expiryHeap_[index]);
      index = child;
    }
  }

  Mark popHeap() {
    Mark top = std::move(expiryHeap_.front());
    if (expiryHeap_.size() > 1) expiryHeap_.front() = std::move(expiryHeap_.back());
    expiryHeap_.pop_back();
    if (!expiryHeap_.empty()) siftDown(0);
    return top;
  }

  // Drops stale marks once they outnumber the entries; each rebuild is paid for by the stale
  // marks it removes.
  void compact() {
    const std::size_t limit = 2 * count() + 32;
    const std::size_t length = insertionQueue_.size();
    if (length - queueHead_ > limit || (queueHead_ > 0 && queueHead_ >= length / 2)) {
      std::vector<Mark> rebuilt;
      rebuilt.reserve(count());
      for (std::size_t i = queueHead_; i < length; ++i) {
        if (isLive(insertionQueue_[i])) rebuilt.push_back(std::move(insertionQueue_[i]));
      }
      insertionQueue_ = std::move(rebuilt);
      queueHead_ = 0;
    }
    if (expiryHeap_.size() > limit) {
      std::erase_if(expiryHeap_, [this](const Mark& mark) { return !isLive(mark); });
      for (std::size_t i = expiryHeap_.size() / 2; i-- > 0;) siftDown(i);
    }
  }

  std::unordered_map<K, Slot, Hash, KeyEqual> slots_;
  std::vector<Mark> insertionQueue_;  // oldest first; marks before queueHead_ are consumed
  std::size_t queueHead_ = 0;
  std::vector<Mark> expiryHeap_;  // binary min-heap in heap order
  std::uint64_t nextSequence_ = 0;
};

}  // namespace corvane
