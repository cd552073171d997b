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
#include "FakePolkitAuthority.hpp"
#include "TempFolder.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// One connection to the bus that sends PrepareForSleep, under logind's name or none.
class Sender {
 public:
  Sender(const std::string& address, bool asLogind) {
    int r = sd_bus_new(&bus_);
    if (r >= 0) r = sd_bus_set_address(bus_, address.c_str());
    if (r >= 0) r = sd_bus_set_bus_client(bus_, 1);
    if (r >= 0) r = sd_bus_start(bus_);
    if (r >= 0 && asLogind) r = sd_bus_request_name(bus_, "org.freedesktop.login1", 0);
    if (r < 0) ADD_FAILURE() << "the sender could not join the bus: " << std::strerror(-r);
  }
  ~Sender() { sd_bus_flush_close_unref(bus_); }

  // Sent, and the bus has passed it on before this returns: the bus answers a call only after the
  // messages sent before it.
  void prepareForSleep(bool sleeping) {
    ASSERT_GE(sd_bus_emit_signal(bus_, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
                                 "b", static_cast<int>(sleeping)),
              0);
    sd_bus_message* reply = nullptr;
    ASSERT_GE(sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                 "GetId", nullptr, &reply, ""),
              0);
    sd_bus_message_unref(reply);
  }

 private:
  sd_bus* bus_ = nullptr;
};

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
  Sender logind(daemon.address(), true);
  Sender stranger(daemon.address(), false);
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
  {
    SleepWatch watch(heard.record(), "unix:path=" + (folder / "nobody").string());
  }
  EXPECT_TRUE(heard.all().empty());
}

}  // namespace
}  // namespace corvane
