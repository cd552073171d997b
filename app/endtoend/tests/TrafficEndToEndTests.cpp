// The traffic road against the real filter on its stand-in host: the filter's traffic reports
// reach the throughput monitor through the feed, the history accrues and is written to its file,
// and a later run of the application merges what it accrues into what the first one wrote.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <memory>

#include "ApplicationFilter.hpp"
#include "QtTestSupport.hpp"
#include "SleepingProgram.hpp"
#include "TempFolder.hpp"
#include "corvane/app/filtercontrol/FilterEventLinks.hpp"
#include "corvane/app/filtercontrol/FilterPromptLink.hpp"
#include "corvane/app/filtercontrol/XPCClient.hpp"
#include "corvane/app/prompts/PromptCenter.hpp"
#include "corvane/app/shell/MainThreadScheduler.hpp"
#include "corvane/app/traffic/ThroughputMonitor.hpp"
#include "corvane/app/traffic/TrafficFeed.hpp"
#include "corvane/app/traffic/TrafficFiles.hpp"
#include "corvane/platform/linux/SystemClock.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::tcpFlow;

// One run of the application's traffic side: its feed linked to the filter, its monitor with the
// history store of the test's folder.
struct ApplicationRun {
  ApplicationRun(const std::filesystem::path& historyFile, ClockPtr clock, SchedulerPtr scheduler)
      : store(historyFile, clock),
        client(XPCClient::Settings::fromEnvironment(std::nullopt), scheduler),
        prompts(scheduler, clock) {
    linkTrafficFeed(client, feed);
    prompts.setLink(std::make_shared<FilterPromptLink>(&client, &prompts));
    ThroughputMonitor::Links links;
    links.feed = &feed;
    links.clock = clock;
    links.scheduler = scheduler;
    links.loadHistory = [this](std::function<void(TrafficHistory)> done) { done(store.load()); };
    links.readHistory = [this] { return store.load(); };
    links.writeHistory = [this](const TrafficHistory& history) { return store.save(history); };
    monitor = std::make_unique<ThroughputMonitor>(std::move(links));
    monitor->start();
    client.start();
  }

  // Bytes per program in the monitor's history, over every day.
  double historyBytes() const {
    double sum = 0;
    for (const auto& [day, usage] : monitor->history().days) {
      for (const auto& [key, bytes] : usage) sum += bytes.up + bytes.down;
    }
    return sum;
  }

  TrafficHistoryStore store;
  TrafficFeed feed;
  XPCClient client;
  PromptCenter prompts;
  std::unique_ptr<ThroughputMonitor> monitor;
};

double fileBytes(const TrafficHistory& history) {
  double sum = 0;
  for (const auto& [day, usage] : history.days) {
    for (const auto& [key, bytes] : usage) sum += bytes.up + bytes.down;
  }
  return sum;
}

class TrafficEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::unlessApplicationFilterCanRun()) GTEST_SKIP() << *why;
    daemon = testing::startFilterForApplication(folder.path() / "filter");
    ASSERT_NE(daemon, nullptr);
    historyFile = folder.path() / "group" / "traffic-history.json";
  }

  bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
    return testing::processEventsUntil(done, limit);
  }

  // An allowed flow of a program of the test's: held for a prompt, answered for ever.
  std::optional<NewFlow> allowedFlow(ApplicationRun& run) {
    EXPECT_TRUE(until([&] { return run.client.isConnected(); })) << daemon->log();
    control = daemon->control();
    if (!control) return std::nullopt;
    const NewFlow flow = tcpFlow("203.0.113.20", 443);
    auto held = control->newFlowOfProcess(flow, program.pid);
    if (!held) return std::nullopt;
    if (held->verdict == NewFlowVerdict::pause()) {
      if (!until([&] { return !run.prompts.pending().empty(); })) return std::nullopt;
      run.prompts.resolve(run.prompts.pending().front().id,
                          PromptDecision{Verdict::allow, RuleScope::forever, RuleGranularity::app});
      if (!control->waitForResume(flow.identifier, 15s)) return std::nullopt;
    }
    return flow;
  }

  // Sends data on the flow every quarter second until `done` holds.
  bool trafficUntil(const NewFlow& flow, const std::function<bool()>& done) {
    const std::array<std::uint8_t, 4096> bytes{};
    auto last = std::chrono::steady_clock::now() - 1s;
    return until(
        [&] {
          if (std::chrono::steady_clock::now() - last >= 250ms) {
            last = std::chrono::steady_clock::now();
            (void)control->data(flow.identifier, FilterFlowDirection::outbound, bytes);
            (void)control->data(flow.identifier, FilterFlowDirection::inbound, bytes);
          }
          return done();
        },
        45s);
  }

  testing::TempFolder folder;
  std::unique_ptr<testing::FilterDaemon> daemon;
  std::unique_ptr<FilterHostControlClient> control;
  testing::SleepingProgram program;
  std::filesystem::path historyFile;
  ClockPtr clock = std::make_shared<SystemClock>();
  SchedulerPtr scheduler = std::make_shared<MainThreadScheduler>();
};

TEST_F(TrafficEndToEnd, ReportsReachTheMonitorTheHistoryIsWrittenAndALaterRunMergesIntoIt) {
  double firstRun = 0;
  {
    ApplicationRun run(historyFile, clock, scheduler);
    const auto flow = allowedFlow(run);
    ASSERT_TRUE(flow.has_value()) << daemon->log();
    ASSERT_TRUE(trafficUntil(*flow, [&] {
      return run.monitor->fresh() && run.monitor->snapshot().upBytesPerSecond > 0 && run.historyBytes() > 0;
    })) << daemon->log();
    EXPECT_TRUE(run.monitor->historyLoaded());
    EXPECT_FALSE(run.monitor->session().empty());
    EXPECT_GT(run.monitor->rawPeak(), 0);
    EXPECT_FALSE(run.monitor->topApps(10).empty());
    // The program the filter named is the one credited, under its key.
    const std::string key = run.monitor->snapshot().topApps.front().identity();
    EXPECT_TRUE(run.monitor->session().contains(key));

    // Quitting writes the history whatever the interval.
    run.monitor->handleTermination();
    ASSERT_TRUE(std::filesystem::exists(historyFile));
    const TrafficHistory stored = run.store.load();
    firstRun = fileBytes(stored);
    EXPECT_GT(firstRun, 0);
    EXPECT_TRUE(stored.apps.contains(key));
    struct ::stat info {};
    ASSERT_EQ(::stat(historyFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  {
    // The next run starts from the file and adds to it.
    ApplicationRun run(historyFile, clock, scheduler);
    EXPECT_TRUE(run.monitor->historyLoaded());
    EXPECT_NEAR(run.historyBytes(), firstRun, 1);
    const auto flow = allowedFlow(run);
    ASSERT_TRUE(flow.has_value()) << daemon->log();
    ASSERT_TRUE(trafficUntil(*flow, [&] { return run.historyBytes() > firstRun + 1000; })) << daemon->log();
    run.monitor->handleTermination();
    const double secondRun = fileBytes(run.store.load());
    EXPECT_GT(secondRun, firstRun + 1000);
    EXPECT_NEAR(secondRun, run.historyBytes(), 2 * static_cast<double>(run.monitor->history().days.size()) * 200);
  }
}

TEST_F(TrafficEndToEnd, ADamagedHistoryIsKeptAsideAndTheRunStartsAfresh) {
  std::filesystem::create_directories(historyFile.parent_path());
  { std::ofstream(historyFile) << "{\"v\":2,\"apps\":[[\"deb.curl.curl\""; }
  ApplicationRun run(historyFile, clock, scheduler);
  EXPECT_TRUE(run.monitor->historyLoaded());
  EXPECT_TRUE(run.monitor->history().days.empty());
  bool aside = false;
  for (const auto& entry : std::filesystem::directory_iterator(historyFile.parent_path())) {
    aside = aside || entry.path().filename().string().starts_with("traffic-history.json.unreadable-");
  }
  EXPECT_TRUE(aside);
  EXPECT_FALSE(std::filesystem::exists(historyFile)) << "moved, not left to be overwritten";
}

}  // namespace
}  // namespace corvane
