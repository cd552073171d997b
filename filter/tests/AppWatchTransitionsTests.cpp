// The watch's moves on fixed dates: check-ins, goodbyes, lost connections, timer steps with and
// without clock gaps, incidents and their pruning, restarts of the filter process.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "corvane/filter/AppWatchTransitions.hpp"

namespace corvane {
namespace {

using Phase = AppWatch::Phase;
using Kind = WatchdogIncident::Kind;
constexpr CrashResponse block = CrashResponse::block;
constexpr CrashResponse keepOpen = CrashResponse::keepOpen;

const Date t0{750000000};
const Phase allPhases[] = {Phase::absent, Phase::present, Phase::gone, Phase::crashed, Phase::hung, Phase::quit};

std::string name(Phase phase) { return std::string(text(phase)); }

// A watch in `phase` with every field set, so a move that forgets one shows.
AppWatch busyWatch(Phase phase) {
  AppWatch watch;
  watch.phase = phase;
  watch.lastSeen = t0 - 50;
  watch.goneSince = t0 - 20;
  watch.lastTick = t0 - 5;
  watch.blocking = true;
  watch.restartGrace = true;
  watch.incidents = {{Kind::appHung, t0 - 100, true}};
  return watch;
}

TEST(AppWatchTransitions, CheckInAndGoodbyeApplyInEveryPhase) {
  for (Phase phase : allPhases) {
    AppWatch checkedIn = busyWatch(phase);
    appwatch::checkIn(checkedIn, t0);
    EXPECT_EQ(checkedIn.phase, Phase::present) << name(phase);
    EXPECT_EQ(checkedIn.lastSeen, t0);
    EXPECT_FALSE(checkedIn.goneSince);
    EXPECT_FALSE(checkedIn.blocking);
    EXPECT_FALSE(checkedIn.restartGrace);
    EXPECT_EQ(checkedIn.lastTick, t0 - 5);
    EXPECT_EQ(checkedIn.incidents.size(), 1u);

    AppWatch left = busyWatch(phase);
    appwatch::goodbye(left, t0);
    EXPECT_EQ(left.phase, Phase::quit) << name(phase);
    EXPECT_EQ(left.lastSeen, t0);
    EXPECT_FALSE(left.goneSince);
    EXPECT_FALSE(left.blocking);
    EXPECT_FALSE(left.restartGrace);
  }
}

TEST(AppWatchTransitions, ConnectionLostMakesOnlyAnAttachedApplicationGone) {
  struct Case {
    Phase from;
    CrashResponse response;
    Phase to;
    bool blocking;
  } cases[] = {
      {Phase::present, block, Phase::gone, true},     {Phase::present, keepOpen, Phase::gone, false},
      {Phase::hung, block, Phase::gone, true},        {Phase::hung, keepOpen, Phase::gone, false},
      {Phase::absent, block, Phase::absent, false},   {Phase::quit, block, Phase::quit, false},
      {Phase::crashed, block, Phase::crashed, false}, {Phase::gone, block, Phase::gone, false},
  };
  for (const Case& c : cases) {
    AppWatch watch;
    watch.phase = c.from;
    watch.lastSeen = t0 - 10;
    if (c.from == Phase::gone || c.from == Phase::crashed) watch.goneSince = t0 - 30;
    watch.restartGrace = c.from == Phase::present;
    appwatch::connectionLost(watch, t0, c.response);
    EXPECT_EQ(watch.phase, c.to) << name(c.from);
    EXPECT_EQ(watch.blocking, c.blocking) << name(c.from);
    if (c.from == Phase::present || c.from == Phase::hung) {
      EXPECT_EQ(watch.goneSince, t0);
      EXPECT_FALSE(watch.restartGrace);
    } else if (watch.goneSince) {
      EXPECT_EQ(*watch.goneSince, t0 - 30) << "an absence already under way keeps its start";
    }
  }
}

TEST(AppWatchTransitions, StepTurnsSilentAppsHungAndGoneAppsCrashed) {
  struct Case {
    Phase from;
    double waited;  // since lastSeen (present) or goneSince (gone)
    bool restartGrace;
    CrashResponse response;
    Phase to;
    std::optional<Kind> incident;
    bool blocking;
  } cases[] = {
      {Phase::present, 119, false, block, Phase::present, std::nullopt, false},
      {Phase::present, 120, false, block, Phase::hung, Kind::appHung, true},
      {Phase::present, 120, false, keepOpen, Phase::hung, Kind::appHung, false},
      {Phase::gone, 44, false, block, Phase::gone, std::nullopt, true},
      {Phase::gone, 44, true, block, Phase::gone, std::nullopt, false},
      {Phase::gone, 45, true, block, Phase::crashed, Kind::appCrashed, true},
      {Phase::gone, 45, false, keepOpen, Phase::crashed, Kind::appCrashed, false},
      {Phase::absent, 1000, false, block, Phase::absent, std::nullopt, false},
      {Phase::quit, 1000, false, block, Phase::quit, std::nullopt, false},
      {Phase::hung, 1000, false, block, Phase::hung, std::nullopt, true},
      {Phase::crashed, 1000, false, block, Phase::crashed, std::nullopt, true},
  };
  for (const Case& c : cases) {
    const std::string label = name(c.from) + " after " + std::to_string(c.waited) + " s";
    AppWatch watch;
    watch.phase = c.from;
    watch.restartGrace = c.restartGrace;
    if (c.from == Phase::gone || c.from == Phase::crashed) {
      watch.goneSince = t0 - c.waited;
    } else {
      watch.lastSeen = t0 - c.waited;
    }
    // Ticks every 5 s, so no clock gap.
    watch.lastTick = t0 - 5;
    appwatch::step(watch, t0, c.response);
    EXPECT_EQ(watch.phase, c.to) << label;
    EXPECT_EQ(watch.blocking, c.blocking) << label;
    EXPECT_EQ(watch.lastTick, t0) << label;
    if (c.incident) {
      ASSERT_EQ(watch.incidents.size(), 1u) << label;
      EXPECT_EQ(watch.incidents[0], (WatchdogIncident{*c.incident, t0, c.response == block})) << label;
    } else {
      EXPECT_TRUE(watch.incidents.empty()) << label;
    }
    if (c.to == Phase::crashed && c.from == Phase::gone) {
      EXPECT_FALSE(watch.restartGrace) << label;
    }
  }
}

TEST(AppWatchTransitions, KeepOpenReleasesTheBlockAtEveryStep) {
  for (Phase phase : allPhases) {
    // Ripe for a hang or a crash, so the incident a step records is checked too.
    AppWatch watch = busyWatch(phase);
    watch.lastSeen = t0 - 200;
    watch.goneSince = t0 - 100;
    appwatch::step(watch, t0, keepOpen);
    EXPECT_FALSE(watch.blocking) << name(phase);
    if (phase == Phase::present || phase == Phase::gone) {
      ASSERT_EQ(watch.incidents.size(), 2u) << name(phase);
      EXPECT_FALSE(watch.incidents.back().locked) << name(phase);
    }
  }
}

TEST(AppWatchTransitions, BlockResponseNeverReleasesTheBlockInAStep) {
  for (Phase phase : allPhases) {
    AppWatch watch = busyWatch(phase);
    appwatch::step(watch, t0, block);
    EXPECT_TRUE(watch.blocking) << name(phase);
  }
}

TEST(AppWatchTransitions, ClockGapRestartsTheWaits) {
  struct Case {
    const char* label;
    double lastTick;  // relative to now
    bool repaired;
  } cases[] = {
      {"regular tick", -5, false},
      {"exactly 30 s", -30, false},
      {"31 s: a sleep or the clock set forward", -31, true},
      {"an hour asleep", -3600, true},
      {"clock set back a second", 1, true},
      {"clock set back a day", 86400, true},
  };
  for (const Case& c : cases) {
    AppWatch present;
    present.phase = Phase::present;
    present.lastSeen = t0 - 120;
    present.lastTick = t0 + c.lastTick;
    appwatch::step(present, t0, block);
    EXPECT_EQ(present.phase, c.repaired ? Phase::present : Phase::hung) << c.label;
    EXPECT_EQ(present.lastSeen, c.repaired ? t0 : t0 - 120) << c.label;

    AppWatch gone;
    gone.phase = Phase::gone;
    gone.goneSince = t0 - 45;
    gone.restartGrace = true;
    gone.lastTick = t0 + c.lastTick;
    appwatch::step(gone, t0, block);
    EXPECT_EQ(gone.phase, c.repaired ? Phase::gone : Phase::crashed) << c.label;
    EXPECT_EQ(gone.goneSince, c.repaired ? t0 : t0 - 45) << c.label;
    EXPECT_EQ(gone.lastTick, t0) << c.label;
  }
}

TEST(AppWatchTransitions, ClockSetBackPastTheAbsenceDoesNotPutOffTheCrash) {
  AppWatch watch;
  watch.phase = Phase::gone;
  watch.goneSince = t0;
  watch.restartGrace = true;
  watch.lastTick = t0 + 10;
  const Date setBack = t0 - 86400;
  appwatch::step(watch, setBack, block);
  EXPECT_EQ(watch.goneSince, setBack);
  for (double at = 5; at < 45; at += 5) {
    appwatch::step(watch, setBack + at, block);
    EXPECT_EQ(watch.phase, Phase::gone) << at;
  }
  appwatch::step(watch, setBack + 45, block);
  EXPECT_EQ(watch.phase, Phase::crashed);
  EXPECT_TRUE(watch.blocking);
}

TEST(AppWatchTransitions, RecordLocksOnlyApplicationIncidentsUnderBlock) {
  struct Case {
    Kind kind;
    CrashResponse response;
    bool locked;
  } cases[] = {
      {Kind::appCrashed, block, true},     {Kind::appHung, block, true},     {Kind::filterCrashed, block, false},
      {Kind::appCrashed, keepOpen, false}, {Kind::appHung, keepOpen, false}, {Kind::filterCrashed, keepOpen, false},
  };
  for (const Case& c : cases) {
    AppWatch watch;
    watch.incidents = {{Kind::appHung, t0 - 10, false}};
    appwatch::record(watch, c.kind, t0, c.response);
    ASSERT_EQ(watch.incidents.size(), 2u);
    EXPECT_EQ(watch.incidents.back(), (WatchdogIncident{c.kind, t0, c.locked})) << text(c.kind);
    EXPECT_EQ(watch.blocking, c.locked) << text(c.kind);
  }
}

TEST(AppWatchTransitions, PruningDropsOldIncidentsThenTheOldestBeyondTheCap) {
  AppWatch aged;
  aged.incidents = {{Kind::appHung, t0 - 604801, false},
                    {Kind::appCrashed, t0 - 604800, false},
                    {Kind::filterCrashed, t0 - 10, false}};
  appwatch::pruneIncidents(aged, t0);
  ASSERT_EQ(aged.incidents.size(), 2u);
  EXPECT_EQ(aged.incidents[0].date, t0 - 604800);
  EXPECT_EQ(aged.incidents[1].date, t0 - 10);

  AppWatch crowded;
  for (int i = 0; i < 51; ++i) crowded.incidents.push_back({Kind::appCrashed, t0 - 1000 + i, false});
  appwatch::record(crowded, Kind::appHung, t0, keepOpen);
  ASSERT_EQ(crowded.incidents.size(), appwatch::incidentCap);
  EXPECT_EQ(crowded.incidents.front().date, t0 - 1000 + 2);
  EXPECT_EQ(crowded.incidents.back(), (WatchdogIncident{Kind::appHung, t0, false}));
}

TEST(AppWatchTransitions, RecentIncidentsAreYoungerThanHalfAnHourAndNotInTheFuture) {
  struct Case {
    double at;
    bool recent;
  } cases[] = {{0, true}, {-1799.5, true}, {-1800, false}, {-5000, false}, {0.5, false}, {3600, false}};
  for (const Case& c : cases) {
    AppWatch watch;
    watch.incidents = {{Kind::appCrashed, t0 + c.at, false}};
    EXPECT_EQ(appwatch::recentIncidentCount(watch, t0), c.recent ? 1u : 0u) << c.at;
  }
  AppWatch loop;
  loop.incidents = {{Kind::appCrashed, t0 - 100, false}, {Kind::appHung, t0 - 50, false}};
  EXPECT_FALSE(appwatch::isCrashLoop(loop, t0));
  loop.incidents.push_back({Kind::filterCrashed, t0, false});
  EXPECT_TRUE(appwatch::isCrashLoop(loop, t0));
}

TEST(AppWatchTransitions, RestoreAfterFilterRestart) {
  struct Case {
    Phase from;
    bool blocking;
    Phase to;
    bool goneSinceNow;
    bool restartGrace;
  } cases[] = {
      {Phase::present, false, Phase::gone, true, true},    {Phase::present, true, Phase::gone, true, false},
      {Phase::hung, false, Phase::gone, true, false},      {Phase::hung, true, Phase::gone, true, false},
      {Phase::gone, true, Phase::gone, false, false},      {Phase::crashed, true, Phase::crashed, false, false},
      {Phase::absent, false, Phase::absent, false, false}, {Phase::quit, false, Phase::quit, false, false},
  };
  for (const Case& c : cases) {
    AppWatch watch;
    watch.phase = c.from;
    watch.blocking = c.blocking;
    watch.lastSeen = t0 - 500;
    watch.lastTick = t0 - 400;
    if (c.from == Phase::gone || c.from == Phase::crashed) watch.goneSince = t0 - 300;
    appwatch::restoreAfterFilterRestart(watch, t0);
    const std::string label = name(c.from) + (c.blocking ? " blocking" : "");
    EXPECT_EQ(watch.phase, c.to) << label;
    EXPECT_EQ(watch.blocking, c.blocking) << label;
    EXPECT_EQ(watch.restartGrace, c.restartGrace) << label;
    EXPECT_EQ(watch.lastTick, t0) << label;
    EXPECT_EQ(watch.lastSeen, t0 - 500) << label;
    if (c.goneSinceNow) {
      EXPECT_EQ(watch.goneSince, t0) << label;
    } else if (c.from == Phase::gone || c.from == Phase::crashed) {
      EXPECT_EQ(watch.goneSince, t0 - 300) << label;
    } else {
      EXPECT_FALSE(watch.goneSince) << label;
    }
  }

  AppWatch setBack;
  setBack.phase = Phase::gone;
  setBack.goneSince = t0 + 3600;
  appwatch::restoreAfterFilterRestart(setBack, t0);
  EXPECT_EQ(setBack.goneSince, t0);
}

TEST(AppWatchTransitions, ResetKeepsOnlyTheIncidents) {
  for (Phase phase : allPhases) {
    AppWatch watch = busyWatch(phase);
    appwatch::reset(watch);
    AppWatch expected;
    expected.incidents = busyWatch(phase).incidents;
    EXPECT_EQ(watch, expected) << name(phase);
  }
}

TEST(AppWatchTransitions, StoredFieldsAreThePhaseTheBlockTheIncidentsAndTheAbsence) {
  struct Case {
    const char* label;
    void (*change)(AppWatch&);
    bool differs;
  } cases[] = {
      {"phase", [](AppWatch& w) { w.phase = Phase::hung; }, true},
      {"blocking", [](AppWatch& w) { w.blocking = false; }, true},
      {"goneSince", [](AppWatch& w) { w.goneSince = t0; }, true},
      {"goneSince cleared", [](AppWatch& w) { w.goneSince.reset(); }, true},
      {"incident locked", [](AppWatch& w) { w.incidents[0].locked = false; }, true},
      {"incident date", [](AppWatch& w) { w.incidents[0].date = t0; }, true},
      {"incident added",
       [](AppWatch& w) {
         w.incidents.push_back({Kind::appCrashed, t0, false});
       },
       true},
      {"lastSeen", [](AppWatch& w) { w.lastSeen = t0; }, false},
      {"lastTick", [](AppWatch& w) { w.lastTick.reset(); }, false},
      {"restartGrace", [](AppWatch& w) { w.restartGrace = false; }, false},
  };
  for (const Case& c : cases) {
    const AppWatch before = busyWatch(Phase::gone);
    AppWatch after = before;
    c.change(after);
    EXPECT_EQ(appwatch::differsInStoredFields(before, after), c.differs) << c.label;
  }
}

}  // namespace
}  // namespace corvane
