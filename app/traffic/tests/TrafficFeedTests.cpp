#include "corvane/app/traffic/TrafficFeed.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TrafficSnapshot snapshot(std::uint64_t totalDown) {
  TrafficSnapshot result;
  result.generatedAt = Date{1000};
  result.totalDownBytes = totalDown;
  result.downBytesPerSecond = 12.5;
  result.topApps.push_back(AppTraffic{"Safari", "com.apple.Safari", "/Applications/Safari.app", 1, 2});
  return result;
}

TEST(TrafficFeed, StartsWithTheEmptySnapshot) {
  TrafficFeed feed;
  EXPECT_EQ(feed.latest(), TrafficSnapshot::empty());
}

TEST(TrafficFeed, PublishStoresTheLatestAndCallsEverySubscriberEachTime) {
  TrafficFeed feed;
  int changes = 0;
  QObject::connect(&feed, &TrafficFeed::latestChanged, [&] { ++changes; });
  std::vector<std::uint64_t> first;
  std::vector<std::uint64_t> second;
  feed.subscribe([&](const TrafficSnapshot& s) { first.push_back(s.totalDownBytes); });
  const auto id = feed.subscribe([&](const TrafficSnapshot& s) { second.push_back(s.totalDownBytes); });

  feed.publish(snapshot(10));
  feed.publish(snapshot(10));  // same value: subscribers still hear it, observers do not
  feed.unsubscribe(id);
  feed.publish(snapshot(20));

  EXPECT_EQ(feed.latest(), snapshot(20));
  EXPECT_EQ(first, (std::vector<std::uint64_t>{10, 10, 20}));
  EXPECT_EQ(second, (std::vector<std::uint64_t>{10, 10}));
  EXPECT_EQ(changes, 2);
}

TEST(TrafficFeed, ASubscriberMayUnsubscribeItselfWhileCalled) {
  TrafficFeed feed;
  int calls = 0;
  TrafficFeed::SubscriptionId id = 0;
  id = feed.subscribe([&](const TrafficSnapshot&) {
    ++calls;
    feed.unsubscribe(id);
  });
  feed.publish(snapshot(1));
  feed.publish(snapshot(2));
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace corvane
