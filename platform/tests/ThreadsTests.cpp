// One policy for every thread's tasks: a task that throws is logged and the queue, loop or timer
// goes on with the next; and one way to name threads.

#include <gtest/gtest.h>
#include <pthread.h>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "corvane/platform/Log.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/AsioLoopThread.hpp"
#include "corvane/platform/linux/IpcLoop.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"
#include "corvane/platform/linux/Threads.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Task = std::function<void()>;

// Waiting is for events the queues signal, never for a span of time.
constexpr auto kPatience = 30s;

TEST(ThreadName, KeepsTheLongestDottedTailThatFits) {
  struct Case {
    std::string label;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"filter.xpc", "filter.xpc"},
      {"exactly.fifteen", "exactly.fifteen"},
      {"quillot.corvane.filter.traffic", "filter.traffic"},
      {"quillot.corvane.filter.configuration", "configuration"},
      {"quillot.corvane.services", "services"},
      // A dot just before the cut keeps the tail that starts there whole.
      {"abc.exactly.fifteen", "exactly.fifteen"},
      {"averyveryverylonglabelwithoutdots", "abelwithoutdots"},
  };
  for (const Case& c : cases) {
    const std::string name = threadName(c.label);
    EXPECT_LE(name.size(), 15u) << c.label;
    EXPECT_EQ(name, c.name) << c.label;
  }
}

std::string currentThreadName() {
  char name[16] = {};
  ::pthread_getname_np(::pthread_self(), name, sizeof name);
  return name;
}

TEST(ThreadName, SchedulersAndLoopsNameTheirThreadsFromTheirLabel) {
  std::promise<std::string> scheduled;
  ThreadScheduler scheduler("quillot.corvane.filter.traffic");
  scheduler.post([&] { scheduled.set_value(currentThreadName()); });
  std::future<std::string> schedulerName = scheduled.get_future();
  ASSERT_EQ(schedulerName.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(schedulerName.get(), "filter.traffic");

  std::promise<std::string> looped;
  IpcLoop loop("quillot.corvane.filter.xpc");
  ASSERT_TRUE(loop.post([&] { looped.set_value(currentThreadName()); }));
  std::future<std::string> loopName = looped.get_future();
  ASSERT_EQ(loopName.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(loopName.get(), "filter.xpc");

  std::promise<std::string> proxied;
  AsioLoopThread proxyLoop("quillot.corvane.filter.proxy");
  asio::post(proxyLoop.executor(), [&] { proxied.set_value(currentThreadName()); });
  std::future<std::string> proxyName = proxied.get_future();
  ASSERT_EQ(proxyName.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(proxyName.get(), "filter.proxy");
}

// Runs `tasks` in order on one kind of queue labelled `label`, and returns once it has run them.
using Queue = std::function<void(const std::string& label, const std::vector<Task>& tasks)>;

struct QueueCase {
  const char* name;
  // How the queue's failures name it.
  const char* where;
  Queue run;
};

// The last of `tasks` is followed by one that signals, so the queue is known to have gone past all.
void runThenWait(const std::function<void(Task)>& submit, const std::vector<Task>& tasks) {
  std::promise<void> done;
  for (const Task& task : tasks) submit(task);
  submit([&] { done.set_value(); });
  ASSERT_EQ(done.get_future().wait_for(kPatience), std::future_status::ready);
}

const std::vector<QueueCase>& queueCases() {
  static const std::vector<QueueCase> cases = {
      {"thread scheduler, posted", "test.queue",
       [](const std::string& label, const std::vector<Task>& tasks) {
         ThreadScheduler scheduler(label);
         runThenWait([&](Task task) { scheduler.post(std::move(task)); }, tasks);
       }},
      {"thread scheduler, timers", "test.queue",
       [](const std::string& label, const std::vector<Task>& tasks) {
         ThreadScheduler scheduler(label);
         auto delay = 0ms;
         runThenWait([&](Task task) { scheduler.scheduleAfter(delay += 1ms, std::move(task)); }, tasks);
       }},
      {"IPC loop", "test.queue",
       [](const std::string& label, const std::vector<Task>& tasks) {
         IpcLoop loop(label);
         runThenWait([&](Task task) { ASSERT_TRUE(loop.post(std::move(task))); }, tasks);
       }},
      {"Asio loop thread, posted", "test.queue",
       [](const std::string& label, const std::vector<Task>& tasks) {
         AsioLoopThread loop(label);
         runThenWait([&](Task task) { asio::post(loop.executor(), std::move(task)); }, tasks);
       }},
      // A relay's callbacks come from its sockets' and timers' completions, not only from posts.
      {"Asio loop thread, timer completions", "test.queue",
       [](const std::string& label, const std::vector<Task>& tasks) {
         AsioLoopThread loop(label);
         std::vector<std::shared_ptr<asio::steady_timer>> timers;
         auto delay = 0ms;
         runThenWait(
             [&](Task task) {
               auto timer = std::make_shared<asio::steady_timer>(loop.context(), delay += 1ms);
               timer->async_wait([task = std::move(task)](const std::error_code&) { task(); });
               timers.push_back(std::move(timer));
             },
             tasks);
         loop.stop();
       }},
      {"manual scheduler, posted", "a manual scheduler",
       [](const std::string&, const std::vector<Task>& tasks) {
         ManualScheduler scheduler(std::make_shared<ManualClock>(Date{100}));
         for (const Task& task : tasks) scheduler.post(task);
         EXPECT_EQ(scheduler.runPending(), tasks.size());
       }},
      {"manual scheduler, timers", "a manual scheduler",
       [](const std::string&, const std::vector<Task>& tasks) {
         ManualScheduler scheduler(std::make_shared<ManualClock>(Date{100}));
         auto delay = 0s;
         for (const Task& task : tasks) scheduler.scheduleAfter(delay += 1s, task);
         scheduler.advance(delay);
         EXPECT_EQ(scheduler.activeTimers(), 0u);
       }},
  };
  return cases;
}

TEST(TaskPolicy, ATaskThatThrowsIsLoggedAndTheNextOneRunsOnEveryKindOfQueue) {
  for (const QueueCase& queue : queueCases()) {
    SCOPED_TRACE(queue.name);
    ScopedLogCapture capture;
    std::mutex mutex;
    std::vector<int> ran;
    auto note = [&](int value) {
      return [&, value] {
        std::lock_guard lock(mutex);
        ran.push_back(value);
      };
    };
    queue.run("test.queue", {[] { throw std::runtime_error("boom"); }, note(1), [] { throw 7; }, note(2)});
    std::lock_guard lock(mutex);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    std::vector<std::string> faults;
    for (const LogLine& line : capture.sink().lines()) {
      if (line.level == LogLevel::fault) faults.push_back(line.message);
    }
    const std::string where = queue.where;
    EXPECT_EQ(faults,
              (std::vector<std::string>{"A task on " + where + " failed: boom.", "A task on " + where + " failed."}));
  }
}

TEST(TaskPolicy, ARepeatingTimerThatThrowsKeepsFiring) {
  ScopedLogCapture capture;
  {
    ManualScheduler scheduler(std::make_shared<ManualClock>(Date{100}));
    int fired = 0;
    scheduler.scheduleRepeating(1s, [&] {
      ++fired;
      throw std::runtime_error("tick");
    });
    scheduler.advance(3s);
    EXPECT_EQ(fired, 3);
  }
  std::mutex mutex;
  int fired = 0;
  std::promise<void> third;
  // Made last, so it is gone before what its timer touches.
  ThreadScheduler scheduler("test.repeating");
  scheduler.scheduleRepeating(1ms, [&] {
    std::lock_guard lock(mutex);
    if (++fired == 3) third.set_value();
    if (fired <= 3) throw std::runtime_error("tick");
  });
  ASSERT_EQ(third.get_future().wait_for(kPatience), std::future_status::ready);
  EXPECT_TRUE(capture.sink().contains("A task on test.repeating failed: tick."));
}

}  // namespace
}  // namespace corvane
