// Paced writes on manual time: slice sizes and waits for each rate, the rate a large write really
// achieves, the unpaced and empty cases, a failed slice, and an end that cancels what waits.

#include "corvane/filter/inspector/relay/PacedWrite.hpp"

#include <gtest/gtest.h>

#include <map>
#include <numeric>

#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Bytes = RelayPipe::Bytes;

// A pipe whose writes complete on the scheduler's queue; it notes when each write began.
class TimedPipe final : public RelayPipe {
 public:
  TimedPipe(std::shared_ptr<ManualClock> clock, std::shared_ptr<ManualScheduler> scheduler)
      : clock_(std::move(clock)), scheduler_(std::move(scheduler)) {}

  void read(ReadCompletion) override {}
  void write(Bytes bytes, WriteCompletion completion) override {
    writes.push_back({clock_->monotonic(), bytes.size()});
    received.insert(received.end(), bytes.begin(), bytes.end());
    auto error = failNext;
    failNext.reset();
    scheduler_->post([completion = std::move(completion), error] { completion(error); });
  }
  void closeWrite() override {}

  struct Write {
    std::chrono::nanoseconds at;
    std::size_t length;
  };
  std::vector<Write> writes;
  Bytes received;
  std::optional<NetworkError> failNext;

 private:
  std::shared_ptr<ManualClock> clock_;
  std::shared_ptr<ManualScheduler> scheduler_;
};

class ScheduledHost final : public PacedWriteHost {
 public:
  explicit ScheduledHost(std::shared_ptr<ManualScheduler> scheduler) : scheduler_(std::move(scheduler)) {}

  bool pacingEnded() const override { return ended; }
  void pacingWait(std::chrono::nanoseconds delay, std::function<void()> task) override {
    timers.push_back(scheduler_->scheduleAfter(delay, std::move(task)));
  }
  void pacingFailed(const NetworkError& error) override { failures.push_back(error.description); }

  // What the relay's end does: cancels every wait it registered.
  void end() {
    ended = true;
    for (const auto id : timers) scheduler_->cancel(id);
  }

  bool ended = false;
  std::vector<Scheduler::TimerId> timers;
  std::vector<std::string> failures;

 private:
  std::shared_ptr<ManualScheduler> scheduler_;
};

struct PacingRig {
  Bytes bytes(std::size_t length) {
    Bytes out(length);
    std::iota(out.begin(), out.end(), std::uint8_t{0});
    return out;
  }
  // Runs the write to its end and gives when the continuation ran, measured from the start.
  std::optional<std::chrono::nanoseconds> run(Bytes payload, std::optional<std::int64_t> rate) {
    const auto start = clock->monotonic();
    std::optional<std::chrono::nanoseconds> doneAt;
    pacedWrite(host, std::move(payload), pipe, rate, [&] { doneAt = clock->monotonic() - start; });
    for (int guard = 0; guard < 100000 && !doneAt && (scheduler->pendingTasks() || scheduler->activeTimers());
         ++guard) {
      scheduler->runPending();
      if (!doneAt && scheduler->activeTimers()) scheduler->advance(1s);
    }
    return doneAt;
  }
  std::vector<std::size_t> lengths() const {
    std::vector<std::size_t> out;
    for (const auto& write : pipe->writes) out.push_back(write.length);
    return out;
  }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{780000000.0});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  std::shared_ptr<TimedPipe> pipe = std::make_shared<TimedPipe>(clock, scheduler);
  std::shared_ptr<ScheduledHost> host = std::make_shared<ScheduledHost>(scheduler);
};

TEST(PacingRateTest, SliceSizesAndRatesFollowTheRate) {
  struct Case {
    std::optional<std::int64_t> kbit;
    std::size_t slice;
    double bytesPerSecond;
  };
  const std::vector<Case> cases = {
      {1, 256, 125},   {8, 256, 1000},        {20, 256, 2500},
      {21, 262, 2625}, {1000, 12500, 125000}, {20'000'000, 125'000'000, 1'250'000'000},
  };
  for (const auto& c : cases) {
    const auto rate = PacingRate::of(c.kbit);
    ASSERT_TRUE(rate) << *c.kbit;
    EXPECT_EQ(rate->sliceSize, c.slice) << *c.kbit;
    EXPECT_DOUBLE_EQ(rate->bytesPerSecond, c.bytesPerSecond) << *c.kbit;
  }
  EXPECT_FALSE(PacingRate::of(std::nullopt));
  EXPECT_FALSE(PacingRate::of(0));
  EXPECT_FALSE(PacingRate::of(-5));
}

TEST(PacedWriteTest, EightKbitCutsTenThousandBytesIntoSlicesOf256AndTakesTenSeconds) {
  PacingRig rig;
  const auto payload = rig.bytes(10'000);
  const auto done = rig.run(payload, 8);
  ASSERT_TRUE(done);
  std::vector<std::size_t> expected(39, 256);
  expected.push_back(16);
  EXPECT_EQ(rig.lengths(), expected);
  EXPECT_EQ(rig.pipe->received, payload);
  // Each slice waits its own length at 1,000 bytes a second before the next one goes out.
  ASSERT_EQ(rig.pipe->writes.size(), 40u);
  const auto first = rig.pipe->writes.front().at;
  EXPECT_EQ(rig.pipe->writes[1].at - first, 256ms);
  EXPECT_EQ(rig.pipe->writes.back().at - first, 39 * 256ms);
  EXPECT_EQ(*done, 10s);
}

TEST(PacedWriteTest, ALargeResponseArrivesWithinTenPercentOfItsRate) {
  for (const std::int64_t kbit : {64, 1000, 8000}) {
    PacingRig rig;
    const std::size_t size = 1'000'000;
    const auto done = rig.run(rig.bytes(size), kbit);
    ASSERT_TRUE(done) << kbit;
    const double seconds = std::chrono::duration<double>(*done).count();
    const double achievedKbit = static_cast<double>(size) * 8 / 1000 / seconds;
    EXPECT_NEAR(achievedKbit, static_cast<double>(kbit), 0.1 * static_cast<double>(kbit)) << kbit;
    if (kbit == 1000) {
      EXPECT_EQ(rig.pipe->writes.size(), 80u);
      EXPECT_EQ(rig.pipe->writes[1].at - rig.pipe->writes[0].at, 100ms);
    }
  }
}

TEST(PacedWriteTest, WithoutARateTheBytesGoInOneWriteAndEmptyBytesWriteNothing) {
  for (const std::optional<std::int64_t> rate : {std::optional<std::int64_t>{}, std::optional<std::int64_t>{0}}) {
    PacingRig rig;
    const auto done = rig.run(rig.bytes(100'000), rate);
    ASSERT_TRUE(done);
    EXPECT_EQ(*done, 0ns);
    EXPECT_EQ(rig.lengths(), std::vector<std::size_t>{100'000});
  }
  PacingRig rig;
  bool ran = false;
  pacedWrite(rig.host, {}, rig.pipe, 8, [&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(rig.pipe->writes.empty());
}

TEST(PacedWriteTest, AFailedSliceReportsTheErrorAndRunsNothingMore) {
  PacingRig rig;
  rig.pipe->failNext = NetworkError{"Broken pipe", 32};
  const auto done = rig.run(rig.bytes(1000), 8);
  EXPECT_FALSE(done);
  EXPECT_EQ(rig.host->failures, std::vector<std::string>{"Broken pipe"});
  EXPECT_EQ(rig.pipe->writes.size(), 1u);
}

TEST(PacedWriteTest, AnEndWhileAWaitIsPendingWritesNoMoreAndSkipsTheContinuation) {
  PacingRig rig;
  bool ran = false;
  pacedWrite(rig.host, rig.bytes(10'000), rig.pipe, 8, [&] { ran = true; });
  rig.scheduler->runPending();
  rig.scheduler->advance(256ms);
  rig.scheduler->runPending();
  ASSERT_EQ(rig.pipe->writes.size(), 2u);
  rig.host->end();
  rig.scheduler->advance(20s);
  rig.scheduler->runPending();
  EXPECT_EQ(rig.pipe->writes.size(), 2u);
  EXPECT_FALSE(ran);
  EXPECT_EQ(rig.scheduler->activeTimers(), 0u);
}

}  // namespace
}  // namespace corvane
