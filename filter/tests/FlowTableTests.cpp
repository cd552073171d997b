// The provider's flow tables: the oldest flows across shards evicted in one batch, a store again
// making a flow new, and several threads at once: each removed flow handed out exactly once,
// counts summed exactly, the bound kept.

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "corvane/filter/FlowTable.hpp"

namespace corvane {
namespace {

std::vector<Uuid> ids(std::size_t n) {
  std::vector<Uuid> made;
  for (std::size_t i = 0; i < n; ++i) made.push_back(Uuid::random());
  return made;
}

TEST(FlowTable, AFullTableEvictsItsOldestFlowsWhicheverShardsTheyLieIn) {
  FlowTable<std::size_t> table(100, 10);
  const std::vector<Uuid> keys = ids(102);
  for (std::size_t i = 0; i <= 100; ++i) table.insert(keys[i], i);
  EXPECT_EQ(table.count(), 101u);
  table.insert(keys[101], 101);
  EXPECT_EQ(table.count(), 92u);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_FALSE(table.contains(keys[i])) << i;
  for (std::size_t i = 10; i < 102; ++i) EXPECT_EQ(table.find(keys[i]), i) << i;
}

// A flow stored again counts from its last store; flows that ended take no place in the batch.
TEST(FlowTable, EvictionSkipsFlowsStoredAgainOrRemoved) {
  FlowTable<std::string> table(20, 5);
  const std::vector<Uuid> keys = ids(22);
  for (std::size_t i = 0; i <= 20; ++i) table.insert(keys[i], "first");
  table.insert(keys[0], "again");
  ASSERT_TRUE(table.remove(keys[1]));
  table.insert(keys[21], "first");
  EXPECT_EQ(table.count(), 21u);
  table.insert(Uuid::random(), "first");
  EXPECT_EQ(table.count(), 17u);
  EXPECT_EQ(table.find(keys[0]), "again");
  for (std::size_t i = 2; i < 7; ++i) EXPECT_FALSE(table.contains(keys[i])) << i;
  for (std::size_t i = 7; i < 22; ++i) EXPECT_TRUE(table.contains(keys[i])) << i;
}

// A held flow answered from several threads at once (the prompt's answer, the host's stop, a
// time-out) is resumed by one of them only.
TEST(FlowTable, AFlowRemovedByManyThreadsAtOnceGoesToExactlyOne) {
  FlowTable<int> table(8191, 2048);
  constexpr int rounds = 300;
  constexpr int threads = 4;
  const std::vector<Uuid> keys = ids(rounds);
  for (int round = 0; round < rounds; ++round) table.insert(keys[static_cast<std::size_t>(round)], round);
  std::vector<std::atomic<int>> takers(rounds);
  std::atomic<bool> go{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      for (int round = 0; round < rounds; ++round) {
        if (const std::optional<int> taken = table.remove(keys[static_cast<std::size_t>(round)])) {
          EXPECT_EQ(*taken, round);
          takers[static_cast<std::size_t>(round)].fetch_add(1);
        }
      }
    });
  }
  go.store(true);
  for (std::thread& worker : workers) worker.join();
  for (int round = 0; round < rounds; ++round) EXPECT_EQ(takers[static_cast<std::size_t>(round)].load(), 1) << round;
  EXPECT_EQ(table.count(), 0u);
}

// Readers storing, changing and dropping their own flows at once leave counts that are exactly
// what stayed, and a table filled past its limit from every thread keeps its bound.
TEST(FlowTable, CountsFromManyThreadsAreExactAndTheBoundHolds) {
  constexpr std::size_t threads = 4;
  constexpr std::size_t perThread = 3000;
  FlowTable<bool> open(100000, 2048);
  FlowTable<bool> bounded(1000, 200);
  std::vector<std::vector<Uuid>> keys;
  for (std::size_t t = 0; t < threads; ++t) keys.push_back(ids(perThread));
  std::vector<std::thread> workers;
  for (std::size_t t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (std::size_t i = 0; i < perThread; ++i) {
        open.insert(keys[t][i], false);
        bounded.insert(keys[t][i], false);
        if (i % 3 == 0) open.update(keys[t][i], [](bool& marked) { marked = true; });
        if (i % 2 == 1) {
          EXPECT_TRUE(open.remove(keys[t][i - 1]));
        }
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(open.count(), threads * perThread / 2);
  // Of the flows left (odd ones), those marked: every third, odd.
  EXPECT_EQ(open.countIf([](bool marked) { return marked; }), threads * (perThread / 6));
  EXPECT_LE(bounded.count(), 1001u);
  EXPECT_GE(bounded.count(), 1001u - 200u);
  bounded.clear();
  EXPECT_EQ(bounded.count(), 0u);
  // Cleared, the table takes its whole limit again before it evicts.
  for (const Uuid& key : ids(1001)) bounded.insert(key, true);
  EXPECT_EQ(bounded.count(), 1001u);
}

}  // namespace
}  // namespace corvane
