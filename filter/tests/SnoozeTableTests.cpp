// Snoozed questions on fixed dates: ends, replacement, pruning and the app-away snoozes.

#include <gtest/gtest.h>

#include <string>

#include "corvane/filter/SnoozeTable.hpp"

namespace corvane {
namespace {

const Date t0{700000000};
const std::string keyA = "com.example.a|TEAM|example.com|443";
const std::string keyB = "/usr/bin/b|10.0.0.1|53";

TEST(SnoozeTable, SnoozedUntilStrictlyBeforeItsEnd) {
  SnoozeTable table;
  EXPECT_FALSE(table.isSnoozed(keyA, t0));
  table.set(keyA, t0 + 300, false, t0);
  struct Case {
    double at;
    bool snoozed;
  } cases[] = {{-1000, true}, {0, true}, {299.999, true}, {300, false}, {301, false}};
  for (const Case& c : cases) EXPECT_EQ(table.isSnoozed(keyA, t0 + c.at), c.snoozed) << c.at;
  EXPECT_FALSE(table.isSnoozed(keyB, t0));
}

TEST(SnoozeTable, SetReplacesTheEndEvenWithAnEarlierOne) {
  SnoozeTable table;
  table.set(keyA, t0 + 300, false, t0);
  table.set(keyA, t0 + 10, false, t0);
  EXPECT_TRUE(table.isSnoozed(keyA, t0 + 5));
  EXPECT_FALSE(table.isSnoozed(keyA, t0 + 10));
  table.set(keyA, t0 + 600, false, t0 + 20);
  EXPECT_TRUE(table.isSnoozed(keyA, t0 + 599));
  EXPECT_EQ(table.count(), 1u);
}

TEST(SnoozeTable, SetAndPruneDropExpiredSnoozes) {
  SnoozeTable table;
  table.set(keyA, t0 + 10, false, t0);
  table.set(keyB, t0 + 100, false, t0);
  EXPECT_EQ(table.count(), 2u);
  table.set("k3", t0 + 200, false, t0 + 10);  // keyA ends exactly now: dropped
  EXPECT_EQ(table.count(), 2u);
  EXPECT_FALSE(table.isSnoozed(keyA, t0));  // gone, not just over
  table.pruneExpired(t0 + 150);
  EXPECT_EQ(table.count(), 1u);
  EXPECT_TRUE(table.isSnoozed("k3", t0 + 150));
}

TEST(SnoozeTable, ClearAppAwayLiftsOnlyAppAwaySnoozes) {
  SnoozeTable table;
  table.set(keyA, t0 + 300, true, t0);
  table.set(keyB, t0 + 300, false, t0);
  EXPECT_TRUE(table.isAppAway(keyA));
  EXPECT_FALSE(table.isAppAway(keyB));
  table.clearAppAway();
  EXPECT_FALSE(table.isSnoozed(keyA, t0 + 1));
  EXPECT_TRUE(table.isSnoozed(keyB, t0 + 1));
  EXPECT_EQ(table.appAwayCount(), 0u);
}

TEST(SnoozeTable, SettingWithoutTheFlagEndsAppAway) {
  SnoozeTable table;
  table.set(keyA, t0 + 300, true, t0);
  table.set(keyA, t0 + 300, false, t0 + 1);
  EXPECT_FALSE(table.isAppAway(keyA));
  table.clearAppAway();
  EXPECT_TRUE(table.isSnoozed(keyA, t0 + 2));
  // And the other way round.
  table.set(keyA, t0 + 300, true, t0 + 2);
  table.clearAppAway();
  EXPECT_FALSE(table.isSnoozed(keyA, t0 + 3));
}

TEST(SnoozeTable, ClearAppAwayAfterTheyExpiredOnlyEmptiesTheSet) {
  SnoozeTable table;
  table.set(keyB, t0 + 1000, false, t0);
  table.set("k3", t0 + 1000, false, t0);
  table.set(keyA, t0 + 10, true, t0);
  table.pruneExpired(t0 + 50);
  // The expired app-away key is still listed: the snoozes outnumber it.
  ASSERT_EQ(table.count(), 2u);
  ASSERT_TRUE(table.isAppAway(keyA));
  table.clearAppAway();
  EXPECT_EQ(table.appAwayCount(), 0u);
  EXPECT_EQ(table.count(), 2u);
  EXPECT_TRUE(table.isSnoozed(keyB, t0 + 60));
  EXPECT_TRUE(table.isSnoozed("k3", t0 + 60));
}

TEST(SnoozeTable, AppAwayKeysNeverOutnumberSnoozesAfterSet) {
  SnoozeTable table;
  for (int i = 0; i < 5; ++i) table.set("k" + std::to_string(i), t0 + 10, true, t0);
  EXPECT_EQ(table.appAwayCount(), 5u);
  table.set("late", t0 + 100, false, t0 + 10);  // every app-away snooze ended
  EXPECT_EQ(table.count(), 1u);
  EXPECT_EQ(table.appAwayCount(), 0u);
  table.pruneExpired(t0 + 100);
  EXPECT_TRUE(table.isEmpty());
}

TEST(SnoozeTable, LiftRemovesOneKeyFromBoth) {
  SnoozeTable table;
  table.set(keyA, t0 + 300, true, t0);
  table.set(keyB, t0 + 300, true, t0);
  table.lift(keyA);
  EXPECT_FALSE(table.isSnoozed(keyA, t0));
  EXPECT_FALSE(table.isAppAway(keyA));
  EXPECT_TRUE(table.isSnoozed(keyB, t0));
  table.lift("never snoozed");
  EXPECT_EQ(table.count(), 1u);
}

}  // namespace
}  // namespace corvane
