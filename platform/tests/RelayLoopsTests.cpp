// The relay loops: connections taken in turn spread over every loop, each loop one named thread;
// a task that throws on one loop is logged and that loop and the others go on; drain waits for
// what each loop already held; and the count a setting may name.

#include "corvane/platform/linux/RelayLoops.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <asio/post.hpp>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "corvane/platform/Log.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Waiting is for events the loops signal, never for a span of time.
constexpr auto kPatience = 30s;

std::string currentThreadName() {
  char name[16] = {};
  ::pthread_getname_np(::pthread_self(), name, sizeof name);
  return name;
}

// The thread name each of `count` turns of next() runs on, in turn order.
std::vector<std::string> threadsOfTurns(RelayLoops& loops, std::size_t count) {
  std::vector<std::future<std::string>> names;
  for (std::size_t turn = 0; turn < count; ++turn) {
    auto promise = std::make_shared<std::promise<std::string>>();
    names.push_back(promise->get_future());
    asio::post(loops.next(), [promise] { promise->set_value(currentThreadName()); });
  }
  std::vector<std::string> result;
  for (auto& name : names) {
    if (name.wait_for(kPatience) != std::future_status::ready) return {};
    result.push_back(name.get());
  }
  return result;
}

TEST(RelayLoops, ConnectionsTakenInTurnSpreadOverEveryLoopEachItsOwnNamedThread) {
  RelayLoops loops(3, "quillot.corvane.filter.relay");
  ASSERT_EQ(loops.size(), 3u);
  const std::vector<std::string> names = threadsOfTurns(loops, 7);
  EXPECT_EQ(names, (std::vector<std::string>{"filter.relay.1", "filter.relay.2", "filter.relay.3", "filter.relay.1",
                                             "filter.relay.2", "filter.relay.3", "filter.relay.1"}));
  // Each loop's timers run on that loop.
  for (std::size_t index = 0; index < loops.size(); ++index) {
    const SchedulerPtr timers = loops.timers(loops.executor(index));
    ASSERT_NE(timers, nullptr);
    std::promise<std::string> ran;
    timers->scheduleAfter(0ns, [&] { ran.set_value(currentThreadName()); });
    std::future<std::string> name = ran.get_future();
    ASSERT_EQ(name.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(name.get(), "filter.relay." + std::to_string(index + 1));
  }
  // An executor of no loop has none of their timers.
  asio::io_context other;
  EXPECT_EQ(loops.timers(other.get_executor()), nullptr);
}

TEST(RelayLoops, ATaskThatThrowsOnOneLoopIsLoggedAndThatLoopAndTheOthersGoOn) {
  ScopedLogCapture capture;
  RelayLoops loops(2, "quillot.corvane.filter.relay");
  asio::post(loops.executor(0), [] { throw std::runtime_error("a relay's fault"); });
  // Both loops, the failed one first, still run what comes after.
  std::promise<void> firstGoesOn;
  std::promise<void> secondGoesOn;
  asio::post(loops.executor(0), [&] { firstGoesOn.set_value(); });
  asio::post(loops.executor(1), [&] { secondGoesOn.set_value(); });
  EXPECT_EQ(firstGoesOn.get_future().wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(secondGoesOn.get_future().wait_for(kPatience), std::future_status::ready);
  EXPECT_TRUE(capture.sink().contains("A task on quillot.corvane.filter.relay.1 failed: a relay's fault."));
  EXPECT_FALSE(capture.sink().contains("relay.2 failed"));
}

TEST(RelayLoops, DrainWaitsForWhatEachLoopHeldAndStopEndsThemAll) {
  RelayLoops loops(3, "test.relay");
  // Each loop is held up until every task is queued, so drain cannot find one already idle.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::mutex mutex;
  std::map<std::size_t, int> ran;
  for (std::size_t index = 0; index < loops.size(); ++index) {
    asio::post(loops.executor(index), [released] { released.wait(); });
    for (int task = 0; task < 5; ++task) {
      asio::post(loops.executor(index), [&, index] {
        std::lock_guard lock(mutex);
        ++ran[index];
      });
    }
  }
  release.set_value();
  ASSERT_TRUE(loops.drain(kPatience));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(ran, (std::map<std::size_t, int>{{0, 5}, {1, 5}, {2, 5}}));
  }
  loops.stop();
  // Stopped loops run nothing more and drain says so.
  EXPECT_FALSE(loops.drain(10ms));
  loops.stop();
}

TEST(RelayLoops, ASettingNamesAWholeCountWithinBounds) {
  struct Case {
    const char* text;
    std::optional<std::size_t> count;
  };
  const std::vector<Case> cases = {{"1", 1},
                                   {"4", 4},
                                   {"64", 64},
                                   {"0", std::nullopt},
                                   {"65", std::nullopt},
                                   {"-2", std::nullopt},
                                   {"3 ", std::nullopt},
                                   {"two", std::nullopt},
                                   {"", std::nullopt},
                                   {"99999999999999999999999", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(RelayLoops::countFrom(c.text), c.count) << c.text;
  const std::size_t chosen = RelayLoops::defaultCount();
  EXPECT_GE(chosen, 1u);
  EXPECT_LE(chosen, RelayLoops::defaultMaximum);
  // No count at all still makes one loop.
  RelayLoops one(0, "test.relay");
  EXPECT_EQ(one.size(), 1u);
}

}  // namespace
}  // namespace corvane
