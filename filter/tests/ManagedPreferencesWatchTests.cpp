// The filter's own reading of managed.json on a manual scheduler: read at start, each change of
// the file handed on once, unchanged polls silent, an untrusted or removed file forcing nothing.

#include "corvane/filter/ManagedPreferencesWatch.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "TempFolder.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

struct WatchRig {
  WatchRig() {
    fs::create_directories(etc);
    ::chmod(etc.c_str(), 0755);
    watch = ManagedPreferencesWatch::create(
        ManagedPreferencesWatch::Environment{ManagedPreferences(file, static_cast<std::uint32_t>(::geteuid())), queue,
                                             [this](const ManagedSettings& managed) { handed.push_back(managed); }});
  }
  ~WatchRig() { watch->stop(); }

  void write(const std::string& text, mode_t mode = 0644) const {
    const fs::path aside = etc / ".managed.json.new";
    std::ofstream(aside, std::ios::trunc) << text;
    ::chmod(aside.c_str(), mode);
    fs::rename(aside, file);
  }
  void poll() { queue->advance(ManagedPreferencesWatch::pollInterval); }

  testing::TempFolder folder;
  fs::path etc = folder.path() / "etc";
  fs::path file = etc / "managed.json";
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{700'000'000});
  std::shared_ptr<ManualScheduler> queue = std::make_shared<ManualScheduler>(clock);
  std::vector<ManagedSettings> handed;
  ManagedPreferencesWatchPtr watch;
};

TEST(ManagedPreferencesWatch, ReadsAtStartAndHandsOnEachChangeOnce) {
  ScopedLogCapture capture;
  WatchRig rig;
  rig.write(R"({"LockSettings": true, "DefaultVerdict": "deny"})");
  rig.watch->start();
  ASSERT_EQ(rig.handed.size(), 1u);
  EXPECT_TRUE(rig.handed[0].lockSettings);
  EXPECT_EQ(rig.handed[0].defaultVerdict, Verdict::deny);
  EXPECT_EQ(rig.watch->current(), rig.handed[0]);
  EXPECT_TRUE(capture.sink().contains("managed preferences read, 2 keys forced"));

  for (int i = 0; i < 3; ++i) rig.poll();
  EXPECT_EQ(rig.handed.size(), 1u) << "an unchanged file is not handed on again";

  rig.write(R"({"LockSettings": true, "DefaultVerdict": "deny"})");
  rig.poll();
  EXPECT_EQ(rig.handed.size(), 1u) << "rewritten with the same payload: nothing new";

  rig.write(R"({"FilterAlwaysOn": true, "Mode": "expert"})");
  rig.poll();
  ASSERT_EQ(rig.handed.size(), 2u);
  EXPECT_TRUE(rig.handed[1].filterAlwaysOn);
  EXPECT_FALSE(rig.handed[1].lockSettings);
  EXPECT_TRUE(capture.sink().contains("managed preferences changed, 1 keys forced"));
  EXPECT_TRUE(capture.sink().contains("managed preference Mode ignored: expected \"simple\" or \"geek\""));

  fs::remove(rig.file);
  rig.poll();
  ASSERT_EQ(rig.handed.size(), 3u);
  EXPECT_EQ(rig.handed[2], ManagedSettings{}) << "no file forces nothing";
}

TEST(ManagedPreferencesWatch, AFileOthersCanChangeForcesNothingUntilItIsGuarded) {
  WatchRig rig;
  rig.write(R"({"LockSettings": true})", 0666);
  rig.watch->start();
  ASSERT_EQ(rig.handed.size(), 1u);
  EXPECT_FALSE(rig.handed[0].lockSettings);
  ASSERT_EQ(rig.handed[0].problems.size(), 1u);
  EXPECT_EQ(rig.handed[0].problems[0].key, ManagedSettings::fileKey);

  // Its mode alone changes: that is a change of the file.
  ::chmod(rig.file.c_str(), 0644);
  rig.poll();
  ASSERT_EQ(rig.handed.size(), 2u);
  EXPECT_TRUE(rig.handed[1].lockSettings);
}

TEST(ManagedPreferencesWatch, NothingIsHandedOnOnceStopped) {
  WatchRig rig;
  rig.watch->start();
  ASSERT_EQ(rig.handed.size(), 1u);
  EXPECT_EQ(rig.handed[0], ManagedSettings{});
  rig.watch->stop();
  rig.write(R"({"LockSettings": true})");
  rig.poll();
  rig.watch->check();
  EXPECT_EQ(rig.handed.size(), 1u);
}

}  // namespace
}  // namespace corvane
