#include "corvane/app/traffic/TrafficFeed.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "corvane/platform/Clock.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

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

namespace corvane {
namespace {

// The widget link of a test: a manual clock, the snapshots written, and the probes asked, which
// the test answers when it likes.
struct WidgetFixture {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{10000});
  std::vector<TrafficSnapshot> written;
  std::vector<std::function<void(bool)>> probes;

  void link(TrafficFeed& feed) {
    feed.setWidgetLink({clock, [this](const TrafficSnapshot& s) { written.push_back(s); },
                        [this](std::function<void(bool)> answer) { probes.push_back(std::move(answer)); }});
  }
  void after(double seconds) { clock->setNow(clock->now() + seconds); }
};

TrafficSnapshot rates(Date at, double up, double down) {
  TrafficSnapshot result;
  result.generatedAt = at;
  result.upBytesPerSecond = up;
  result.downBytesPerSecond = down;
  return result;
}

TEST(TrafficFeedPhases, OffIdleAndFlowing) {
  EXPECT_EQ(TrafficFeed::phase(TrafficSnapshot::empty()), TrafficFeed::Phase::off);
  EXPECT_EQ(TrafficFeed::phase(rates(Date{5}, 0, 0)), TrafficFeed::Phase::idle);
  EXPECT_EQ(TrafficFeed::phase(rates(Date{5}, -0.0, 0)), TrafficFeed::Phase::idle);
  EXPECT_EQ(TrafficFeed::phase(rates(Date{5}, std::nan(""), 0)), TrafficFeed::Phase::flowing);
  EXPECT_EQ(TrafficFeed::phase(rates(Date{5}, 0, 1)), TrafficFeed::Phase::flowing);
}

TEST(TrafficFeedWidget, NothingIsWrittenBeforeTheFirstAnswerThenLatestAtOnce) {
  TrafficFeed feed;
  WidgetFixture widget;
  widget.link(feed);
  feed.publish(rates(Date{10000}, 1, 2));
  feed.publish(rates(Date{10001}, 3, 4));
  EXPECT_TRUE(widget.written.empty());
  ASSERT_EQ(widget.probes.size(), 1u) << "the first publish probes; the next is within 600 s";
  widget.probes[0](true);
  ASSERT_EQ(widget.written.size(), 1u);
  EXPECT_EQ(widget.written[0], rates(Date{10001}, 3, 4));
  // Already placed: a further yes writes nothing by itself.
  widget.after(600);
  feed.publish(rates(Date{10601}, 3, 4));
  ASSERT_EQ(widget.probes.size(), 2u);
  const std::size_t before = widget.written.size();
  widget.probes[1](true);
  EXPECT_EQ(widget.written.size(), before);
}

TEST(TrafficFeedWidget, AnEmptyLatestIsWrittenOnTheFirstYes) {
  TrafficFeed feed;
  WidgetFixture widget;
  widget.link(feed);
  feed.publish(TrafficSnapshot::empty());
  widget.probes.at(0)(true);
  ASSERT_EQ(widget.written.size(), 1u);
  EXPECT_EQ(widget.written[0], TrafficSnapshot::empty());
}

TEST(TrafficFeedWidget, PhaseChangesWriteAtOnceAndTheSamePhaseEverySixtySeconds) {
  TrafficFeed feed;
  WidgetFixture widget;
  widget.link(feed);
  feed.publish(rates(Date{1}, 5, 5));
  widget.probes.at(0)(true);
  ASSERT_EQ(widget.written.size(), 1u);
  widget.after(1);
  feed.publish(rates(Date{2}, 0, 0));
  ASSERT_EQ(widget.written.size(), 2u) << "flowing to idle";
  widget.after(1);
  feed.publish(rates(Date{3}, 7, 0));
  ASSERT_EQ(widget.written.size(), 3u) << "idle to flowing";
  widget.after(59);
  feed.publish(rates(Date{4}, 8, 0));
  EXPECT_EQ(widget.written.size(), 3u) << "59 s after, same phase";
  widget.after(1);
  feed.publish(rates(Date{5}, 9, 0));
  ASSERT_EQ(widget.written.size(), 4u) << "60 s after";
  EXPECT_EQ(widget.written.back(), rates(Date{5}, 9, 0));
  // The link to the filter lost: off at once.
  feed.publish(TrafficSnapshot::empty());
  EXPECT_EQ(widget.written.back(), TrafficSnapshot::empty());
}

TEST(TrafficFeedWidget, ANoStopsWritingAndALaterYesWritesAgain) {
  TrafficFeed feed;
  WidgetFixture widget;
  widget.link(feed);
  feed.publish(rates(Date{1}, 5, 5));
  widget.probes.at(0)(false);
  widget.after(120);
  feed.publish(rates(Date{2}, 0, 0));
  EXPECT_TRUE(widget.written.empty());
  widget.after(480);
  feed.publish(rates(Date{3}, 1, 0));
  ASSERT_EQ(widget.probes.size(), 2u) << "600 s after the first probe started";
  widget.probes[1](true);
  ASSERT_EQ(widget.written.size(), 1u);
  EXPECT_EQ(widget.written[0], rates(Date{3}, 1, 0));
}

TEST(TrafficFeedWidget, QuittingWritesTheEmptySnapshotOnlyAfterAWriteThatWasNotOff) {
  struct Case {
    const char* what;
    std::optional<bool> answer;
    std::vector<TrafficSnapshot> published;
    bool writesEmpty;
  };
  const std::vector<Case> cases = {
      {"placed, last write flowing", true, {rates(Date{1}, 5, 5)}, true},
      {"placed, last write idle", true, {rates(Date{1}, 0, 0)}, true},
      {"placed, last write off", true, {TrafficSnapshot::empty()}, false},
      {"not placed", false, {rates(Date{1}, 5, 5)}, false},
      {"not known yet", std::nullopt, {rates(Date{1}, 5, 5)}, false},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    TrafficFeed feed;
    WidgetFixture widget;
    widget.link(feed);
    for (const auto& s : each.published) feed.publish(s);
    if (each.answer) widget.probes.at(0)(*each.answer);
    const std::size_t before = widget.written.size();
    feed.applicationWillTerminate();
    if (each.writesEmpty) {
      ASSERT_EQ(widget.written.size(), before + 1);
      EXPECT_EQ(widget.written.back(), TrafficSnapshot::empty());
      feed.applicationWillTerminate();
      EXPECT_EQ(widget.written.size(), before + 1) << "off was just written";
    } else {
      EXPECT_EQ(widget.written.size(), before);
    }
  }
}

TEST(TrafficFeedWidget, AnAnswerAfterTheFeedIsGoneIsDropped) {
  WidgetFixture widget;
  {
    TrafficFeed feed;
    widget.link(feed);
    feed.publish(rates(Date{1}, 5, 5));
  }
  widget.probes.at(0)(true);
  EXPECT_TRUE(widget.written.empty());
}

}  // namespace
}  // namespace corvane
