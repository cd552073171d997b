// The capture budget: whole-figure reports against 128 MiB, shrinking always granted, refusals
// changing nothing, and concurrent reports losing no update.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "corvane/filter/inspector/capture/InspectorCaptureBudget.hpp"

namespace corvane {
namespace {

constexpr std::int64_t MiB = 1'048'576;

Uuid id(std::uint8_t n) {
  Uuid value;
  value.bytes[15] = n;
  return value;
}

TEST(InspectorCaptureBudget, ExactlyTheLimitIsGrantedOneByteMoreIsNot) {
  InspectorCaptureBudget budget;
  EXPECT_EQ(budget.limit(), 128 * MiB);
  ASSERT_TRUE(budget.reserve(100 * MiB, id(1)));
  EXPECT_FALSE(budget.reserve(28 * MiB + 1, id(2)));
  EXPECT_EQ(budget.total(), 100 * MiB);
  EXPECT_EQ(budget.usage(id(2)), 0);
  EXPECT_TRUE(budget.reserve(28 * MiB, id(2)));
  EXPECT_EQ(budget.total(), 128 * MiB);
}

TEST(InspectorCaptureBudget, ReportsAreWholeFiguresNotIncrements) {
  InspectorCaptureBudget budget(100);
  EXPECT_TRUE(budget.reserve(60, id(1)));
  EXPECT_TRUE(budget.reserve(90, id(1)));  // 90 in all, not 150
  EXPECT_EQ(budget.total(), 90);
  EXPECT_FALSE(budget.reserve(101, id(1)));
  EXPECT_EQ(budget.usage(id(1)), 90);
}

TEST(InspectorCaptureBudget, AShrinkingFigureIsGrantedEvenWhenTheBudgetIsFull) {
  InspectorCaptureBudget budget;
  ASSERT_TRUE(budget.reserve(10 * MiB, id(1)));
  ASSERT_TRUE(budget.reserve(118 * MiB, id(2)));
  EXPECT_FALSE(budget.reserve(11 * MiB, id(1)));
  EXPECT_TRUE(budget.reserve(10 * MiB, id(1)));
  EXPECT_TRUE(budget.reserve(5 * MiB, id(1)));
  EXPECT_EQ(budget.total(), 123 * MiB);
}

TEST(InspectorCaptureBudget, ZeroHoldsNoEntryAndReleaseOfAnUnknownIdChangesNothing) {
  InspectorCaptureBudget budget;
  EXPECT_TRUE(budget.reserve(0, id(1)));
  EXPECT_TRUE(budget.reserve(-5, id(2)));
  EXPECT_EQ(budget.consumers(), 0u);
  ASSERT_TRUE(budget.reserve(7, id(1)));
  EXPECT_EQ(budget.consumers(), 1u);
  EXPECT_TRUE(budget.reserve(0, id(1)));
  EXPECT_EQ(budget.consumers(), 0u);
  EXPECT_EQ(budget.total(), 0);

  ASSERT_TRUE(budget.reserve(7, id(1)));
  budget.release(id(9));
  EXPECT_EQ(budget.total(), 7);
  budget.release(id(1));
  EXPECT_EQ(budget.total(), 0);
  EXPECT_EQ(budget.consumers(), 0u);
}

TEST(InspectorCaptureBudget, ConcurrentReportsLoseNoUpdate) {
  InspectorCaptureBudget budget;
  std::vector<std::thread> threads;
  for (std::uint8_t t = 1; t <= 8; ++t) {
    threads.emplace_back([&budget, t] {
      for (int i = 1; i <= 2'000; ++i) budget.reserve(i % 100 + 1, id(t));
      budget.reserve(t, id(t));
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(budget.total(), 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8);
  EXPECT_EQ(budget.consumers(), 8u);
}

}  // namespace
}  // namespace corvane
