// The watchdog on a manual clock and scheduler: starts with and without a run marker, the
// application present, gone, crashed and hung, the crash block engaged and lifted, clock gaps,
// the filter's own crashes, restart grace, and damaged or unwritable files.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TempFolder.hpp"
#include "corvane/filter/Watchdog.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Phase = AppWatch::Phase;
using Kind = WatchdogIncident::Kind;
constexpr CrashResponse block = CrashResponse::block;
constexpr CrashResponse keepOpen = CrashResponse::keepOpen;

const Date t0{760000000};
const std::string build = "1207";

class WatchdogTest : public ::testing::Test {
 protected:
  testing::TempFolder folder;
  const fs::path directory = folder / "group";
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(t0, 1h, 1h);
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  std::atomic<CrashResponse> response{keepOpen};
  BootTime boot{t0 - 7200, "2b1c3d4e-0000-4000-8000-00000000000a"};
  ScopedLogCapture logs;

  WatchdogPtr make(const std::string& buildOfProcess = build) {
    return Watchdog::create(Watchdog::Environment{directory, buildOfProcess, clock, scheduler,
                                                  [this] { return response.load(); }, [this] { return boot; }});
  }

  WatchdogPtr started() {
    WatchdogPtr watchdog = make();
    watchdog->start();
    return watchdog;
  }

  // Awake time passing; every due timer step runs on the way.
  void advance(double seconds) {
    scheduler->advance(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds)));
  }

  void plant(const std::string& name, const std::string& content) {
    fs::create_directories(directory);
    std::ofstream(directory / name, std::ios::binary) << content;
  }
  template <class T>
  void plantRecord(const std::string& name, const T& record) {
    plant(name, json::toText(record).value());
  }

  template <class T>
  std::optional<T> stored(const std::string& name) {
    auto text = readFile(directory / name);
    if (!text) return std::nullopt;
    auto record = json::fromText<T>(*text);
    EXPECT_TRUE(record) << name << ": " << (record ? "" : record.error().message);
    if (!record) return std::nullopt;
    return *record;
  }
  std::optional<AppWatch> storedState() { return stored<AppWatch>("watchdog.json"); }
  std::optional<RunMarker> storedMarker() { return stored<RunMarker>("filter-run.json"); }

  // The files moved aside in the container folder, by content.
  std::vector<std::string> keptAside(const std::string& name) {
    std::vector<std::string> contents;
    if (!fs::exists(directory)) return contents;
    for (const auto& entry : fs::directory_iterator(directory)) {
      if (entry.path().filename().string().starts_with(name + ".unreadable-")) {
        std::ostringstream content;
        if (entry.is_regular_file()) content << std::ifstream(entry.path(), std::ios::binary).rdbuf();
        contents.push_back(content.str());
      }
    }
    return contents;
  }

  std::size_t logged(LogLevel level, const std::string& message) {
    std::size_t count = 0;
    for (const LogLine& line : logs.sink().lines()) {
      if (line.category == "watchdog" && line.subsystem == "quillot.corvane.filter" && line.level == level &&
          line.message == message) {
        ++count;
      }
    }
    return count;
  }
  bool loggedStartingWith(LogLevel level, const std::string& prefix) {
    for (const LogLine& line : logs.sink().lines()) {
      if (line.category == "watchdog" && line.level == level && line.message.starts_with(prefix)) return true;
    }
    return false;
  }
};

AppWatch presentAt(Date lastSeen) {
  AppWatch watch;
  watch.phase = Phase::present;
  watch.lastSeen = lastSeen;
  watch.lastTick = lastSeen;
  return watch;
}

TEST_F(WatchdogTest, FirstStartEver) {
  WatchdogPtr watchdog = started();
  EXPECT_EQ(watchdog->state(), AppWatch{});
  EXPECT_EQ(storedState(), AppWatch{});
  EXPECT_FALSE(fs::exists(watchdog->markerURL())) << "the start never writes the run marker";
  EXPECT_EQ(watchdog->started(), t0);
  EXPECT_EQ(scheduler->activeTimers(), 1u);
  EXPECT_EQ(logged(LogLevel::error, "previous filter run ended without a clean stop"), 0u);

  advance(4.9);
  EXPECT_FALSE(watchdog->state().lastTick);
  advance(0.1);
  EXPECT_EQ(watchdog->state().lastTick, t0 + 5);
  advance(5);
  EXPECT_EQ(watchdog->state().lastTick, t0 + 10);
}

TEST_F(WatchdogTest, RunMarkerAtStartTellsACrashARestartAndAnotherBoot) {
  struct Case {
    const char* label;
    std::optional<RunMarker> marker;
    BootTime current;
    bool crashed;
    bool restored;  // else reset
  };
  const BootTime noIds{t0 - 7200, std::nullopt};
  const BootTime unreadable{std::nullopt, std::nullopt};
  const Case cases[] = {
      {"same build, same boot, running", RunMarker::make(build, boot, t0 - 60, true), boot, true, true},
      {"same boot, clean stop", RunMarker::make(build, boot, t0 - 60, false), boot, false, true},
      {"same boot, other build", RunMarker::make("1206", boot, t0 - 60, true), boot, false, true},
      {"boot time 3 s away", RunMarker::make(build, BootTime{t0 - 7203, std::nullopt}, t0 - 60, true), noIds, false,
       false},
      {"boot time 1.5 s away", RunMarker::make(build, BootTime{t0 - 7201.5, std::nullopt}, t0 - 60, true), noIds, true,
       true},
      {"same boot time, other boot id",
       RunMarker::make(build, BootTime{t0 - 7200, "2b1c3d4e-0000-4000-8000-00000000000b"}, t0 - 60, true), boot, false,
       false},
      {"boot time unreadable both times", RunMarker::make(build, unreadable, t0 - 60, true), unreadable, true, true},
      {"no marker", std::nullopt, boot, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(directory);
    logs.sink().clear();
    boot = c.current;
    response = block;
    AppWatch before = presentAt(t0 - 10);
    before.incidents = {{Kind::appHung, t0 - 1000, true}};
    plantRecord("watchdog.json", before);
    if (c.marker) plantRecord("filter-run.json", *c.marker);

    WatchdogPtr watchdog = started();
    const AppWatch state = watchdog->state();
    ASSERT_EQ(state.incidents.size(), c.crashed ? 2u : 1u);
    if (c.crashed) {
      EXPECT_EQ(state.incidents.back(), (WatchdogIncident{Kind::filterCrashed, t0, false}));
    }
    EXPECT_EQ(logged(LogLevel::error, "previous filter run ended without a clean stop"), c.crashed ? 1u : 0u);
    EXPECT_FALSE(state.blocking) << "a filter crash never engages the block";
    EXPECT_FALSE(watchdog->isBlocking());
    if (c.restored) {
      EXPECT_EQ(state.phase, Phase::gone);
      EXPECT_EQ(state.goneSince, t0);
      EXPECT_TRUE(state.restartGrace);
      EXPECT_EQ(state.lastTick, t0);
    } else {
      EXPECT_EQ(state.phase, Phase::absent);
      EXPECT_FALSE(state.lastSeen || state.goneSince || state.lastTick || state.restartGrace);
    }
    EXPECT_EQ(storedState(), state);
    EXPECT_EQ(storedMarker(), c.marker) << "the start leaves the marker as it was";
  }
}

TEST_F(WatchdogTest, ASecondStartChangesNothing) {
  WatchdogPtr watchdog = started();
  advance(10);
  watchdog->appCheckIn();
  const AppWatch before = watchdog->state();
  watchdog->start();
  watchdog->filterStarted();
  EXPECT_EQ(watchdog->state(), before);
  EXPECT_EQ(watchdog->started(), t0);
  EXPECT_EQ(scheduler->activeTimers(), 1u);
}

TEST_F(WatchdogTest, LostConnectionThenCrashThenCheckIn) {
  struct Case {
    CrashResponse response;
    bool blocking;
  } cases[] = {{block, true}, {keepOpen, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(text(c.response)));
    fs::remove_all(directory);
    logs.sink().clear();
    response = c.response;
    WatchdogPtr watchdog = started();
    advance(5);
    const Date lost = clock->now();
    watchdog->appCheckIn();
    watchdog->appConnectionLost();
    EXPECT_EQ(watchdog->isBlocking(), c.blocking) << "the block is engaged at once";
    EXPECT_EQ(storedState()->phase, Phase::gone);
    EXPECT_EQ(storedState()->blocking, c.blocking);

    advance(44);
    EXPECT_EQ(watchdog->state().phase, Phase::gone);
    advance(1);
    const AppWatch crashed = watchdog->state();
    EXPECT_EQ(crashed.phase, Phase::crashed);
    EXPECT_EQ(crashed.goneSince, lost);
    ASSERT_EQ(crashed.incidents.size(), 1u);
    EXPECT_EQ(crashed.incidents[0], (WatchdogIncident{Kind::appCrashed, lost + 45, c.blocking}));
    EXPECT_EQ(watchdog->isBlocking(), c.blocking);
    EXPECT_EQ(storedState(), crashed);
    EXPECT_EQ(logged(LogLevel::error, "app is crashed"), 1u);
    EXPECT_EQ(logged(LogLevel::error, "crash block engaged until the app is back"), 0u)
        << "engaged by the lost connection, not by a step";

    advance(600);
    EXPECT_EQ(watchdog->isBlocking(), c.blocking) << "no time limit on the block";
    const CrashWatchStatus status = watchdog->appCheckIn();
    EXPECT_FALSE(watchdog->isBlocking());
    EXPECT_EQ(status.blocking, false) << "the check-in lifts the block before the status is built";
    EXPECT_EQ(status.response, c.response);
    EXPECT_EQ(status.incidents, crashed.incidents);
    EXPECT_EQ(logged(LogLevel::info, "app is back, crash block lifted"), c.blocking ? 1u : 0u);
    EXPECT_EQ(storedState()->phase, Phase::present);
  }
}

TEST_F(WatchdogTest, LostConnectionWithoutACheckInDoesNothing) {
  response = block;
  WatchdogPtr watchdog = started();
  const std::string before = readFile(watchdog->stateURL()).value();
  watchdog->appConnectionLost();
  EXPECT_EQ(watchdog->state().phase, Phase::absent);
  EXPECT_FALSE(watchdog->isBlocking());
  EXPECT_EQ(readFile(watchdog->stateURL()).value(), before);
  advance(100);
  EXPECT_EQ(watchdog->state().phase, Phase::absent);
  EXPECT_FALSE(watchdog->isBlocking());
}

TEST_F(WatchdogTest, RestartGraceHoldsTheBlockBackForFortyFiveSeconds) {
  struct Case {
    const char* label;
    std::optional<double> checksInAfter;
  } cases[] = {{"back after 40 s", 40}, {"never back", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(directory);
    logs.sink().clear();
    response = block;
    {
      WatchdogPtr previous = started();
      previous->filterStarted();
      previous->appCheckIn();
      advance(20);
      previous->filterStopped();
    }
    EXPECT_EQ(scheduler->activeTimers(), 0u);

    WatchdogPtr watchdog = started();
    const Date restart = clock->now();
    AppWatch state = watchdog->state();
    EXPECT_EQ(state.phase, Phase::gone);
    EXPECT_TRUE(state.restartGrace);
    EXPECT_FALSE(watchdog->isBlocking());

    if (c.checksInAfter) {
      advance(*c.checksInAfter);
      EXPECT_FALSE(watchdog->isBlocking());
      watchdog->appCheckIn();
      advance(100);
      state = watchdog->state();
      EXPECT_EQ(state.phase, Phase::present);
      EXPECT_TRUE(state.incidents.empty());
      EXPECT_FALSE(watchdog->isBlocking());
    } else {
      advance(40);
      EXPECT_FALSE(watchdog->isBlocking());
      advance(5);
      state = watchdog->state();
      EXPECT_EQ(state.phase, Phase::crashed);
      EXPECT_FALSE(state.restartGrace);
      EXPECT_TRUE(watchdog->isBlocking());
      ASSERT_EQ(state.incidents.size(), 1u);
      EXPECT_EQ(state.incidents[0], (WatchdogIncident{Kind::appCrashed, restart + 45, true}));
      EXPECT_EQ(logged(LogLevel::error, "crash block engaged until the app is back"), 1u);
      EXPECT_EQ(logged(LogLevel::error, "app is crashed"), 1u);
    }
  }
}

TEST_F(WatchdogTest, SilentForTwoMinutesIsHung) {
  struct Case {
    double checkInAt;  // seconds after the start; steps fall on multiples of 5
    bool hungAt120;
  } cases[] = {{0, true}, {1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.checkInAt);
    fs::remove_all(directory);
    logs.sink().clear();
    response = block;
    WatchdogPtr watchdog = started();
    advance(c.checkInAt);
    watchdog->appCheckIn();
    advance(120 - c.checkInAt);
    EXPECT_EQ(watchdog->state().phase, c.hungAt120 ? Phase::hung : Phase::present);
    advance(5);
    const AppWatch state = watchdog->state();
    EXPECT_EQ(state.phase, Phase::hung);
    ASSERT_EQ(state.incidents.size(), 1u);
    EXPECT_EQ(state.incidents[0].kind, Kind::appHung);
    EXPECT_TRUE(state.incidents[0].locked);
    EXPECT_TRUE(watchdog->isBlocking());
    EXPECT_EQ(logged(LogLevel::error, "app is hung"), 1u);
    EXPECT_EQ(logged(LogLevel::error, "crash block engaged until the app is back"), 1u);
  }
}

TEST_F(WatchdogTest, SleepAndClockChangesRestartTheWaits) {
  struct Case {
    const char* label;
    std::function<void(ManualClock&)> disturb;
  };
  const Case cases[] = {
      {"asleep for an hour", [](ManualClock& c) { c.sleep(1h); }},
      {"clock set forward an hour", [](ManualClock& c) { c.advanceNow(1h); }},
      {"clock set back a day", [](ManualClock& c) { c.advanceNow(-24h); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(directory);
    response = block;
    WatchdogPtr watchdog = started();
    watchdog->appCheckIn();
    advance(100);
    c.disturb(*clock);
    advance(5);
    const Date repaired = clock->now();
    AppWatch state = watchdog->state();
    EXPECT_EQ(state.phase, Phase::present);
    EXPECT_EQ(state.lastSeen, repaired);
    advance(115);
    EXPECT_EQ(watchdog->state().phase, Phase::present);
    advance(5);
    EXPECT_EQ(watchdog->state().phase, Phase::hung) << "120 s after the repairing step";

    // The same for an application that is gone: 45 s from the repairing step, never more.
    watchdog->appCheckIn();
    watchdog->appConnectionLost();
    advance(20);
    c.disturb(*clock);
    advance(5);
    const Date repairedGone = clock->now();
    EXPECT_EQ(watchdog->state().goneSince, repairedGone);
    advance(40);
    EXPECT_EQ(watchdog->state().phase, Phase::gone);
    advance(5);
    EXPECT_EQ(watchdog->state().phase, Phase::crashed);
  }
}

TEST_F(WatchdogTest, CrashLoopIsLoggedOnceWhenReached) {
  const std::string line = "crash loop: verdicts unchanged, the app shows the recovery path";
  WatchdogPtr watchdog = started();
  advance(5);
  for (int crash = 1; crash <= 4; ++crash) {
    watchdog->appCheckIn();
    watchdog->appConnectionLost();
    advance(45);
    ASSERT_EQ(watchdog->state().phase, Phase::crashed);
    EXPECT_EQ(logged(LogLevel::error, line), crash >= 3 ? 1u : 0u) << crash;
    EXPECT_EQ(watchdog->appCheckIn().safeMode, crash >= 3) << crash;
  }
  EXPECT_EQ(watchdog->state().incidents.size(), 4u);
  EXPECT_FALSE(watchdog->isBlocking()) << "a crash loop changes no verdict";
}

TEST_F(WatchdogTest, IncidentsArePrunedByAgeAndCount) {
  AppWatch before;
  for (int i = 0; i < 50; ++i) before.incidents.push_back({Kind::appCrashed, t0 - 604797 + i * 1000, false});
  plantRecord("watchdog.json", before);
  WatchdogPtr watchdog = started();
  EXPECT_EQ(watchdog->state().incidents, before.incidents);
  advance(5);
  AppWatch state = watchdog->state();
  ASSERT_EQ(state.incidents.size(), 49u) << "one second past a week at the next step";
  EXPECT_EQ(state.incidents.front(), before.incidents[1]);
  EXPECT_EQ(storedState()->incidents, state.incidents);

  // A hostile file holding many incidents is cut to the cap at once, the newest kept.
  fs::remove_all(directory);
  AppWatch crowded;
  for (int i = 0; i < 5000; ++i) crowded.incidents.push_back({Kind::appHung, t0 - 5000 + i, false});
  plantRecord("watchdog.json", crowded);
  watchdog = started();
  state = watchdog->state();
  ASSERT_EQ(state.incidents.size(), 50u);
  EXPECT_EQ(state.incidents.back(), crowded.incidents.back());
  EXPECT_EQ(watchdog->appCheckIn().incidents.size(), 50u);
}

TEST_F(WatchdogTest, GoodbyeIsACleanQuit) {
  response = block;
  WatchdogPtr watchdog = started();
  watchdog->appCheckIn();
  watchdog->appConnectionLost();
  ASSERT_TRUE(watchdog->isBlocking());
  advance(10);
  watchdog->appGoodbye();
  EXPECT_FALSE(watchdog->isBlocking());
  EXPECT_EQ(logged(LogLevel::info, "app quit cleanly"), 1u);
  const AppWatch quit = watchdog->state();
  EXPECT_EQ(quit.phase, Phase::quit);
  EXPECT_EQ(quit.lastSeen, t0 + 10);
  EXPECT_FALSE(quit.goneSince);
  EXPECT_EQ(storedState()->phase, Phase::quit);

  watchdog->appConnectionLost();
  advance(600);
  EXPECT_EQ(watchdog->state().phase, Phase::quit);
  EXPECT_TRUE(watchdog->state().incidents.empty());
  EXPECT_FALSE(watchdog->isBlocking());
}

TEST_F(WatchdogTest, RunMarkerFollowsTheContentFilter) {
  WatchdogPtr watchdog = make();
  EXPECT_EQ(watchdog->status(keepOpen, t0).filterRunning, false);
  advance(3);
  watchdog->filterStarted();
  EXPECT_EQ(watchdog->started(), t0 + 3) << "the filter start runs the start";
  EXPECT_EQ(scheduler->activeTimers(), 1u);
  EXPECT_EQ(storedMarker(), RunMarker::make(build, boot, t0 + 3, true));
  EXPECT_EQ(logged(LogLevel::info, "filter session running"), 1u);
  EXPECT_TRUE(watchdog->isFilterRunning());
  const CrashWatchStatus running = watchdog->appCheckIn();
  EXPECT_EQ(running.filterRunning, true);
  EXPECT_EQ(running.filterBuild, build);
  EXPECT_EQ(running.filterStarted, t0 + 3);

  advance(100);
  watchdog->filterStopped();
  EXPECT_EQ(storedMarker(), RunMarker::make(build, boot, t0 + 3, false));
  EXPECT_FALSE(watchdog->isFilterRunning());
  EXPECT_EQ(watchdog->appCheckIn().filterRunning, false);
}

TEST_F(WatchdogTest, FilterCrashIsFoundByEveryLaterStartUntilTheNextFilterStart) {
  {
    WatchdogPtr first = make();
    first->filterStarted();
    advance(30);
  }  // the process ends without a clean stop
  std::size_t expected = 0;
  for (int start = 0; start < 2; ++start) {
    WatchdogPtr next = started();
    ++expected;
    EXPECT_EQ(next->state().incidents.size(), expected) << start;
    EXPECT_EQ(next->state().incidents.back().kind, Kind::filterCrashed);
    advance(10);
  }
  {
    WatchdogPtr restarted = make();
    restarted->filterStarted();
    restarted->filterStopped();
  }
  WatchdogPtr afterCleanStop = started();
  EXPECT_EQ(afterCleanStop->state().incidents.size(), expected + 1) << "only the restarted one's own start";
  EXPECT_EQ(logged(LogLevel::error, "previous filter run ended without a clean stop"), expected + 1);
}

TEST_F(WatchdogTest, UnreadableStateFileIsKeptAsideAndReplaced) {
  struct Case {
    const char* label;
    std::string content;
  };
  const Case cases[] = {
      {"not JSON", "{\"phase\": \"present\", \"incid"},
      {"an array", "[1, 2]"},
      {"a phase that names no case", "{\"phase\":\"sleeping\"}"},
      {"an incident without its date", "{\"incidents\":[{\"kind\":\"appHung\",\"locked\":true}]}"},
      {"a date of the wrong kind", "{\"phase\":\"present\",\"lastSeen\":\"yesterday\"}"},
      {"nested very deep", std::string(100000, '[') + std::string(100000, ']')},
      {"far too large", "{\"phase\":\"present\"," + std::string(2 << 20, ' ') + "\"blocking\":true}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(directory);
    logs.sink().clear();
    plant("watchdog.json", c.content);
    WatchdogPtr watchdog = started();
    EXPECT_EQ(watchdog->state(), AppWatch{});
    EXPECT_TRUE(loggedStartingWith(LogLevel::error, "watchdog state unreadable: "));
    EXPECT_EQ(keptAside("watchdog.json"), std::vector<std::string>{c.content});
    EXPECT_EQ(storedState(), AppWatch{});
  }
}

TEST_F(WatchdogTest, UnreadableRunMarkerCountsAsNoneAndIsKeptAside) {
  const std::string damaged = "{\"build\":\"1207\",\"running\":true}";
  plantRecord("watchdog.json", presentAt(t0 - 10));
  plant("filter-run.json", damaged);
  WatchdogPtr watchdog = started();
  EXPECT_EQ(watchdog->state().phase, Phase::absent) << "no marker: the watch is reset";
  EXPECT_TRUE(watchdog->state().incidents.empty());
  EXPECT_TRUE(loggedStartingWith(LogLevel::error, "run marker unreadable: "));
  EXPECT_EQ(keptAside("filter-run.json"), std::vector<std::string>{damaged});
  watchdog->filterStarted();
  EXPECT_EQ(storedMarker(), RunMarker::make(build, boot, t0, true));
  EXPECT_EQ(keptAside("filter-run.json"), std::vector<std::string>{damaged});
}

TEST_F(WatchdogTest, AFolderInPlaceOfAFileIsMovedAside) {
  fs::create_directories(directory / "watchdog.json" / "inside");
  fs::create_directories(directory / "filter-run.json");
  WatchdogPtr watchdog = started();
  watchdog->filterStarted();
  EXPECT_EQ(storedState(), watchdog->state());
  EXPECT_TRUE(storedMarker());
  EXPECT_EQ(keptAside("watchdog.json").size(), 1u);
  EXPECT_EQ(keptAside("filter-run.json").size(), 1u);
}

TEST_F(WatchdogTest, FailedWritesAreLoggedAndRetried) {
  // A file where the container folder should be: neither file can be written.
  std::ofstream(directory) << "in the way";
  response = block;
  WatchdogPtr watchdog = started();
  EXPECT_TRUE(loggedStartingWith(LogLevel::error, "saving watchdog state failed: "));
  watchdog->filterStarted();
  EXPECT_TRUE(loggedStartingWith(LogLevel::error, "saving run marker failed: "));
  EXPECT_TRUE(watchdog->isFilterRunning());

  watchdog->appCheckIn();
  watchdog->appConnectionLost();
  EXPECT_TRUE(watchdog->isBlocking()) << "the state in memory holds";
  EXPECT_EQ(watchdog->state().phase, Phase::gone);

  fs::remove(directory);
  advance(5);
  EXPECT_EQ(storedState(), watchdog->state()) << "written at the next step though nothing compared changed";
}

TEST_F(WatchdogTest, StatusReportsTheBlockOnlyUnderTheBlockResponse) {
  response = block;
  WatchdogPtr watchdog = started();
  watchdog->appCheckIn();
  watchdog->appConnectionLost();
  const Date now = clock->now();
  EXPECT_EQ(watchdog->status(block, now).blocking, true);
  EXPECT_EQ(watchdog->status(keepOpen, now).blocking, false);
  const CrashWatchStatus status = watchdog->status(block, now);
  EXPECT_EQ(status.filterBuild, build);
  EXPECT_EQ(status.filterStarted, t0);
  EXPECT_EQ(status.filterRunning, false);
  EXPECT_FALSE(status.safeMode);

  // The response switched to keepOpen: the next step releases the block.
  response = keepOpen;
  advance(5);
  EXPECT_FALSE(watchdog->isBlocking());
}

TEST_F(WatchdogTest, TheTimerDoesNotKeepTheWatchdogAlive) {
  std::weak_ptr<Watchdog> weak;
  {
    WatchdogPtr watchdog = started();
    weak = watchdog;
    EXPECT_EQ(scheduler->activeTimers(), 1u);
  }
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(scheduler->activeTimers(), 0u);
  advance(60);
}

TEST_F(WatchdogTest, CallsFromSeveralThreadsLeaveAConsistentStoredState) {
  response = block;
  WatchdogPtr watchdog = started();
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) {
      (void)watchdog->isBlocking();
      (void)watchdog->status(block, clock->now());
    }
  });
  std::thread application([&] {
    for (int i = 0; i < 40; ++i) {
      watchdog->appCheckIn();
      watchdog->appConnectionLost();
    }
  });
  std::thread timer([&] {
    for (int i = 0; i < 40; ++i) {
      clock->advance(5s);
      watchdog->tick();
    }
  });
  std::thread provider([&] {
    for (int i = 0; i < 20; ++i) {
      watchdog->filterStarted();
      watchdog->filterStopped();
    }
  });
  application.join();
  timer.join();
  provider.join();
  done = true;
  reader.join();

  EXPECT_EQ(storedMarker()->running, false);
  watchdog->appCheckIn();
  EXPECT_FALSE(watchdog->isBlocking());
  EXPECT_EQ(storedState()->phase, Phase::present);
  EXPECT_EQ(storedState()->incidents, watchdog->state().incidents);
}

TEST_F(WatchdogTest, CreationNeedsItsCollaborators) {
  Watchdog::Environment missingResponse{directory, build, clock, scheduler, {}, {}};
  EXPECT_THROW(Watchdog::create(missingResponse), std::invalid_argument);
  Watchdog::Environment missingClock{directory, build, nullptr, scheduler, [] { return keepOpen; }, {}};
  EXPECT_THROW(Watchdog::create(missingClock), std::invalid_argument);
}

TEST(CrashBlockVerdict, OnlyAFlowAllowedByAnAllowRulePasses) {
  Rule allowRule;
  allowRule.action = Verdict::allow;
  Rule denyRule;
  denyRule.action = Verdict::deny;
  Rule askRule;
  askRule.action = Verdict::ask;
  struct Case {
    Verdict verdict;
    const Rule* rule;
    Verdict expected;
  } cases[] = {
      {Verdict::allow, nullptr, Verdict::deny},     {Verdict::allow, &denyRule, Verdict::deny},
      {Verdict::allow, &allowRule, Verdict::allow}, {Verdict::ask, &allowRule, Verdict::deny},
      {Verdict::ask, &askRule, Verdict::deny},      {Verdict::ask, nullptr, Verdict::deny},
      {Verdict::deny, &allowRule, Verdict::deny},   {Verdict::deny, nullptr, Verdict::deny},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(crashBlockVerdict(c.verdict, c.rule), c.expected)
        << text(c.verdict) << " with " << (c.rule ? text(c.rule->action) : "no rule");
  }
}

}  // namespace
}  // namespace corvane
