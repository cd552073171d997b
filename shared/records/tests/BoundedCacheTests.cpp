#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "corvane/shared/records/BoundedCache.hpp"

namespace corvane {
namespace {

const Date t0{5000};

TEST(BoundedCache, FullCacheEvictsTheOldestAndRestoringRenews) {
  BoundedCache<std::string, int> cache(2, 10);
  cache.set(1, "a", t0);
  cache.set(2, "b", t0 + 1);
  cache.set(3, "c", t0 + 2);
  EXPECT_EQ(cache.value("a", t0 + 2), std::nullopt);
  EXPECT_EQ(cache.value("b", t0 + 2), 2);
  EXPECT_EQ(cache.value("c", t0 + 2), 3);

  cache.set(20, "b", t0 + 5);  // present: renews b, evicts nothing
  EXPECT_EQ(cache.count(), 2u);
  EXPECT_EQ(cache.value("c", t0 + 5), 3);
  EXPECT_EQ(cache.value("b", t0 + 14), 20);  // would have expired at t0 + 11 without the renewal
  cache.set(4, "d", t0 + 6);                 // c now expires first
  EXPECT_EQ(cache.value("c", t0 + 6), std::nullopt);
  EXPECT_EQ(cache.value("b", t0 + 6), 20);
}

TEST(BoundedCache, ExpiredEntriesGoBeforeLiveOnes) {
  BoundedCache<std::string, int> cache(2, 10);
  cache.set(1, "a", t0);
  cache.set(2, "b", t0 + 8);
  cache.set(3, "c", t0 + 12);  // a expired at t0 + 10
  EXPECT_EQ(cache.count(), 2u);
  EXPECT_EQ(cache.value("b", t0 + 12), 2);
  EXPECT_EQ(cache.value("c", t0 + 12), 3);
}

TEST(BoundedCache, EntriesLiveForTheirLifetime) {
  BoundedCache<int, std::string> cache(4, 30);
  cache.set("x", 1, t0);
  EXPECT_EQ(cache.value(1, t0 + 29.9), "x");
  EXPECT_EQ(cache.value(1, t0 + 30), std::nullopt);
  EXPECT_EQ(cache.count(), 0u);
  EXPECT_EQ(cache.value(2, t0), std::nullopt);
}

TEST(BoundedCache, DegenerateSettingsKeepNothing) {
  BoundedCache<int, int> none(0, 10);
  none.set(1, 1, t0);
  EXPECT_EQ(none.count(), 0u);
  EXPECT_EQ(none.value(1, t0), std::nullopt);

  BoundedCache<int, int> noLifetime(4, std::nan(""));
  noLifetime.set(1, 1, t0);
  EXPECT_EQ(noLifetime.value(1, t0), std::nullopt);
}

TEST(BoundedCache, SharedBetweenThreadsStaysWithinCapacity) {
  BoundedCache<int, int> cache(16, 1000);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&cache, t] {
      for (int i = 0; i < 5000; ++i) {
        const int key = (i * 7 + t) % 64;
        cache.set(i, key, t0 + i * 0.001);
        (void)cache.value((key + 1) % 64, t0 + i * 0.001);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_LE(cache.count(), 16u);
  EXPECT_GT(cache.count(), 0u);
}

}  // namespace
}  // namespace corvane
