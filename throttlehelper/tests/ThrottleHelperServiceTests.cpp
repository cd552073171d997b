#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>

#include "RecordingShaperKernel.hpp"
#include "TempFolder.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/throttlehelper/ThrottleHelperService.hpp"

namespace corvane {
namespace {

using testing::RecordingShaperKernel;

const ThrottlePlan first{std::nullopt, 1000000, {{64000, {{"10.0.0.2", 443}}}}};
const ThrottlePlan second{std::nullopt, std::nullopt, {{128000, {{"10.0.0.3", std::nullopt}}}}};

class ThrottleHelperServiceTest : public ::testing::Test {
 protected:
  std::shared_ptr<RecordingShaperKernel> kernel = std::make_shared<RecordingShaperKernel>();
  PacketShaper shaper{kernel};
  testing::TempFolder folder;
  std::filesystem::path stateFile = folder / "system" / "throttle-state.json";
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{800000000});

  std::unique_ptr<ThrottleHelperService> start() {
    auto service = std::make_unique<ThrottleHelperService>(shaper, stateFile, "3", clock);
    service->resumePersistedPlan();
    return service;
  }
  ThrottleHelperState stored() const {
    return json::fromText<ThrottleHelperState>(readFile(stateFile).value_or("")).value_or(ThrottleHelperState{second});
  }
};

TEST_F(ThrottleHelperServiceTest, ASuccessIsStoredPrivatelyAndResumedAtTheNextStart) {
  {
    auto service = start();
    EXPECT_EQ(service->status(), (ThrottleHelperStatus{false, std::nullopt, 0, "3", std::nullopt}));
    EXPECT_TRUE(service->apply(first).ok);
    EXPECT_EQ(stored().plan, first);
    EXPECT_EQ(service->status(), (ThrottleHelperStatus{true, 1000000, 1, "3", std::nullopt}));
    service->tearDownForExit();
  }
  struct ::stat info {};
  ASSERT_EQ(::stat(stateFile.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(stateFile.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0711u);
  // The exit left the file, and shaping gone.
  EXPECT_EQ(stored().plan, first);
  EXPECT_NE(kernel->root(2)->kind, "htb");

  auto again = start();
  EXPECT_EQ(kernel->root(2)->kind, "htb");
  EXPECT_EQ(again->status(), (ThrottleHelperStatus{true, 1000000, 1, "3", std::nullopt}));
}

TEST_F(ThrottleHelperServiceTest, AFailureKeepsTheLastSuccessStoredAndShowsTheError) {
  auto service = start();
  ASSERT_TRUE(service->apply(first).ok);
  kernel->failing = "class 2";
  const ThrottleHelperReply failed = service->apply(second);
  EXPECT_EQ(failed, ThrottleHelperReply::failure(std::string(throttle_messages::classFailed)));
  EXPECT_EQ(stored().plan, first);
  EXPECT_EQ(service->status(),
            (ThrottleHelperStatus{false, std::nullopt, 0, "3", std::string(throttle_messages::classFailed)}));
  kernel->failing.reset();
  auto restarted = start();
  EXPECT_EQ(restarted->state().plan, first);
  EXPECT_EQ(kernel->root(2)->kind, "htb");
}

TEST_F(ThrottleHelperServiceTest, ClearStoresTheEmptyPlanAndNothingIsAppliedAtTheNextStart) {
  auto service = start();
  ASSERT_TRUE(service->apply(first).ok);
  EXPECT_EQ(service->clear(), ThrottleHelperReply::success(ThrottlePlan::empty()));
  EXPECT_EQ(readFile(stateFile).value_or(""), R"({"plan":{"targets":[]}})");
  kernel->calls.clear();
  auto restarted = start();
  EXPECT_TRUE(kernel->calls.empty());
  EXPECT_FALSE(restarted->status().shaping);
}

TEST_F(ThrottleHelperServiceTest, APlanWithOnlyASlowCapStoresTheEmptyPlan) {
  auto service = start();
  EXPECT_EQ(service->apply(ThrottlePlan{std::nullopt, 5000, {}}), ThrottleHelperReply::success(ThrottlePlan::empty()));
  EXPECT_EQ(stored().plan, ThrottlePlan::empty());
  EXPECT_EQ(service->status(), (ThrottleHelperStatus{false, std::nullopt, 0, "3", std::nullopt}));
}

TEST_F(ThrottleHelperServiceTest, AnUnreadableStateFileIsMovedAsideAndNothingIsApplied) {
  std::filesystem::create_directories(stateFile.parent_path());
  std::ofstream(stateFile) << R"({"plan": {"capBitsPerSecond": "fast"}})";
  auto service = start();
  EXPECT_TRUE(kernel->calls.empty());
  EXPECT_EQ(service->state().plan, ThrottlePlan::empty());
  EXPECT_FALSE(std::filesystem::exists(stateFile));
  int aside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(stateFile.parent_path())) {
    if (entry.path().filename().string().starts_with("throttle-state.json.unreadable-")) ++aside;
  }
  EXPECT_EQ(aside, 1);
  ASSERT_TRUE(service->apply(first).ok);
  EXPECT_EQ(stored().plan, first);
}

}  // namespace
}  // namespace corvane
