#include "corvane/platform/linux/FlowStageTimes.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "TempFolder.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Stage = FlowStageTimes::Stage;

TEST(FlowStageTimesTest, BucketsAreContiguousOrderedAndNarrow) {
  for (std::size_t bucket = 0; bucket + 1 < FlowStageTimes::bucketCount; ++bucket) {
    const std::chrono::nanoseconds start = FlowStageTimes::bucketStart(bucket);
    const std::chrono::nanoseconds next = FlowStageTimes::bucketStart(bucket + 1);
    ASSERT_LT(start, next) << bucket;
    EXPECT_EQ(FlowStageTimes::bucketOf(start), bucket);
    EXPECT_EQ(FlowStageTimes::bucketOf(next - 1ns), bucket) << bucket;
    // Never wider than a sixteenth of where it starts, past the first microseconds.
    if (start >= 2us) {
      EXPECT_LE((next - start) * 16, start) << bucket;
    }
  }
  EXPECT_EQ(FlowStageTimes::bucketOf(-5ns), 0u);
  EXPECT_EQ(FlowStageTimes::bucketOf(1h), FlowStageTimes::bucketCount - 1);
}

TEST(FlowStageTimesTest, AReadingShowsWhatWasRecordedAndTheDifferenceOfTwoWhatCameBetween) {
  testing::TempFolder folder;
  const auto file = folder.path() / "stages";
  auto times = FlowStageTimes::create(file);
  ASSERT_TRUE(times.has_value()) << times.error();
  for (int i = 0; i < 99; ++i) (*times)->record(Stage::attribution, 10us);
  (*times)->record(Stage::attribution, 2ms);
  const std::optional<FlowStageTimes::Reading> first = FlowStageTimes::read(file);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->count(Stage::attribution), 100u);
  EXPECT_EQ(first->count(Stage::verdict), 0u);
  EXPECT_EQ(first->quantileMicroseconds(Stage::verdict, 0.5), std::nullopt);
  EXPECT_NEAR(*first->quantileMicroseconds(Stage::attribution, 0.5), 10.0, 0.7);
  EXPECT_NEAR(*first->quantileMicroseconds(Stage::attribution, 1.0), 2000.0, 130.0);

  for (int i = 0; i < 10; ++i) (*times)->record(Stage::verdict, 40us);
  const std::optional<FlowStageTimes::Reading> second = FlowStageTimes::read(file);
  ASSERT_TRUE(second);
  const FlowStageTimes::Reading between = second->since(*first);
  EXPECT_EQ(between.count(Stage::attribution), 0u);
  EXPECT_EQ(between.count(Stage::verdict), 10u);
  EXPECT_NEAR(*between.quantileMicroseconds(Stage::verdict, 0.99), 40.0, 2.6);
}

TEST(FlowStageTimesTest, AMissingOrForeignFileIsNoReading) {
  testing::TempFolder folder;
  EXPECT_EQ(FlowStageTimes::read(folder.path() / "none"), std::nullopt);
  std::ofstream(folder.path() / "other") << "not a stage file";
  EXPECT_EQ(FlowStageTimes::read(folder.path() / "other"), std::nullopt);
  EXPECT_FALSE(FlowStageTimes::create(folder.path() / "missing-folder" / "stages").has_value());
}

}  // namespace
}  // namespace corvane
