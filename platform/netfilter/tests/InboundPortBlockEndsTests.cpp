// When timed inbound port blocks end, on manual time: their ends go by the boot clock, which
// counts a suspend, and a timer on that clock (here a stand-in the test fires) ends them. No
// kernel table is attached, so what the set would hold is read from inForce().

#include <netinet/in.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Eventually.hpp"
#include "FakeLogind.hpp"
#include "FakePolkitAuthority.hpp"
#include "TempFolder.hpp"
#include "corvane/platform/netfilter/InboundPortBlocks.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/systembus/SleepWatch.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

constexpr Date start{800'000'000};
constexpr std::chrono::nanoseconds bootAtStart = 40s;

// The boot-clock timer: it keeps the moment it was set to and fires, as the kernel's does, once
// the clock's boot time has reached it.
struct BootAlarm {
  std::optional<std::chrono::nanoseconds> at;
  int settings = 0;

  InboundPortBlocks::WakeAt wakeAt() {
    return [this](std::optional<std::chrono::nanoseconds> moment) {
      at = moment;
      ++settings;
    };
  }
  // True when it fired.
  bool fireIfDue(const Clock& clock, InboundPortBlocks& blocks) {
    if (!at || clock.continuous() < *at) return false;
    at.reset();
    blocks.endDue();
    return true;
  }
};

class InboundPortBlockEndsTest : public ::testing::Test {
 protected:
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(start, 7s, bootAtStart);
  BootAlarm alarm_;
  InboundPortBlocks blocks_{clock_, alarm_.wakeAt()};
};

const InboundPortBlock hourTCP{IPPROTO_TCP, 8080, start + 3600};
const InboundPortBlock foreverUDP{IPPROTO_UDP, 8080, std::nullopt};

TEST_F(InboundPortBlockEndsTest, AnHoursBlockEndsWhenTheBootClockPassesItsEndThoughTheMonotonicClockStoodStill) {
  blocks_.set({hourTCP});
  EXPECT_EQ(blocks_.inForce(), std::vector{hourTCP});
  ASSERT_EQ(alarm_.at, bootAtStart + 3600s);

  // A night asleep: the monotonic clock, which nftables' timeouts follow, does not move.
  clock_->sleep(8h);
  EXPECT_EQ(clock_->monotonic(), 7s);
  EXPECT_TRUE(alarm_.fireIfDue(*clock_, blocks_));
  EXPECT_TRUE(blocks_.inForce().empty());
  EXPECT_EQ(alarm_.at, std::nullopt) << "no timed block is left to wait for";
}

// What the clocks do after an hour's TCP block is set, and whether it holds once the timer had
// its chance to fire.
struct ClockCase {
  std::string name;
  std::function<void(ManualClock&)> move;
  bool held;
};

TEST_F(InboundPortBlockEndsTest, TheBlockEndsByTheBootClockWhateverTheOtherClocksDo) {
  const std::vector<ClockCase> cases = {
      {"asleep past the end", [](ManualClock& c) { c.sleep(3601s); }, false},
      {"asleep short of the end", [](ManualClock& c) { c.sleep(3599s); }, true},
      {"awake past the end", [](ManualClock& c) { c.advance(3601s); }, false},
      {"half awake, half asleep, past the end",
       [](ManualClock& c) {
         c.advance(1800s);
         c.sleep(1801s);
       },
       false},
      {"the monotonic clock alone past the end", [](ManualClock& c) { c.advanceMonotonic(3601s); }, true},
      // Setting the time back lengthens no block: the boot clock still ends it on time.
      {"the wall clock set back, then asleep past the end",
       [](ManualClock& c) {
         c.setNow(start - 7200);
         c.sleep(3601s);
       },
       false},
  };
  for (const ClockCase& clockCase : cases) {
    SCOPED_TRACE(clockCase.name);
    auto clock = std::make_shared<ManualClock>(start, 7s, bootAtStart);
    BootAlarm alarm;
    InboundPortBlocks blocks(clock, alarm.wakeAt());
    blocks.set({hourTCP});
    clockCase.move(*clock);
    alarm.fireIfDue(*clock, blocks);
    EXPECT_EQ(blocks.inForce().empty(), !clockCase.held);
  }
}

TEST_F(InboundPortBlockEndsTest, AtResumeABlockTheWallClockEndedGoesAsInTheFiltersOwnCheck) {
  blocks_.set({hourTCP});
  // The time set forward past the end: the filter's own check lets the port through now, and the
  // next reckoning (a resume, a timer) takes it out of the set too.
  clock_->setNow(start + 3601);
  EXPECT_FALSE(alarm_.fireIfDue(*clock_, blocks_));
  blocks_.endDue();
  EXPECT_TRUE(blocks_.inForce().empty());
}

TEST_F(InboundPortBlockEndsTest, EachEndSetsTheTimerToTheNextAndAnEndedFirstBlockKeepsItsPortOpen) {
  const InboundPortBlock tenMinutesUDP{IPPROTO_UDP, 5353, start + 600};
  const InboundPortBlock foreverAfterHourTCP{IPPROTO_TCP, 8080, std::nullopt};
  blocks_.set({hourTCP, tenMinutesUDP, foreverUDP, foreverAfterHourTCP});
  EXPECT_EQ(blocks_.inForce(), (std::vector{hourTCP, tenMinutesUDP, foreverUDP}));
  EXPECT_EQ(alarm_.at, bootAtStart + 600s);

  clock_->sleep(601s);
  EXPECT_TRUE(alarm_.fireIfDue(*clock_, blocks_));
  EXPECT_EQ(blocks_.inForce(), (std::vector{hourTCP, foreverUDP}));
  EXPECT_EQ(alarm_.at, bootAtStart + 3600s);

  clock_->advance(3000s);
  EXPECT_TRUE(alarm_.fireIfDue(*clock_, blocks_));
  // The first block of TCP 8080 decided it: once it ends, the later one does not take over.
  EXPECT_EQ(blocks_.inForce(), std::vector{foreverUDP});
  EXPECT_EQ(alarm_.at, std::nullopt);
}

TEST_F(InboundPortBlockEndsTest, AnEndUnderASecondAwayIsRoundedUpNotDropped) {
  const InboundPortBlock nearlyOver{IPPROTO_TCP, 22, start + 0.25};
  blocks_.set({nearlyOver, InboundPortBlock{IPPROTO_TCP, 23, start}});
  EXPECT_EQ(blocks_.inForce(), std::vector{nearlyOver}) << "an end already come is no block";
  ASSERT_TRUE(alarm_.at.has_value());
  EXPECT_GE(*alarm_.at, bootAtStart + 250ms);
  clock_->sleep(249ms);
  EXPECT_FALSE(alarm_.fireIfDue(*clock_, blocks_));
  EXPECT_EQ(blocks_.inForce(), std::vector{nearlyOver});
  clock_->sleep(1ms);
  EXPECT_TRUE(alarm_.fireIfDue(*clock_, blocks_));
  EXPECT_TRUE(blocks_.inForce().empty());
}

TEST(InboundPortBlockResumeTest, LogindsWordOfAResumeEndsWhatTheClocksHaveEnded) {
  testing::TempFolder folder;
  testing::PrivateBus daemon(folder.path());
  testing::FakeLogind logind(daemon.address());
  auto clock = std::make_shared<ManualClock>(start, 7s, bootAtStart);
  BootAlarm alarm;
  auto blocks = std::make_shared<InboundPortBlocks>(clock, alarm.wakeAt());
  const std::unique_ptr<SleepWatch> watch = endInboundBlocksAtResume(blocks, daemon.address());
  blocks->set({hourTCP, foreverUDP});

  // The time set forward past the end while asleep: the boot timer is not due, the wall clock
  // says the block has ended. logind is told until the watch has joined the bus and heard it.
  clock->setNow(start + 3601);
  ASSERT_FALSE(alarm.fireIfDue(*clock, *blocks));
  const bool ended = testing::eventually(
      [&] {
        logind.prepareForSleep(false);
        return blocks->inForce() == std::vector{foreverUDP};
      },
      20ms);
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace corvane
