#pragma once
// A BoundedCache split in shards by key, each with its own lock and an equal part of the capacity,
// for caches that every queue reader reads for each flow it judges: readers whose keys fall in
// different shards share no lock. Each shard forgets its entries as a BoundedCache does, so a
// full shard may evict while others have room; the whole holds at most the capacity, rounded up
// to a multiple of the shards.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "corvane/platform/Date.hpp"
#include "corvane/shared/records/BoundedCache.hpp"

namespace corvane {

template <class K, class V, class Hash = std::hash<K>, class KeyEqual = std::equal_to<K>, std::size_t ShardCount = 8>
class ShardedCache {
  static_assert(ShardCount > 0 && (ShardCount & (ShardCount - 1)) == 0, "a power of two of shards");

 public:
  ShardedCache(std::int64_t capacity, double lifetime) {
    const std::int64_t each = capacity <= 0 ? 0 : (capacity + std::int64_t{ShardCount} - 1) / std::int64_t{ShardCount};
    for (auto& shard : shards_) shard = std::make_unique<Shard>(each, lifetime);
  }
  ShardedCache(const ShardedCache&) = delete;
  ShardedCache& operator=(const ShardedCache&) = delete;

  std::optional<V> value(const K& key, Date now) { return of(key).value(key, now); }
  void set(V value, const K& key, Date now) { of(key).set(std::move(value), key, now); }
  void removeAll() {
    for (auto& shard : shards_) shard->cache.removeAll();
  }

 private:
  // Each on lines of its own: the readers write its lock.
  struct alignas(64) Shard {
    Shard(std::int64_t capacity, double lifetime) : cache(capacity, lifetime) {}
    BoundedCache<K, V, Hash, KeyEqual> cache;
  };

  // The table inside takes the key's hash modulo its size; the shard takes the top bits of it mixed.
  BoundedCache<K, V, Hash, KeyEqual>& of(const K& key) {
    const std::uint64_t mixed = static_cast<std::uint64_t>(Hash{}(key)) * 0x9E3779B97F4A7C15ULL;
    return shards_[static_cast<std::size_t>(mixed >> 40) & (ShardCount - 1)]->cache;
  }

  std::array<std::unique_ptr<Shard>, ShardCount> shards_;
};

}  // namespace corvane
