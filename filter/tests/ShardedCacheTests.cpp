// The readers' sharded caches: every key found where it was stored until it expires, the whole
// bounded by its capacity, and a removal of all reaching every shard.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "corvane/filter/ShardedCache.hpp"

namespace corvane {
namespace {

TEST(ShardedCache, FindsEachKeyUntilItExpiresAndHoldsNoMoreThanItsCapacity) {
  ShardedCache<std::string, int> cache(64, 10);
  const Date now{1000};
  for (int i = 0; i < 1000; ++i) {
    cache.set(i, "key" + std::to_string(i), now);
    ASSERT_EQ(cache.value("key" + std::to_string(i), now), i) << i;
  }
  int found = 0;
  for (int i = 0; i < 1000; ++i) found += cache.value("key" + std::to_string(i), now).has_value();
  EXPECT_GT(found, 0);
  EXPECT_LE(found, 64);
  EXPECT_EQ(cache.value("key999", now + 9.5), 999);
  EXPECT_FALSE(cache.value("key999", now + 10.5).has_value());
}

TEST(ShardedCache, RemovingAllEmptiesEveryShard) {
  ShardedCache<std::int32_t, int> cache(512, 30);
  const Date now{1000};
  for (std::int32_t pid = 1; pid <= 40; ++pid) cache.set(pid, pid, now);
  cache.removeAll();
  for (std::int32_t pid = 1; pid <= 40; ++pid) EXPECT_FALSE(cache.value(pid, now).has_value()) << pid;
  cache.set(7, 7, now);
  EXPECT_EQ(cache.value(7, now), 7);
}

TEST(ShardedCache, ACapacityOfNothingKeepsNothing) {
  ShardedCache<std::int32_t, int> cache(0, 30);
  cache.set(1, 1, Date{1});
  EXPECT_FALSE(cache.value(1, Date{1}).has_value());
}

}  // namespace
}  // namespace corvane
