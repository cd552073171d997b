// What the managed preferences make of a peer's change: the settings update held, refused or let
// through by key, the organisation rules refused, and which key keeps the content filter on.

#include "corvane/filter/ManagedPolicy.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FlowGateTestSupport.hpp"

namespace corvane {
namespace {

using testing::browser;
using testing::rule;

ManagedSettings managing(const std::function<void(ManagedSettings&)>& edit) {
  ManagedSettings managed;
  edit(managed);
  return managed;
}

// The settings in force under each payload already carry its forced values.
FilterSettings inForce(const ManagedSettings& managed) {
  FilterSettings settings;
  settings.promptTimeout = 45;
  return ManagedPolicy::forced(settings, managed);
}

TEST(ManagedPolicy, ForcedValuesReplaceThePeersAndNothingElse) {
  FilterSettings settings;
  settings.defaultVerdict = Verdict::allow;
  settings.crashResponse = CrashResponse::keepOpen;
  settings.measureTraffic = false;
  EXPECT_EQ(ManagedPolicy::forced(settings, ManagedSettings{}), settings);
  const FilterSettings forced = ManagedPolicy::forced(settings, managing([](ManagedSettings& m) {
                                                        m.defaultVerdict = Verdict::deny;
                                                        m.crashResponse = CrashResponse::block;
                                                        m.lockSettings = true;
                                                        m.filterAlwaysOn = true;
                                                      }));
  FilterSettings expected = settings;
  expected.defaultVerdict = Verdict::deny;
  expected.crashResponse = CrashResponse::block;
  EXPECT_EQ(forced, expected);
}

TEST(ManagedPolicy, SettingsUpdatesAreHeldRefusedOrLetThroughByTheKeysForced) {
  struct Case {
    const char* name;
    std::function<void(ManagedSettings&)> managed;
    std::function<void(FilterSettings&)> change;
    // What goes in force, from the proposal; none when refused.
    std::optional<std::function<void(FilterSettings&)>> accepted;
    std::optional<std::string> key;
  };
  const auto nothing = [](auto&) {};
  const std::vector<Case> cases{
      {"nothing forced: any change applies", nothing,
       [](FilterSettings& s) {
         s.defaultVerdict = Verdict::allow;
         s.networkLock = true;
       },
       nothing, std::nullopt},
      {"verdict forced, a change elsewhere with the forced verdict applies",
       [](ManagedSettings& m) { m.defaultVerdict = Verdict::deny; },
       [](FilterSettings& s) { s.measureTraffic = false; }, nothing, std::nullopt},
      {"verdict forced, allow with another change applies with deny held",
       [](ManagedSettings& m) { m.defaultVerdict = Verdict::deny; },
       [](FilterSettings& s) {
         s.defaultVerdict = Verdict::allow;
         s.blockTrackers = true;
       },
       [](FilterSettings& s) { s.defaultVerdict = Verdict::deny; }, "DefaultVerdict"},
      {"verdict forced, allow alone is refused", [](ManagedSettings& m) { m.defaultVerdict = Verdict::deny; },
       [](FilterSettings& s) { s.defaultVerdict = Verdict::allow; }, std::nullopt, "DefaultVerdict"},
      {"crash response forced, keepOpen alone is refused",
       [](ManagedSettings& m) { m.crashResponse = CrashResponse::block; },
       [](FilterSettings& s) { s.crashResponse = CrashResponse::keepOpen; }, std::nullopt, "CrashResponse"},
      {"crash response forced, keepOpen with a time-out applies with block held",
       [](ManagedSettings& m) { m.crashResponse = CrashResponse::block; },
       [](FilterSettings& s) {
         s.crashResponse = CrashResponse::keepOpen;
         s.promptTimeout = 10;
       },
       [](FilterSettings& s) { s.crashResponse = CrashResponse::block; }, "CrashResponse"},
      {"locked: any change is refused", [](ManagedSettings& m) { m.lockSettings = true; },
       [](FilterSettings& s) { s.promptTimeout = 10; }, std::nullopt, "LockSettings"},
      {"locked: the Inspector's settings too", [](ManagedSettings& m) { m.lockSettings = true; },
       [](FilterSettings& s) { s.inspector.enabled = !s.inspector.enabled; }, std::nullopt, "LockSettings"},
      {"locked with a forced verdict: allow is refused by the lock",
       [](ManagedSettings& m) {
         m.lockSettings = true;
         m.defaultVerdict = Verdict::deny;
       },
       [](FilterSettings& s) { s.defaultVerdict = Verdict::allow; }, std::nullopt, "LockSettings"},
      {"locked: the settings in force sent again change nothing and pass",
       [](ManagedSettings& m) {
         m.lockSettings = true;
         m.defaultVerdict = Verdict::deny;
       },
       nothing, nothing, std::nullopt},
      {"always on and rules forced leave the settings to the peer",
       [](ManagedSettings& m) {
         m.filterAlwaysOn = true;
         m.rulesManaged = true;
       },
       [](FilterSettings& s) { s.killSwitchActive = true; }, nothing, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ManagedSettings managed = managing(c.managed);
    const FilterSettings current = inForce(managed);
    FilterSettings proposed = current;
    c.change(proposed);
    std::optional<FilterSettings> accepted;
    if (c.accepted) {
      accepted = proposed;
      (*c.accepted)(*accepted);
    }
    const ManagedPolicy::SettingsUpdate judged = ManagedPolicy::judgeSettings(current, proposed, managed);
    EXPECT_EQ(judged.accepted, accepted);
    EXPECT_EQ(judged.key, c.key);
  }
}

TEST(ManagedPolicy, OrganizationRulesAreTheAdministratorsWhileForcedOrLocked) {
  const Rule denyBrowser = rule(browser, std::nullopt, Verdict::deny);
  const Rule allowAll = rule(AppMatcher::any(), std::nullopt, Verdict::allow);
  const std::vector<Rule> forcedRules{denyBrowser};
  struct Case {
    const char* name;
    std::function<void(ManagedSettings&)> managed;
    std::vector<Rule> current;
    std::vector<Rule> proposed;
    std::optional<std::string> refusedBy;
  };
  const auto forceRules = [&](ManagedSettings& m) {
    m.rulesManaged = true;
    m.rules = forcedRules;
  };
  const std::vector<Case> cases{
      {"nothing forced: the peer's list", [](ManagedSettings&) {}, {}, {allowAll}, std::nullopt},
      {"settings forced but not locked: the peer's list",
       [](ManagedSettings& m) { m.defaultVerdict = Verdict::deny; },
       {denyBrowser},
       {},
       std::nullopt},
      {"rules forced: another list is refused", forceRules, forcedRules, {allowAll}, "Rules"},
      {"rules forced: an empty list is refused", forceRules, forcedRules, {}, "Rules"},
      {"rules forced: the forced list itself passes", forceRules, forcedRules, forcedRules, std::nullopt},
      {"rules forced as none: a list is refused",
       [](ManagedSettings& m) { m.rulesManaged = true; },
       {},
       {allowAll},
       "Rules"},
      {"locked: a change is refused",
       [](ManagedSettings& m) { m.lockSettings = true; },
       {},
       {allowAll},
       "LockSettings"},
      {"locked: clearing is refused too",
       [](ManagedSettings& m) { m.lockSettings = true; },
       {denyBrowser},
       {},
       "LockSettings"},
      {"locked: the list in force passes",
       [](ManagedSettings& m) { m.lockSettings = true; },
       {denyBrowser},
       {denyBrowser},
       std::nullopt},
      {"locked and forced: the rules key refuses",
       [&](ManagedSettings& m) {
         forceRules(m);
         m.lockSettings = true;
       },
       forcedRules,
       {allowAll},
       "Rules"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ManagedPolicy::organizationRulesRefusal(c.current, c.proposed, managing(c.managed)), c.refusedBy);
  }
}

TEST(ManagedPolicy, AlwaysOnKeepsTheFilterOnAndTheLockKeepsARunningOneOn) {
  struct Case {
    const char* name;
    std::function<void(ManagedSettings&)> managed;
    bool running;
    std::optional<std::string> keeper;
  };
  const std::vector<Case> cases{
      {"nothing forced, running", [](ManagedSettings&) {}, true, std::nullopt},
      {"nothing forced, off", [](ManagedSettings&) {}, false, std::nullopt},
      {"always on, running", [](ManagedSettings& m) { m.filterAlwaysOn = true; }, true, "FilterAlwaysOn"},
      {"always on, off", [](ManagedSettings& m) { m.filterAlwaysOn = true; }, false, "FilterAlwaysOn"},
      {"locked, running", [](ManagedSettings& m) { m.lockSettings = true; }, true, "LockSettings"},
      {"locked, off: left off", [](ManagedSettings& m) { m.lockSettings = true; }, false, std::nullopt},
      {"locked and always on, off",
       [](ManagedSettings& m) {
         m.lockSettings = true;
         m.filterAlwaysOn = true;
       },
       false, "FilterAlwaysOn"},
      {"a forced verdict does not keep it on", [](ManagedSettings& m) { m.defaultVerdict = Verdict::deny; }, true,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ManagedPolicy::keepsFilterOn(managing(c.managed), c.running), c.keeper);
  }
}

}  // namespace
}  // namespace corvane
