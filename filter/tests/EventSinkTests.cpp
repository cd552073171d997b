// The event sink on a hand-stepped queue and on a real one: nothing queued without clients, the
// bound of 1000 waiting events, encoding and sending on the queue in order for every client,
// failures that lose one event only, and callers on many threads never held up by a stuck client.

#include "corvane/filter/EventSink.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Generous: only a hang, never a slow machine, should reach it.
constexpr auto hangGuard = 120s;

struct Delivery {
  AppEvent event;
  json::Value payload;
};

// Registered clients that record what each received. Optionally holds the first send until
// released, as a client that stopped reading would if sending waited for it.
class FakeClients final : public EventClients {
 public:
  explicit FakeClients(std::vector<std::string> names = {"app"}) : names_(std::move(names)) {}

  std::size_t registeredClientCount() override {
    std::lock_guard lock(mutex_);
    return names_.size();
  }

  // As the service's client list does: encoded once, and an event that cannot be is not sent.
  void broadcast(const FilterEvent& filterEvent) override {
    const json::Result<json::Value> frame = encodeFilterEvent(filterEvent);
    if (!frame) return;
    const AppEvent event = filterEvent.event();
    const json::Value& payload = frame->at("args").at(0);
    if (onSend) onSend();
    std::unique_lock lock(mutex_);
    ++sends_;
    changed_.wait(lock, [&] { return !holding_; });
    if (failNext_) {
      failNext_ = false;
      throw std::runtime_error("the connection went away");
    }
    for (const std::string& name : names_) received_[name].push_back(Delivery{event, payload});
    changed_.notify_all();
  }

  void setClients(std::vector<std::string> names) {
    std::lock_guard lock(mutex_);
    names_ = std::move(names);
  }
  void hold() {
    std::lock_guard lock(mutex_);
    holding_ = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      holding_ = false;
    }
    changed_.notify_all();
  }
  void failNextSend() {
    std::lock_guard lock(mutex_);
    failNext_ = true;
  }
  std::vector<Delivery> received(const std::string& name) {
    std::lock_guard lock(mutex_);
    return received_[name];
  }
  std::size_t sends() {
    std::lock_guard lock(mutex_);
    return sends_;
  }
  // Waits until `name` holds `count` events; false if that never happens.
  bool waitFor(const std::string& name, std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, hangGuard, [&] { return received_[name].size() >= count; });
  }

  // Runs at the start of each send, on the sending thread; set it before anything is posted.
  std::function<void()> onSend;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> names_;
  std::map<std::string, std::vector<Delivery>> received_;
  std::size_t sends_ = 0;
  bool holding_ = false;
  bool failNext_ = false;
};

// A serial queue that runs exactly what the test tells it to.
class SteppedQueue final : public Scheduler {
 public:
  void post(Task task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  TimerId scheduleAfter(std::chrono::nanoseconds, Task) override { throw std::logic_error("no timers here"); }
  TimerId scheduleRepeating(std::chrono::nanoseconds, Task) override { throw std::logic_error("no timers here"); }
  void cancel(TimerId) override {}

  bool runOne() {
    Task task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) return false;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
    return true;
  }
  std::size_t runAll() {
    std::size_t ran = 0;
    while (runOne()) ++ran;
    return ran;
  }
  std::size_t size() {
    std::lock_guard lock(mutex_);
    return tasks_.size();
  }

 private:
  std::mutex mutex_;
  std::deque<Task> tasks_;
};

FlowEvent flow(std::int32_t pid, std::uint16_t port) {
  FlowEvent event;
  event.id = Uuid::random();
  event.date = Date{760000000.0 + port};
  event.pid = pid;
  event.app = AppIdentity{"org.example.browser", "TEAM123", "/usr/bin/browser", std::nullopt};
  event.remote = RemoteEndpoint{"93.184.216.34", port, "example.com"};
  event.verdict = Verdict::allow;
  event.local = RemoteEndpoint{"10.0.0.2", 50000, std::nullopt};
  return event;
}

DNSActivity lookup(std::string name) {
  DNSActivity activity;
  activity.id = Uuid::random();
  activity.date = Date{760000001};
  activity.app = AppIdentity{"org.systemd.resolved", std::nullopt, "/usr/lib/systemd/systemd-resolved", std::nullopt};
  activity.pid = 400;
  activity.resolver = "1.1.1.1";
  activity.name = std::move(name);
  activity.type = 1;
  activity.answers = {"93.184.216.34"};
  activity.latency = 0.02;
  return activity;
}

std::uint16_t portOf(const Delivery& delivery) { return delivery.payload.at("remote").at("port").get<std::uint16_t>(); }

class EventSinkTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeClients> clients = std::make_shared<FakeClients>();
  std::shared_ptr<SteppedQueue> queue = std::make_shared<SteppedQueue>();
  EventSink sink{clients, queue};
};

TEST_F(EventSinkTest, WithoutClientsNothingIsQueued) {
  clients->setClients({});
  EXPECT_FALSE(sink.post(flow(100, 443)));
  EXPECT_FALSE(sink.post(lookup("example.com")));
  EXPECT_EQ(queue->size(), 0u);
  EXPECT_EQ(sink.pending(), 0u);

  clients->setClients({"cli"});
  EXPECT_TRUE(sink.post(flow(100, 443)));
  EXPECT_EQ(queue->size(), 1u);
  EXPECT_EQ(sink.pending(), 1u);
}

TEST_F(EventSinkTest, EncodesAndSendsOnTheQueueAsItsOwnEvent) {
  const FlowEvent event = flow(100, 443);
  const DNSActivity activity = lookup("example.com");
  ASSERT_TRUE(sink.post(event));
  ASSERT_TRUE(sink.post(activity));
  // Nothing happens on the caller's thread.
  EXPECT_EQ(clients->sends(), 0u);

  EXPECT_EQ(queue->runAll(), 2u);
  const std::vector<Delivery> got = clients->received("app");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].event, AppEvent::flowEvent);
  EXPECT_EQ(got[0].payload, json::to(event));
  const json::Result<FlowEvent> back = json::from<FlowEvent>(got[0].payload);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->id, event.id);
  EXPECT_EQ(back->local, event.local);
  EXPECT_EQ(got[1].event, AppEvent::dnsActivity);
  EXPECT_EQ(json::from<DNSActivity>(got[1].payload), activity);
  EXPECT_EQ(sink.pending(), 0u);
}

TEST_F(EventSinkTest, AThousandWaitingEventsTurnAwayTheNextUntilOneIsSent) {
  for (std::size_t i = 0; i < EventSink::maxPending; ++i) {
    ASSERT_TRUE(sink.post(flow(100, static_cast<std::uint16_t>(i)))) << i;
  }
  EXPECT_FALSE(sink.post(flow(100, 5000)));
  EXPECT_FALSE(sink.post(lookup("example.com")));
  EXPECT_EQ(queue->size(), EventSink::maxPending);
  EXPECT_EQ(sink.pending(), EventSink::maxPending);

  // An event counts until its send is over: posts made during the send are still turned away.
  std::vector<bool> acceptedDuringSend;
  clients->onSend = [&] { acceptedDuringSend.push_back(sink.post(flow(100, 6000))); };
  ASSERT_TRUE(queue->runOne());
  clients->onSend = nullptr;
  EXPECT_EQ(acceptedDuringSend, std::vector<bool>{false});
  EXPECT_EQ(sink.pending(), EventSink::maxPending - 1);

  EXPECT_TRUE(sink.post(flow(100, 7000)));
  EXPECT_FALSE(sink.post(flow(100, 7001)));

  queue->runAll();
  EXPECT_EQ(sink.pending(), 0u);
  const std::vector<Delivery> got = clients->received("app");
  ASSERT_EQ(got.size(), EventSink::maxPending + 1);
  EXPECT_EQ(portOf(got.front()), 0);
  EXPECT_EQ(portOf(got[EventSink::maxPending - 1]), EventSink::maxPending - 1);
  EXPECT_EQ(portOf(got.back()), 7000);
}

TEST_F(EventSinkTest, EveryClientGetsTheEventsInTheOrderTheyWereAccepted) {
  clients->setClients({"app", "cli", "second cli"});
  for (std::uint16_t port = 1; port <= 40; ++port) {
    ASSERT_TRUE(sink.post(flow(100, port)));
    if (port % 10 == 0) {
      ASSERT_TRUE(sink.post(lookup("host" + std::to_string(port) + ".example")));
    }
  }
  queue->runAll();

  const std::vector<Delivery> app = clients->received("app");
  ASSERT_EQ(app.size(), 44u);
  std::vector<std::string> order;
  for (const Delivery& d : app) {
    order.push_back(d.event == AppEvent::flowEvent ? std::to_string(portOf(d))
                                                   : d.payload.at("name").get<std::string>());
  }
  std::vector<std::string> expected;
  for (int port = 1; port <= 40; ++port) {
    expected.push_back(std::to_string(port));
    if (port % 10 == 0) expected.push_back("host" + std::to_string(port) + ".example");
  }
  EXPECT_EQ(order, expected);
  for (const char* other : {"cli", "second cli"}) {
    const std::vector<Delivery> got = clients->received(other);
    ASSERT_EQ(got.size(), app.size()) << other;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].payload, app[i].payload) << other << " " << i;
  }
}

TEST_F(EventSinkTest, AnEventThatCannotBeEncodedOrSentIsLostAlone) {
  FlowEvent broken = flow(100, 1);
  broken.date = Date{std::numeric_limits<double>::quiet_NaN()};
  DNSActivity brokenLookup = lookup("example.com");
  brokenLookup.latency = std::numeric_limits<double>::infinity();
  ASSERT_TRUE(sink.post(broken));
  ASSERT_TRUE(sink.post(brokenLookup));
  ASSERT_TRUE(sink.post(flow(100, 2)));
  ASSERT_TRUE(sink.post(flow(100, 3)));
  ASSERT_TRUE(sink.post(flow(100, 4)));

  ASSERT_TRUE(queue->runOne());
  ASSERT_TRUE(queue->runOne());
  EXPECT_EQ(clients->sends(), 0u);
  EXPECT_EQ(sink.pending(), 3u);

  clients->failNextSend();
  queue->runAll();
  const std::vector<Delivery> got = clients->received("app");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(portOf(got[0]), 3);
  EXPECT_EQ(portOf(got[1]), 4);
  EXPECT_EQ(sink.pending(), 0u);
}

// Many flow threads post while the only send under way is stuck. Every post returns at once;
// exactly the bound is kept, and once the client moves again each thread's events arrive in order.
TEST(EventSinkThreads, AStuckClientNeverHoldsUpTheCallers) {
  auto clients = std::make_shared<FakeClients>(std::vector<std::string>{"app", "cli"});
  auto queue = std::make_shared<ThreadScheduler>("test.events");
  EventSink sink{clients, queue};
  clients->hold();

  constexpr int threads = 8;
  constexpr int postsPerThread = 2000;
  std::atomic<std::size_t> accepted{0};
  std::vector<std::thread> posters;
  for (int t = 0; t < threads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < postsPerThread; ++i) {
        const bool ok =
            i % 5 == 4 ? sink.post(lookup("t" + std::to_string(t))) : sink.post(flow(t, static_cast<std::uint16_t>(i)));
        if (ok) accepted.fetch_add(1);
      }
    });
  }
  for (std::thread& poster : posters) poster.join();

  // Nothing was sent while the client was stuck, so nothing made room.
  EXPECT_EQ(accepted.load(), EventSink::maxPending);
  EXPECT_EQ(sink.pending(), EventSink::maxPending);

  clients->release();
  ASSERT_TRUE(clients->waitFor("cli", EventSink::maxPending));

  // A task queued now runs after every send and its count-down.
  std::promise<void> drained;
  queue->post([&] { drained.set_value(); });
  ASSERT_EQ(drained.get_future().wait_for(hangGuard), std::future_status::ready);
  EXPECT_EQ(sink.pending(), 0u);

  const std::vector<Delivery> app = clients->received("app");
  const std::vector<Delivery> cli = clients->received("cli");
  ASSERT_EQ(app.size(), EventSink::maxPending);
  ASSERT_EQ(cli.size(), EventSink::maxPending);
  std::map<std::int32_t, int> lastPort;
  for (std::size_t i = 0; i < app.size(); ++i) {
    ASSERT_EQ(app[i].payload, cli[i].payload) << i;
    if (app[i].event != AppEvent::flowEvent) continue;
    const auto pid = app[i].payload.at("pid").get<std::int32_t>();
    const int port = portOf(app[i]);
    auto [it, fresh] = lastPort.try_emplace(pid, port);
    if (!fresh) {
      EXPECT_LT(it->second, port) << "thread " << pid;
      it->second = port;
    }
  }

  EXPECT_TRUE(sink.post(flow(0, 1)));
}

TEST(EventSinkThreads, SendsOnTheFiltersEventQueueOnlyWhileAClientIsRegistered) {
  auto clients = std::make_shared<FakeClients>(std::vector<std::string>{});
  std::string sendingThread;
  clients->onSend = [&] {
    char name[32] = {};
    ::pthread_getname_np(::pthread_self(), name, sizeof name);
    sendingThread = name;
  };

  EventSink sink(clients, std::make_shared<ThreadScheduler>(std::string(EventSink::queueLabel)));
  EXPECT_FALSE(sink.post(flow(100, 1)));

  clients->setClients({"app"});
  EXPECT_TRUE(sink.post(flow(100, 2)));
  ASSERT_TRUE(clients->waitFor("app", 1));
  clients->setClients({});
  EXPECT_FALSE(sink.post(flow(100, 3)));

  const std::vector<Delivery> got = clients->received("app");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(portOf(got[0]), 2);
  EXPECT_EQ(sendingThread, "filter.events");
}

}  // namespace
}  // namespace corvane
