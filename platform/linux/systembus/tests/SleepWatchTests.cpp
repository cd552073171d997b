// logind's word of sleep and resume, on a private message bus where the test plays logind (owning
// its name) and a stranger who sends the same signal without it.

#include "corvane/platform/systembus/SleepWatch.hpp"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Eventually.hpp"
#include "FakeLogind.hpp"
#include "FakePolkitAuthority.hpp"
#include "TempFolder.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

class Heard {
 public:
  std::function<void(bool)> record() {
    return [this](bool sleeping) {
      const std::lock_guard lock(mutex_);
      heard_.push_back(sleeping);
    };
  }
  std::vector<bool> all() const {
    const std::lock_guard lock(mutex_);
    return heard_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<bool> heard_;
};

TEST(SleepWatch, HearsLogindGoToSleepAndWakeAndNobodyElse) {
  testing::TempFolder folder;
  testing::PrivateBus daemon(folder.path());
  testing::FakeLogind logind(daemon.address());
  testing::FakeLogind stranger(daemon.address(), false);
  Heard heard;
  SleepWatch watch(heard.record(), daemon.address());

  // The watch joins the bus on its own thread: logind wakes the machine until it is heard, then
  // says it sleeps, which comes after every wake sent before.
  const bool joined = testing::eventually(
      [&] {
        logind.prepareForSleep(false);
        return !heard.all().empty();
      },
      20ms);
  ASSERT_TRUE(joined) << "the watch never heard logind";
  logind.prepareForSleep(true);
  ASSERT_TRUE(testing::eventually([&]() -> bool { return heard.all().back(); }));
  const std::size_t before = heard.all().size();

  stranger.prepareForSleep(false);
  logind.prepareForSleep(false);
  ASSERT_TRUE(testing::eventually([&] { return heard.all().size() > before; }));
  logind.prepareForSleep(true);
  ASSERT_TRUE(testing::eventually([&] { return heard.all().size() > before + 1; }));
  const std::vector<bool> all = heard.all();
  EXPECT_EQ(std::vector<bool>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
            (std::vector<bool>{false, true}))
      << "the stranger's wake-up was heard";
}

TEST(SleepWatch, ABusThatIsNotThereIsHeardFromNeverAndTheWatchStillStops) {
  testing::TempFolder folder;
  Heard heard;
  { SleepWatch watch(heard.record(), "unix:path=" + (folder / "nobody").string()); }
  EXPECT_TRUE(heard.all().empty());
}

}  // namespace
}  // namespace corvane
