#include <gtest/gtest.h>

#include <string>

#include "corvane/filter/inspector/authority/LeafCertificateCache.hpp"

namespace corvane {
namespace {

const Date now = Date::fromUnix(1767225600);
const std::vector<std::uint8_t> rootA(20, 0xA1);
const std::vector<std::uint8_t> rootB(20, 0xB2);

IssuedLeaf leafFor(const std::string& host, double secondsLeft = 7 * 86400.0) {
  return IssuedLeaf{host, std::vector<std::uint8_t>(host.begin(), host.end()), now + secondsLeft};
}

std::string host(int i) { return "host" + std::to_string(i) + ".test"; }

TEST(LeafCertificateCache, FullTableEvictsTheLeastRecentlyUsed) {
  LeafCertificateCache cache;
  for (int i = 0; i < 512; ++i) cache.insert(leafFor(host(i)), host(i), rootA);
  // A hit refreshes the oldest, so the second oldest goes instead.
  ASSERT_TRUE(cache.leaf(host(0), rootA, now).has_value());
  cache.insert(leafFor(host(512)), host(512), rootA);
  EXPECT_EQ(cache.count(), 512u);
  EXPECT_FALSE(cache.leaf(host(1), rootA, now).has_value());
  for (int i : {0, 2, 3, 511, 512}) EXPECT_TRUE(cache.leaf(host(i), rootA, now).has_value()) << i;
  // The next new host evicts host 4, untouched since its insertion.
  cache.insert(leafFor(host(513)), host(513), rootA);
  EXPECT_FALSE(cache.leaf(host(4), rootA, now).has_value());
  EXPECT_TRUE(cache.leaf(host(5), rootA, now).has_value());
}

TEST(LeafCertificateCache, ReplacingAnEntryEvictsNothing) {
  LeafCertificateCache cache;
  for (int i = 0; i < 512; ++i) cache.insert(leafFor(host(i)), host(i), rootA);
  IssuedLeaf newer = leafFor(host(7), 6 * 86400.0);
  cache.insert(newer, host(7), rootA);
  EXPECT_EQ(cache.count(), 512u);
  EXPECT_EQ(cache.leaf(host(7), rootA, now), newer);
  EXPECT_TRUE(cache.leaf(host(0), rootA, now).has_value());
}

TEST(LeafCertificateCache, LeavesNeedADayLeftAndTheCurrentRoot) {
  LeafCertificateCache cache;
  cache.insert(leafFor("long.test", 25 * 3600.0), "long.test", rootA);
  cache.insert(leafFor("short.test", 23 * 3600.0), "short.test", rootA);
  cache.insert(leafFor("exact.test", 86400.0), "exact.test", rootA);
  cache.insert(leafFor("old.test"), "old.test", rootA);
  EXPECT_TRUE(cache.leaf("long.test", rootA, now).has_value());
  EXPECT_TRUE(cache.leaf("exact.test", rootA, now).has_value());
  EXPECT_FALSE(cache.leaf("short.test", rootA, now).has_value());
  EXPECT_FALSE(cache.leaf("old.test", rootB, now).has_value());
  // Both were dropped, not just skipped.
  EXPECT_EQ(cache.count(), 2u);
  EXPECT_FALSE(cache.leaf("old.test", rootA, now).has_value());
}

TEST(LeafCertificateCache, TickCountsHitsAndInsertionsAndSurvivesEmptying) {
  LeafCertificateCache cache;
  cache.insert(leafFor("a.test"), "a.test", rootA);
  cache.insert(leafFor("b.test"), "b.test", rootA);
  (void)cache.leaf("a.test", rootA, now);
  (void)cache.leaf("missing.test", rootA, now);
  EXPECT_EQ(cache.tick(), 3u);
  cache.removeAll();
  EXPECT_EQ(cache.count(), 0u);
  EXPECT_FALSE(cache.leaf("a.test", rootA, now).has_value());
  cache.insert(leafFor("c.test"), "c.test", rootA);
  EXPECT_EQ(cache.tick(), 4u);
}

}  // namespace
}  // namespace corvane
