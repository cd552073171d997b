#pragma once
// Flows by id, bounded: a new flow past the limit evicts the flows stored longest ago, in one
// batch. Entries never expire; they leave when their flow ends or is evicted.
//
// Thread-safe and split in shards by the id, each with its own lock and its own count, so the
// queue's readers, which store and drop a flow each per verdict, touch no line another reader
// writes unless their flows share a shard. Counts are exact: the shards' own counts summed. The
// table's fill is followed through a shared estimate that each shard corrects only after a few
// changes of its own; only when that estimate comes near the limit are the exact counts summed,
// with every shard's lock held, and the oldest flows across all shards evicted there. Locks are
// taken in shard order only, and the callers' functions (update, countIf) run under one shard's lock.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include "corvane/platform/Uuid.hpp"

namespace corvane {

// A flow's id as a key: ids are drawn at random, so their two halves mixed spread them evenly,
// and two words compare them. Inline, as every table operation hashes a few times.
struct FlowKeyHash {
  std::size_t operator()(const Uuid& id) const noexcept {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::memcpy(&a, id.bytes.data(), 8);
    std::memcpy(&b, id.bytes.data() + 8, 8);
    return static_cast<std::size_t>(a ^ (b * 0x9E3779B97F4A7C15ULL));
  }
};
struct FlowKeyEqual {
  bool operator()(const Uuid& x, const Uuid& y) const noexcept {
    std::uint64_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    std::memcpy(&x0, x.bytes.data(), 8);
    std::memcpy(&x1, x.bytes.data() + 8, 8);
    std::memcpy(&y0, y.bytes.data(), 8);
    std::memcpy(&y1, y.bytes.data() + 8, 8);
    return ((x0 ^ y0) | (x1 ^ y1)) == 0;
  }
};

template <class V, std::size_t ShardCount = 64>
class FlowTable {
  static_assert(ShardCount > 0 && (ShardCount & (ShardCount - 1)) == 0, "a power of two of shards");

 public:
  // Holding more than `limit` + 1 flows, the table evicts its `evictionBatch` oldest ones.
  explicit FlowTable(std::size_t limit, std::size_t evictionBatch) : limit_(limit), evictionBatch_(evictionBatch) {}
  FlowTable(const FlowTable&) = delete;
  FlowTable& operator=(const FlowTable&) = delete;

  // Stores the value (over an earlier one of the key, which counts as a new store).
  void insert(const Uuid& key, V value) {
    Shard& shard = shardOf(key);
    const std::int64_t at = now();
    bool added = false;
    {
      std::lock_guard lock(shard.mutex);
      const std::uint64_t stored = shard.stores++;
      added = shard.slots.insert_or_assign(key, Slot{std::move(value), stored}).second;
      shard.order.push_back(Mark{key, stored, at});
      if (added) noteChange(shard, 1);
      compact(shard);
    }
    // Past the limit, the oldest batch goes; the new flow, stored last, stays.
    if (added && estimate_.load(std::memory_order_relaxed) + slack > static_cast<std::int64_t>(limit_) + 1) {
      evictIfFull();
    }
  }

  std::optional<V> find(const Uuid& key) const {
    const Shard& shard = shardOf(key);
    std::lock_guard lock(shard.mutex);
    const auto found = shard.slots.find(key);
    if (found == shard.slots.end()) return std::nullopt;
    return found->second.value;
  }

  // The value, taken out: of several callers removing one key, exactly one gets it.
  std::optional<V> remove(const Uuid& key) {
    Shard& shard = shardOf(key);
    std::lock_guard lock(shard.mutex);
    const auto found = shard.slots.find(key);
    if (found == shard.slots.end()) return std::nullopt;
    std::optional<V> removed(std::move(found->second.value));
    shard.slots.erase(found);
    noteChange(shard, -1);
    compact(shard);
    return removed;
  }

  bool contains(const Uuid& key) const {
    const Shard& shard = shardOf(key);
    std::lock_guard lock(shard.mutex);
    return shard.slots.contains(key);
  }

  // Changes the value in place, if there is one; counts as no new store.
  template <class Change>
  bool update(const Uuid& key, Change&& change) {
    Shard& shard = shardOf(key);
    std::lock_guard lock(shard.mutex);
    const auto found = shard.slots.find(key);
    if (found == shard.slots.end()) return false;
    change(found->second.value);
    return true;
  }

  std::size_t count() const {
    std::size_t total = 0;
    for (const Shard& shard : shards_) {
      std::lock_guard lock(shard.mutex);
      total += shard.slots.size();
    }
    return total;
  }

  // Entries whose value passes `test`.
  template <class Test>
  std::size_t countIf(Test&& test) const {
    std::size_t total = 0;
    for (const Shard& shard : shards_) {
      std::lock_guard lock(shard.mutex);
      total += static_cast<std::size_t>(
          std::ranges::count_if(shard.slots, [&](const auto& each) { return test(each.second.value); }));
    }
    return total;
  }

  void clear() {
    for (Shard& shard : shards_) {
      std::lock_guard lock(shard.mutex);
      estimate_.fetch_sub(static_cast<std::int64_t>(shard.slots.size()) - shard.unreported, std::memory_order_relaxed);
      shard.unreported = 0;
      shard.slots.clear();
      shard.order.clear();
    }
  }

 private:
  struct Slot {
    V value;
    std::uint64_t stored = 0;  // the number of the shard's store that wrote it
  };
  // A store, oldest first in its shard: the key, the store's number (a later store of the key
  // makes it stale) and when it was made (to find the oldest across shards).
  struct Mark {
    Uuid key;
    std::uint64_t stored = 0;
    std::int64_t at = 0;
  };
  // A shard's lock is held for a few hundred nanoseconds: a caller that finds it taken tries again
  // for about as long before it sleeps, since a sleep and a wake-up cost several microseconds.
  class ShardLock {
   public:
    void lock() {
      for (int spins = 0; spins < 64; ++spins) {
        if (mutex_.try_lock()) return;
        __builtin_ia32_pause();
      }
      mutex_.lock();
    }
    bool try_lock() { return mutex_.try_lock(); }
    void unlock() { mutex_.unlock(); }

   private:
    std::mutex mutex_;
  };
  struct alignas(64) Shard {
    mutable ShardLock mutex;
    std::unordered_map<Uuid, Slot, FlowKeyHash, FlowKeyEqual> slots;
    std::deque<Mark> order;
    std::uint64_t stores = 0;
    // Entries added (less those removed) not yet counted in the shared estimate.
    std::int64_t unreported = 0;
  };

  // A shard's changes reach the shared estimate once this many have gathered, so the estimate
  // is off by less than `slack` and its line is written once per so many changes of a shard.
  static constexpr std::int64_t reportEvery = 8;
  static constexpr std::int64_t slack = static_cast<std::int64_t>(ShardCount) * reportEvery;

  static std::int64_t now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  // The map's buckets take the hash modulo a prime; the shard takes its top bits.
  static std::size_t shardIndex(const Uuid& key) {
    const std::uint64_t h = static_cast<std::uint64_t>(FlowKeyHash{}(key)) * 0x9E3779B97F4A7C15ULL;
    return static_cast<std::size_t>(h >> 32) & (ShardCount - 1);
  }
  Shard& shardOf(const Uuid& key) { return shards_[shardIndex(key)]; }
  const Shard& shardOf(const Uuid& key) const { return shards_[shardIndex(key)]; }

  // The caller holds the shard's lock.
  void noteChange(Shard& shard, std::int64_t change) {
    shard.unreported += change;
    if (shard.unreported >= reportEvery || shard.unreported <= -reportEvery) {
      estimate_.fetch_add(shard.unreported, std::memory_order_relaxed);
      shard.unreported = 0;
    }
  }

  // Drops the stale marks at the front of the shard's order; the caller holds its lock.
  static void skipStale(Shard& shard) {
    while (!shard.order.empty()) {
      const Mark& mark = shard.order.front();
      const auto found = shard.slots.find(mark.key);
      if (found != shard.slots.end() && found->second.stored == mark.stored) return;
      shard.order.pop_front();
    }
  }

  // With every lock held, counts exactly and, past the limit, drops the oldest live entries
  // across all shards.
  void evictIfFull() {
    std::array<std::unique_lock<ShardLock>, ShardCount> locks;
    for (std::size_t i = 0; i < ShardCount; ++i) locks[i] = std::unique_lock(shards_[i].mutex);
    std::size_t total = 0;
    for (const Shard& shard : shards_) total += shard.slots.size();
    if (total <= limit_ + 1) return;
    for (std::size_t n = evictionBatch_; n > 0; --n) {
      Shard* oldest = nullptr;
      for (Shard& shard : shards_) {
        skipStale(shard);
        if (!shard.order.empty() && (oldest == nullptr || shard.order.front().at < oldest->order.front().at)) {
          oldest = &shard;
        }
      }
      if (oldest == nullptr) break;
      oldest->slots.erase(oldest->order.front().key);
      oldest->order.pop_front();
      noteChange(*oldest, -1);
    }
  }

  // Drops stale marks once they outnumber the entries; each rebuild is paid for by them.
  static void compact(Shard& shard) {
    if (shard.order.size() <= 2 * shard.slots.size() + 64) return;
    std::erase_if(shard.order, [&shard](const Mark& mark) {
      const auto found = shard.slots.find(mark.key);
      return found == shard.slots.end() || found->second.stored != mark.stored;
    });
  }

  const std::size_t limit_;
  const std::size_t evictionBatch_;
  std::array<Shard, ShardCount> shards_;
  alignas(64) std::atomic<std::int64_t> estimate_{0};
};

}  // namespace corvane
