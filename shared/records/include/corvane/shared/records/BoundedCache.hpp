#pragma once
// A small thread-safe cache that forgets each entry a fixed time after it was stored and never
// holds more than its capacity.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "corvane/platform/Date.hpp"
#include "corvane/shared/records/ExpiringTable.hpp"

namespace corvane {

template <class K, class V, class Hash = std::hash<K>, class KeyEqual = std::equal_to<K>>
class BoundedCache {
 public:
  // `lifetime` in seconds; a negative or NaN lifetime keeps nothing readable. A capacity of 0 or
  // less keeps nothing at all.
  BoundedCache(std::int64_t capacity, double lifetime)
      : capacity_(capacity), lifetime_(std::isnan(lifetime) || lifetime < 0 ? 0 : lifetime) {}

  BoundedCache(const BoundedCache&) = delete;
  BoundedCache& operator=(const BoundedCache&) = delete;

  std::int64_t capacity() const { return capacity_; }
  double lifetime() const { return lifetime_; }

  std::optional<V> value(const K& key, Date now) {
    std::lock_guard lock(mutex_);
    return entries_.value(key, now);
  }

  // Stores the value until now + lifetime. When a new key finds the cache full, expired entries
  // go first, then the one expiring soonest (which, with one lifetime for all, is the oldest).
  // Storing a key again renews it and evicts nothing.
  void set(V value, const K& key, Date now) {
    if (capacity_ <= 0) return;
    std::lock_guard lock(mutex_);
    const auto full = [this] { return static_cast<std::int64_t>(entries_.count()) >= capacity_; };
    if (!entries_.contains(key) && full()) {
      entries_.purgeExpired(now);
      if (full()) entries_.evictSoonestExpiring();
    }
    entries_.set(std::move(value), key, now + lifetime_);
  }

  // Forgets every entry.
  void removeAll() {
    std::lock_guard lock(mutex_);
    entries_ = ExpiringTable<K, V, Hash, KeyEqual>();
  }

  // Entries held, expired ones included until something removes them.
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return entries_.count();
  }

 private:
  const std::int64_t capacity_;
  const double lifetime_;
  mutable std::mutex mutex_;
  ExpiringTable<K, V, Hash, KeyEqual> entries_;
};

}  // namespace corvane
