// The traffic meter on a manual clock: ticks, sleeping and waking, switching, rates and top programs.

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"
#include "corvane/shared/traffic/TrafficMeter.hpp"

namespace corvane {

// Readable rows in failure messages.
void PrintTo(const AppTraffic& app, std::ostream* out) {
  *out << "{" << app.bundleName << ", " << app.signingIdentifier.value_or("(none)") << ", " << app.path << ", "
       << app.upBytesPerSecond << ", " << app.downBytesPerSecond << "}";
}

namespace {

using namespace std::chrono_literals;

AppIdentity program(std::string path, std::optional<std::string> signing = std::nullopt) {
  return AppIdentity{std::move(signing), std::nullopt, std::move(path), std::nullopt};
}

// The snapshot as the service's edge writes it, so the tests read what a client receives.
std::string wireText(const TrafficSnapshot& snapshot) { return json::toText(snapshot).value(); }

class TrafficMeterTest : public ::testing::Test {
 protected:
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{1000}, 1h, 1h);
  std::shared_ptr<ManualScheduler> queue = std::make_shared<ManualScheduler>(clock);
  std::vector<std::string> sent;
  std::shared_ptr<TrafficMeter> meter = TrafficMeter::create(
      4.0, clock, queue, [this](const TrafficSnapshot& snapshot) { sent.push_back(wireText(snapshot)); });

  void enable(bool on = true) {
    meter->setEnabled(on);
    queue->runPending();
  }

  // The snapshots sent since the last call, decoded.
  std::vector<TrafficSnapshot> take() {
    std::vector<TrafficSnapshot> out;
    for (const std::string& bytes : sent) {
      auto snapshot = json::fromText<TrafficSnapshot>(bytes);
      EXPECT_TRUE(snapshot) << bytes;
      if (snapshot) out.push_back(*snapshot);
    }
    sent.clear();
    return out;
  }

  // Advances one window and gives the one snapshot that tick must send.
  TrafficSnapshot tick() {
    queue->advance(4s);
    std::vector<TrafficSnapshot> snapshots = take();
    EXPECT_EQ(snapshots.size(), 1u);
    return snapshots.empty() ? TrafficSnapshot{} : snapshots.back();
  }
};

TEST_F(TrafficMeterTest, SwitchedOnWithoutTrafficSendsOneZeroSnapshotThenSleeps) {
  enable();
  EXPECT_EQ(queue->activeTimers(), 1u);
  queue->advance(3999ms);
  EXPECT_TRUE(sent.empty()) << "the first tick comes a whole window after switching on";
  queue->advance(1ms);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0],
            R"({"downBytesPerSecond":0.0,"generatedAt":1004.0,"topApps":[],"totalDownBytes":0,"totalUpBytes":0,)"
            R"("upBytesPerSecond":0.0})");
  sent.clear();
  queue->advance(4s);
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(queue->activeTimers(), 0u);
  queue->advance(1h);
  EXPECT_TRUE(sent.empty());
}

TEST_F(TrafficMeterTest, TrafficAtEveryTickSendsASnapshotAtEveryTick) {
  enable();
  for (std::uint64_t round = 1; round <= 3; ++round) {
    meter->record(program("/usr/bin/curl"), 300, 800);
    meter->record(program("/usr/bin/curl"), 100, 0);
    const TrafficSnapshot s = tick();
    EXPECT_EQ(s.generatedAt, Date{1000.0 + 4.0 * static_cast<double>(round)});
    EXPECT_EQ(s.upBytesPerSecond, 100);
    EXPECT_EQ(s.downBytesPerSecond, 200);
    EXPECT_EQ(s.totalUpBytes, 400 * round);
    EXPECT_EQ(s.totalDownBytes, 800 * round);
    EXPECT_EQ(s.topApps, (std::vector<AppTraffic>{{"curl", std::nullopt, "/usr/bin/curl", 100, 200}}));
  }
  EXPECT_EQ(queue->activeTimers(), 1u);
}

TEST_F(TrafficMeterTest, WhenTrafficStopsOneZeroSnapshotThenNothingUntilTheNextByte) {
  const AppIdentity app = program("/opt/app/App", "com.example.app");
  enable();
  meter->record(app, 4000, 0);
  EXPECT_EQ(tick().upBytesPerSecond, 1000);

  const TrafficSnapshot idle = tick();
  EXPECT_EQ(idle.upBytesPerSecond, 0);
  EXPECT_EQ(idle.downBytesPerSecond, 0);
  EXPECT_EQ(idle.totalUpBytes, 4000u);
  EXPECT_TRUE(idle.topApps.empty()) << "a program is listed only while its counters grow";

  queue->advance(4s);
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(queue->activeTimers(), 0u);
  queue->advance(100s);
  EXPECT_TRUE(sent.empty());

  // The next byte wakes the meter at 1112; its first tick comes a whole window later and
  // measures from the moment of waking. Totals go on; the program's row counts from waking.
  meter->record(app, 0, 800);
  EXPECT_EQ(queue->pendingTasks(), 1u);
  queue->runPending();
  EXPECT_EQ(queue->activeTimers(), 1u);
  queue->advance(3999ms);
  EXPECT_TRUE(sent.empty());
  queue->advance(1ms);
  const std::vector<TrafficSnapshot> woken = take();
  ASSERT_EQ(woken.size(), 1u);
  EXPECT_EQ(woken[0].generatedAt, Date{1116});
  EXPECT_EQ(woken[0].upBytesPerSecond, 0);
  EXPECT_EQ(woken[0].downBytesPerSecond, 200);
  EXPECT_EQ(woken[0].totalUpBytes, 4000u);
  EXPECT_EQ(woken[0].totalDownBytes, 800u);
  EXPECT_EQ(woken[0].topApps, (std::vector<AppTraffic>{{"App", "com.example.app", "/opt/app/App", 0, 200}}));
}

TEST_F(TrafficMeterTest, SwitchingOffSendsTheEmptySnapshotOnceAndTotalsStartAgain) {
  const AppIdentity app = program("/usr/bin/wget");
  enable();
  meter->record(app, 1000, 0);
  tick();

  meter->setEnabled(false);
  EXPECT_TRUE(sent.empty()) << "the switch is carried out on the queue";
  queue->runPending();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], *json::toText(TrafficSnapshot::empty()));
  EXPECT_EQ(take()[0], TrafficSnapshot::empty());
  EXPECT_EQ(queue->activeTimers(), 0u);

  enable(false);                 // already off: nothing
  meter->record(app, 500, 500);  // not counted while off
  queue->advance(8s);
  EXPECT_TRUE(sent.empty());

  enable();
  meter->record(app, 40, 0);
  const TrafficSnapshot s = tick();
  EXPECT_EQ(s.totalUpBytes, 40u);
  EXPECT_EQ(s.totalDownBytes, 0u);
  EXPECT_EQ(s.upBytesPerSecond, 10);
}

TEST_F(TrafficMeterTest, SwitchingOffWhileAsleepSendsTheEmptySnapshotOnce) {
  enable();
  queue->advance(8s);  // zero snapshot, then asleep
  take();
  enable(false);
  EXPECT_EQ(take(), std::vector<TrafficSnapshot>{TrafficSnapshot::empty()});
}

TEST_F(TrafficMeterTest, SwitchingOnWhileOnKeepsTheCountersAndTheTimer) {
  enable();
  meter->record(program("/usr/bin/ssh"), 400, 0);
  queue->advance(2s);
  enable();
  EXPECT_EQ(queue->activeTimers(), 1u);
  queue->advance(2s);  // the tick of the first switch-on, 4 s after it
  const std::vector<TrafficSnapshot> snapshots = take();
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_EQ(snapshots[0].totalUpBytes, 400u);
  EXPECT_EQ(snapshots[0].upBytesPerSecond, 100);
}

struct ChunkCase {
  const char* name;
  std::int64_t up;
  std::int64_t down;
  std::uint64_t countedUp;
  std::uint64_t countedDown;
};

class TrafficMeterChunks : public TrafficMeterTest, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(TrafficMeterChunks, CountOnlyPositiveAmounts) {
  const ChunkCase& c = GetParam();
  enable();
  meter->record(program("/usr/bin/tool"), c.up, c.down);
  const TrafficSnapshot s = tick();
  EXPECT_EQ(s.totalUpBytes, c.countedUp);
  EXPECT_EQ(s.totalDownBytes, c.countedDown);
  EXPECT_EQ(s.topApps.size(), c.countedUp + c.countedDown > 0 ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrafficMeterChunks,
                         ::testing::Values(ChunkCase{"Nothing", 0, 0, 0, 0}, ChunkCase{"ZeroAndNegative", 0, -5, 0, 0},
                                           ChunkCase{"BothNegative", -7, -5, 0, 0},
                                           ChunkCase{"UpWithNegativeDown", 100, -5, 100, 0},
                                           ChunkCase{"DownWithNegativeUp", -1, 7, 0, 7}, ChunkCase{"Both", 3, 4, 3, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrafficMeterTest, EmptyChunksDoNotWakeASleepingMeter) {
  enable();
  queue->advance(8s);
  take();
  ASSERT_EQ(queue->activeTimers(), 0u);
  meter->record(program("/usr/bin/tool"), 0, 0);
  meter->record(program("/usr/bin/tool"), 0, -5);
  EXPECT_EQ(queue->pendingTasks(), 0u);
  queue->advance(20s);
  EXPECT_EQ(queue->activeTimers(), 0u);
  EXPECT_TRUE(sent.empty());
}

TEST_F(TrafficMeterTest, ProgramsAreKeyedBySigningIdentifierElseByPath) {
  enable();
  // One signing identifier, two executables: one row with the name and path of the first.
  meter->record(program("/opt/one/One", "com.example.shared"), 100, 0);
  meter->record(program("/opt/two/Two", "com.example.shared"), 300, 0);
  // No signing identifier: keyed by path.
  meter->record(program("/usr/bin/a"), 40, 0);
  meter->record(program("/usr/bin/a"), 40, 0);
  meter->record(program("/usr/bin/b"), 8, 0);
  // An empty signing identifier is a key like any other; it does not fall back to the path.
  meter->record(program("/usr/bin/x", ""), 20, 0);
  meter->record(program("/usr/bin/y", ""), 40, 0);
  meter->record(program("/usr/bin/b", ""), 4, 0);
  // Distinct rates, so the order is defined: largest first.
  EXPECT_EQ(tick().topApps, (std::vector<AppTraffic>{{"One", "com.example.shared", "/opt/one/One", 100, 0},
                                                     {"a", std::nullopt, "/usr/bin/a", 20, 0},
                                                     {"x", "", "/usr/bin/x", 16, 0},
                                                     {"b", std::nullopt, "/usr/bin/b", 2, 0}}));
}

class TrafficMeterTopApps : public TrafficMeterTest, public ::testing::WithParamInterface<int> {};

TEST_P(TrafficMeterTopApps, ListsTheTwelveLargestLargestFirstAndCountsEveryone) {
  const int programs = GetParam();
  enable();
  std::uint64_t totalUp = 0;
  std::uint64_t totalDown = 0;
  // Recorded smallest first, so the order of the list cannot come from the order of counting.
  for (int i = 1; i <= programs; ++i) {
    meter->record(program("/opt/p" + std::to_string(i) + "/P" + std::to_string(i)), 40 * i, 4 * i);
    totalUp += 40 * i;
    totalDown += 4 * i;
  }
  const TrafficSnapshot s = tick();
  const int listed = std::min(programs, 12);
  ASSERT_EQ(s.topApps.size(), static_cast<std::size_t>(listed));
  for (int k = 0; k < listed; ++k) {
    const int i = programs - k;
    EXPECT_EQ(s.topApps[k], (AppTraffic{"P" + std::to_string(i), std::nullopt,
                                        "/opt/p" + std::to_string(i) + "/P" + std::to_string(i), 10.0 * i, 1.0 * i}));
  }
  EXPECT_EQ(s.totalUpBytes, totalUp);
  EXPECT_EQ(s.totalDownBytes, totalDown);
  EXPECT_EQ(s.upBytesPerSecond, static_cast<double>(totalUp) / 4);
  EXPECT_EQ(s.downBytesPerSecond, static_cast<double>(totalDown) / 4);
}

INSTANTIATE_TEST_SUITE_P(Counts, TrafficMeterTopApps, ::testing::Values(1, 12, 13, 20));

struct IntervalCase {
  const char* name;
  double wallStep;  // the wall clock set forward or back after the first tick
  double upRate;    // for 100 bytes counted before the second tick
};

class TrafficMeterIntervals : public TrafficMeterTest, public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(TrafficMeterIntervals, RatesAreMeasuredOnTheWallClockAndNeverOverLessThanHalfASecond) {
  const IntervalCase& c = GetParam();
  const AppIdentity app = program("/usr/bin/rsync");
  enable();
  meter->record(app, 100, 0);
  tick();
  clock->advanceNow(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(c.wallStep)));
  meter->record(app, 100, 0);
  const TrafficSnapshot s = tick();
  EXPECT_DOUBLE_EQ(s.upBytesPerSecond, c.upRate);
  ASSERT_EQ(s.topApps.size(), 1u);
  EXPECT_DOUBLE_EQ(s.topApps[0].upBytesPerSecond, c.upRate);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrafficMeterIntervals,
                         ::testing::Values(IntervalCase{"SteadyTicks", 0, 25},
                                           IntervalCase{"StepBackToAlmostNoTime", -3.8, 200},
                                           IntervalCase{"StepBackPastTheLastTick", -10, 200},
                                           IntervalCase{"JumpForward", 96, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ExpiryCase {
  const char* name;
  int quietTicks;  // ticks without traffic from the program before it counts again
  const char* nameAfterwards;
};

class TrafficMeterExpiry : public TrafficMeterTest, public ::testing::WithParamInterface<ExpiryCase> {};

TEST_P(TrafficMeterExpiry, AProgramIdleForMoreThanTenMinutesIsForgotten) {
  const ExpiryCase& c = GetParam();
  const AppIdentity busy = program("/usr/bin/busy");
  enable();
  meter->record(program("/opt/one/One", "com.example.app"), 100, 0);
  meter->record(busy, 10, 0);
  EXPECT_EQ(tick().topApps.size(), 2u);
  for (int i = 0; i < c.quietTicks; ++i) {
    meter->record(busy, 10, 0);
    const TrafficSnapshot s = tick();
    ASSERT_EQ(s.topApps.size(), 1u) << "listed only during ticks in which it grew";
  }
  // A forgotten accumulator starts again from this chunk and takes this executable's name.
  meter->record(program("/opt/two/Two", "com.example.app"), 50, 0);
  meter->record(busy, 10, 0);
  const TrafficSnapshot s = tick();
  ASSERT_EQ(s.topApps.size(), 2u);
  EXPECT_EQ(s.topApps[0],
            (AppTraffic{c.nameAfterwards, "com.example.app",
                        std::string(c.nameAfterwards) == "One" ? "/opt/one/One" : "/opt/two/Two", 12.5, 0}));
}

// Last grown at the first tick (1004): at the 150th quiet tick (1604) it has been idle exactly
// 600 s and is kept; at the 151st (1608) 604 s, and it is forgotten at that tick.
INSTANTIATE_TEST_SUITE_P(Cases, TrafficMeterExpiry,
                         ::testing::Values(ExpiryCase{"IdleExactlyTenMinutesIsKept", 150, "One"},
                                           ExpiryCase{"IdleLongerIsForgotten", 151, "Two"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrafficMeterTest, ChunksFromManyThreadsAreAllCounted) {
  enable();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      const AppIdentity app = program("/usr/bin/worker" + std::to_string(t));
      for (int i = 0; i < 1000; ++i) meter->record(app, 1, 2);
    });
  }
  for (auto& thread : threads) thread.join();
  const TrafficSnapshot s = tick();
  EXPECT_EQ(s.totalUpBytes, 4000u);
  EXPECT_EQ(s.totalDownBytes, 8000u);
  ASSERT_EQ(s.topApps.size(), 4u);
  for (const AppTraffic& app : s.topApps) EXPECT_EQ(app.upBytesPerSecond, 250);
}

// Holds posted tasks back until released, so a test can put a chunk between the tick that puts
// the meter to sleep and the stop that tick submits.
class HeldScheduler final : public Scheduler {
 public:
  explicit HeldScheduler(std::shared_ptr<ManualScheduler> inner) : inner_(std::move(inner)) {}
  void post(Task task) override { held_.push_back(std::move(task)); }
  TimerId scheduleAfter(std::chrono::nanoseconds delay, Task task) override {
    return inner_->scheduleAfter(delay, std::move(task));
  }
  TimerId scheduleRepeating(std::chrono::nanoseconds interval, Task task) override {
    return inner_->scheduleRepeating(interval, std::move(task));
  }
  void cancel(TimerId id) override { inner_->cancel(id); }
  void release() {
    while (!held_.empty()) {
      Task task = std::move(held_.front());
      held_.pop_front();
      task();
    }
  }

 private:
  std::shared_ptr<ManualScheduler> inner_;
  std::deque<Task> held_;
};

TEST_F(TrafficMeterTest, AChunkBetweenFallingAsleepAndStoppingKeepsTheOneTimer) {
  auto held = std::make_shared<HeldScheduler>(queue);
  meter = TrafficMeter::create(4.0, clock, held,
                               [this](const TrafficSnapshot& snapshot) { sent.push_back(wireText(snapshot)); });
  meter->setEnabled(true);
  held->release();
  queue->advance(8s);  // the zero snapshot, then the tick that falls asleep and submits the stop
  take();
  queue->advance(1s);
  meter->record(program("/usr/bin/late"), 900, 0);  // wakes the meter at 1009, before the stop has run
  held->release();                                  // the stop sees it awake; the wake-up sees the timer still there
  EXPECT_EQ(queue->activeTimers(), 1u);
  // The old timer keeps its beat (a new one would tick at 1013): the next tick is at 1012,
  // measured from the wake.
  queue->advance(4s);
  const std::vector<TrafficSnapshot> snapshots = take();
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_EQ(snapshots[0].generatedAt, Date{1012});
  EXPECT_EQ(snapshots[0].upBytesPerSecond, 300);
}

TEST_F(TrafficMeterTest, AMeterThatIsGoneLeavesNoTimerAndIgnoresItsQueuedSteps) {
  enable();
  meter->setEnabled(false);  // queued, not yet run
  meter.reset();
  EXPECT_EQ(queue->activeTimers(), 0u);
  queue->advance(20s);
  EXPECT_TRUE(sent.empty());
}

TEST(TrafficMeterState, AdvanceComputesOneTickOnItsOwn) {
  TrafficMeter::State state = TrafficMeter::State::fresh(Date{0});
  EXPECT_EQ(state.advance(Date{4}), std::nullopt) << "disabled";
  state.enabled = true;
  state.apps["k"] = TrafficMeter::Accum{1000, 0, "K", "k", "/opt/K", Date{0}};
  state.totalUp = 1000;
  const auto first = state.advance(Date{4});
  ASSERT_TRUE(first);
  EXPECT_EQ(first->upBytesPerSecond, 250);
  EXPECT_EQ(state.previous, (std::unordered_map<std::string, TrafficMeter::Pair>{{"k", {1000, 0}}}));
  EXPECT_EQ(state.previousTotal, (TrafficMeter::Pair{1000, 0}));
  EXPECT_EQ(state.apps.at("k").lastActive, Date{4});
  EXPECT_EQ(state.lastTick, Date{4});

  const auto second = state.advance(Date{8});  // nothing grew: the zero snapshot
  ASSERT_TRUE(second);
  EXPECT_TRUE(state.publishedIdle);
  EXPECT_EQ(state.advance(Date{12}), std::nullopt);  // and asleep
  EXPECT_TRUE(state.sleeping);
  EXPECT_TRUE(state.apps.empty());
  EXPECT_TRUE(state.previous.empty());
  EXPECT_EQ(state.totalUp, 1000u) << "the totals outlast a sleep";
  EXPECT_EQ(state.advance(Date{16}), std::nullopt);
}

struct NameCase {
  const char* path;
  const char* name;
};

class TrafficMeterNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(TrafficMeterNames, AreTheLastPathComponentWithoutItsLastExtension) {
  EXPECT_EQ(TrafficMeter::displayName(GetParam().path), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrafficMeterNames,
                         ::testing::Values(NameCase{"/Applications/Mail.app/Contents/MacOS/Mail", "Mail"},
                                           NameCase{"/usr/local/bin/tool.sh", "tool"}, NameCase{"/opt/a.b.c", "a.b"},
                                           NameCase{"/usr/bin/curl", "curl"}, NameCase{"/opt/dir.d/prog", "prog"},
                                           NameCase{"/home/u/.hidden", ".hidden"}, NameCase{"/opt/app/", "app"},
                                           NameCase{"relative", "relative"}, NameCase{"", ""}));

}  // namespace
}  // namespace corvane
