// The raw tap's recording rhythm on manual time: an open session when the connection opens, one
// flush at most every half second while bytes flow (armed by the first chunk after the last
// one), one final session, and nothing after it.

#include "corvane/filter/inspector/relay/RawTap.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

class RawTapTest : public ::testing::Test {
 protected:
  RawTapTest() {
    connection.id = Uuid::random();
    connection.app.path = "/usr/bin/redis-cli";
    connection.remote = RemoteEndpoint{"192.0.2.7", 6379, std::nullopt};
    connection.opened = clock->now();
    tap = RawTap::make(connection, scheduler, clock,
                       [this](const InspectorSession& session) { recorded.push_back(session); });
  }

  void markOpen() {
    connection.connected = clock->now();
    tap->markOpen(connection);
  }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{700000000.0});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  InspectedConnection connection;
  std::vector<InspectorSession> recorded;
  RawTapPtr tap;
};

TEST_F(RawTapTest, ContinuousTrafficFlushesAtMostEveryHalfSecond) {
  markOpen();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].phase, SessionPhase::open);
  EXPECT_EQ(recorded[0].bytesSent, 0);
  EXPECT_TRUE(recorded[0].timing.connected.has_value());

  // A chunk every 100 ms for 1.2 s: the first arms a flush, which fires 500 ms later; the next
  // chunk arms the next one.
  for (int tick = 0; tick < 12; ++tick) {
    tap->take(Bytes(10, 'a'), FrameDirection::sent);
    scheduler->advance(100ms);
  }
  ASSERT_EQ(recorded.size(), 3u);
  EXPECT_EQ(recorded[1].phase, SessionPhase::open);
  EXPECT_EQ(recorded[1].bytesSent, 50);
  EXPECT_EQ(recorded[2].bytesSent, 100);
  EXPECT_NEAR(recorded[2].raw->frames.back().offset - recorded[1].raw->frames.back().offset, 0.5, 1e-6);

  tap->close(connection, std::nullopt);
  ASSERT_EQ(recorded.size(), 4u);
  EXPECT_EQ(recorded[3].phase, SessionPhase::complete);
  EXPECT_EQ(recorded[3].bytesSent, 120);
  EXPECT_TRUE(recorded[3].timing.completed.has_value());
}

TEST_F(RawTapTest, NothingIsRecordedAfterTheFinalSession) {
  markOpen();
  tap->take(Bytes(3, 'b'), FrameDirection::received);
  tap->close(connection, "upstream unreachable: Connection refused");
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[1].phase, SessionPhase::failed);
  EXPECT_EQ(recorded[1].failure, "upstream unreachable: Connection refused");
  EXPECT_EQ(recorded[1].bytesReceived, 3);

  scheduler->advance(1s);  // the flush armed before closing
  tap->take(Bytes(3, 'b'), FrameDirection::received);
  tap->close(connection, std::nullopt);
  scheduler->advance(1s);
  EXPECT_EQ(recorded.size(), 2u);
  EXPECT_EQ(tap->recorder().bytesReceived, 3);
}

TEST_F(RawTapTest, AFailureBeforeOpeningRecordsOnlyTheFailedSession) {
  clock->advance(20s);
  tap->close(connection, "upstream timed out");
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].phase, SessionPhase::failed);
  EXPECT_FALSE(recorded[0].timing.connected);
  EXPECT_NEAR(recorded[0].timing.completed.value_or(0), 20, 1e-6);
}

TEST_F(RawTapTest, AFlushThatFiresAfterTheTapIsGoneDoesNothing) {
  tap->take(Bytes(1, 'c'), FrameDirection::sent);
  tap.reset();
  scheduler->advance(1s);
  EXPECT_TRUE(recorded.empty());
}

}  // namespace
}  // namespace corvane
