#include <gtest/gtest.h>

#include <QSignalSpy>

#include "corvane/app/shell/PanelTimeline.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

TEST(PanelSchedule, ActiveRunsOnInactiveEndsAfterTheStart) {
  const Date start{1000};
  PanelSchedule::Entries active = PanelSchedule{15, true}.entries(start);
  EXPECT_EQ(active.next(), start);
  EXPECT_EQ(active.next(), start + 15);
  EXPECT_EQ(active.next(), start + 30);
  EXPECT_EQ(active.next(), start + 45);

  PanelSchedule::Entries inactive = PanelSchedule{15, false}.entries(start);
  EXPECT_EQ(inactive.next(), start);
  EXPECT_EQ(inactive.next(), std::nullopt);
  EXPECT_EQ(inactive.next(), std::nullopt);
}

struct TimelineFixture : ::testing::Test {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{5000});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
};

TEST_F(TimelineFixture, HiddenTimelineSchedulesNothing) {
  PanelTimeline timeline(scheduler, clock, 5s);
  QSignalSpy ticks(&timeline, &PanelTimeline::ticked);
  EXPECT_EQ(scheduler->activeTimers(), 0u);
  scheduler->advance(60s);
  EXPECT_EQ(ticks.count(), 0);
  EXPECT_FALSE(timeline.visible());
}

TEST_F(TimelineFixture, ShownTicksAtOnceAndEveryIntervalUntilHidden) {
  PanelTimeline timeline(scheduler, clock, 5s);
  QSignalSpy ticks(&timeline, &PanelTimeline::ticked);
  timeline.setVisible(true);
  EXPECT_EQ(ticks.count(), 1);
  EXPECT_EQ(timeline.date(), Date{5000});
  EXPECT_EQ(scheduler->activeTimers(), 1u);

  scheduler->advance(12s);
  EXPECT_EQ(ticks.count(), 3);
  EXPECT_EQ(timeline.date(), Date{5010});

  timeline.setVisible(false);
  EXPECT_EQ(scheduler->activeTimers(), 0u);
  scheduler->advance(60s);
  EXPECT_EQ(ticks.count(), 3);
  // The content stays as drawn last.
  EXPECT_EQ(timeline.date(), Date{5010});

  timeline.setVisible(true);
  EXPECT_EQ(ticks.count(), 4);
  EXPECT_EQ(timeline.date(), Date{5072});
  timeline.setVisible(true);
  EXPECT_EQ(scheduler->activeTimers(), 1u);
  EXPECT_EQ(ticks.count(), 4);
}

TEST_F(TimelineFixture, GoingAwayCancelsItsTimer) {
  {
    PanelTimeline timeline(scheduler, clock, 1s);
    timeline.setVisible(true);
    ASSERT_EQ(scheduler->activeTimers(), 1u);
  }
  EXPECT_EQ(scheduler->activeTimers(), 0u);
  scheduler->advance(5s);
}

}  // namespace
}  // namespace corvane
