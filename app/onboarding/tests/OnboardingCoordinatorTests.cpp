// The guide's derivations and its coordinator: which step and phase each state gives, when the
// guide comes up by itself, when set-up counts as complete and when filtering is switched on.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "TempFolder.hpp"
#include "corvane/app/onboarding/OnboardingCoordinator.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane {
namespace {

using Extension = SystemUnitState::Case;
using Phase = OnboardingPhase::Case;

OnboardingSnapshot snapshot(SystemUnitState state, bool enabled = false, bool connected = false,
                            std::optional<std::string> error = std::nullopt, bool needsFailMode = false) {
  return {std::move(state), enabled, connected, std::move(error), needsFailMode};
}

TEST(OnboardingSnapshotTest, StepPhaseAndCompleteness) {
  struct Case {
    const char* name;
    OnboardingSnapshot snapshot;
    OnboardingStep step;
    OnboardingPhase phase;
    bool complete;
  };
  const Case cases[] = {
      {"unknown", snapshot(Extension::unknown), OnboardingStep::install, {Phase::checking, ""}, false},
      {"not installed", snapshot(Extension::notInstalled), OnboardingStep::install, {Phase::action, ""}, false},
      {"starting", snapshot(Extension::activating), OnboardingStep::install, {Phase::waiting, ""}, false},
      {"error",
       snapshot(SystemUnitState::error("Starting the filter did not work.")),
       OnboardingStep::install,
       {Phase::failed, "Starting the filter did not work."},
       false},
      {"installed, not started",
       snapshot(Extension::needsApproval),
       OnboardingStep::approve,
       {Phase::action, ""},
       false},
      {"after a restart",
       snapshot(Extension::willActivateAfterReboot),
       OnboardingStep::approve,
       {Phase::restart, ""},
       false},
      {"running, filtering off", snapshot(Extension::active), OnboardingStep::allow, {Phase::allow, ""}, false},
      {"running, on, not connected",
       snapshot(Extension::active, true),
       OnboardingStep::allow,
       {Phase::connecting, ""},
       false},
      {"running with a filter error",
       snapshot(Extension::active, true, true, "Switching protection did not work."),
       OnboardingStep::allow,
       {Phase::failed, "Switching protection did not work."},
       false},
      {"connected, fail mode to choose",
       snapshot(Extension::active, true, true, std::nullopt, true),
       OnboardingStep::failMode,
       {Phase::action, ""},
       false},
      {"protected", snapshot(Extension::active, true, true), OnboardingStep::done, {Phase::action, ""}, true},
      // The fail mode changes the step only, never the phase.
      {"off, fail mode to choose",
       snapshot(Extension::active, false, false, std::nullopt, true),
       OnboardingStep::allow,
       {Phase::allow, ""},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.snapshot.step(), c.step);
    EXPECT_EQ(c.snapshot.phase(), c.phase);
    EXPECT_EQ(c.snapshot.isComplete(), c.complete);
    EXPECT_EQ(c.snapshot.step() == OnboardingStep::done, c.complete);
  }
}

TEST(OnboardingSnapshotTest, FailModeChoice) {
  struct Case {
    bool managedFailMode, managedLock, hasSettings, chosen, needed;
  };
  const Case cases[] = {
      {true, false, false, false, false},  // the organisation's fail mode
      {false, true, false, false, false},  // settings locked by it
      {false, false, false, true, true},   // settings not arrived yet: ask
      {false, false, true, false, true},  {false, false, true, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(needsFailModeChoice(c.managedFailMode, c.managedLock, c.hasSettings, c.chosen), c.needed);
  }
}

struct Run : ::testing::Test {
  testing::TempFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{800000000});
  UserDefaults defaults{folder.path() / "defaults.json", clock};
  OnboardingCoordinator coordinator;
  int enables = 0;

  void evaluate(const OnboardingSnapshot& s, MDMFilterState ownership = MDMFilterState::appOwned, bool demo = false) {
    coordinator.evaluate({demo, s, ownership}, defaults, [this] { ++enables; });
  }
  bool completed() const { return defaults.boolValue(OnboardingCoordinator::completedKey).value_or(false); }
};

TEST_F(Run, ComesUpByItselfOnlyOnceTheStateIsKnownAndTheApplicationOwnsTheFilter) {
  struct Case {
    const char* name;
    OnboardingSnapshot snapshot;
    MDMFilterState ownership;
    bool demo;
    bool presented;
    int enables;
  };
  const Case cases[] = {
      {"state unknown", snapshot(Extension::unknown), MDMFilterState::appOwned, false, false, 0},
      {"not installed", snapshot(Extension::notInstalled), MDMFilterState::appOwned, false, true, 0},
      {"an error", snapshot(SystemUnitState::error("systemd does not answer.")), MDMFilterState::appOwned, false, true,
       0},
      {"running, off", snapshot(Extension::active), MDMFilterState::appOwned, false, true, 1},
      {"running, off, with an error", snapshot(Extension::active, false, false, "Refused."), MDMFilterState::appOwned,
       false, true, 0},
      {"an organisation's", snapshot(Extension::active), MDMFilterState::managed, false, false, 0},
      {"ownership unknown", snapshot(Extension::active), MDMFilterState::unknown, false, false, 0},
      {"demo", snapshot(Extension::active), MDMFilterState::appOwned, true, false, 0},
      {"protected", snapshot(Extension::active, true, true), MDMFilterState::appOwned, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder own;
    UserDefaults fresh(own.path() / "defaults.json", clock);
    OnboardingCoordinator run;
    int enabled = 0;
    run.evaluate({c.demo, c.snapshot, c.ownership}, fresh, [&] { ++enabled; });
    EXPECT_EQ(run.isPresented(), c.presented);
    EXPECT_EQ(enabled, c.enables);
    EXPECT_EQ(fresh.boolValue(OnboardingCoordinator::completedKey).value_or(false), c.snapshot.isComplete() && !c.demo);
  }
}

TEST_F(Run, SwitchesFilteringOnOncePerRun) {
  evaluate(snapshot(Extension::active));
  EXPECT_EQ(enables, 1);
  EXPECT_TRUE(coordinator.requestedFilterEnable());
  // The user switched it off again, or the switch was declined: no second time by itself.
  for (int i = 0; i < 3; ++i) evaluate(snapshot(Extension::active));
  EXPECT_EQ(enables, 1);
  EXPECT_TRUE(coordinator.isPresented());
}

TEST_F(Run, CompleteWhileShownStaysOnTheLastStepUntilFinished) {
  QSignalSpy presented(&coordinator, &OnboardingCoordinator::isPresentedChanged);
  evaluate(snapshot(Extension::needsApproval));
  ASSERT_TRUE(coordinator.isPresented());
  evaluate(snapshot(Extension::active, true, true, std::nullopt, true));
  EXPECT_FALSE(completed()) << "a fail mode is still to be chosen";
  evaluate(snapshot(Extension::active, true, true));
  EXPECT_TRUE(completed());
  EXPECT_TRUE(coordinator.isPresented()) << "the guide waits on its last step";
  EXPECT_EQ(presented.count(), 1);
  coordinator.finish(defaults);
  EXPECT_FALSE(coordinator.isPresented());

  // Completed: losing protection later raises no guide and switches nothing, in this run or the next.
  evaluate(snapshot(Extension::active));
  OnboardingCoordinator nextRun;
  int nextEnables = 0;
  nextRun.evaluate({false, snapshot(Extension::active), MDMFilterState::appOwned}, defaults, [&] { ++nextEnables; });
  EXPECT_FALSE(coordinator.isPresented());
  EXPECT_FALSE(nextRun.isPresented());
  EXPECT_EQ(enables, 0);
  EXPECT_EQ(nextEnables, 0);
}

TEST_F(Run, SkippedStaysAwayAndSwitchesNothingUntilTheNextRun) {
  evaluate(snapshot(Extension::needsApproval));
  ASSERT_TRUE(coordinator.isPresented());
  coordinator.skipForNow();
  EXPECT_TRUE(coordinator.skippedThisSession());
  EXPECT_FALSE(coordinator.isPresented());
  evaluate(snapshot(Extension::active));
  EXPECT_FALSE(coordinator.isPresented());
  EXPECT_EQ(enables, 0) << "nothing switches on by itself after Skip for now";
  EXPECT_FALSE(completed());

  coordinator.setPresented(true);  // "Open Setup Guide"
  EXPECT_TRUE(coordinator.isPresented());
  coordinator.skipForNow();

  OnboardingCoordinator nextRun;
  nextRun.evaluate({false, snapshot(Extension::needsApproval), MDMFilterState::appOwned}, defaults, {});
  EXPECT_TRUE(nextRun.isPresented()) << "the next run offers it again while set-up is incomplete";
}

// A guide on screen goes on as a card beside a section the user picks; every way of opening it
// brings the whole guide back, and its evaluations never pull a card back over the section.
TEST_F(Run, APickedSectionTakesTheGuideBesideItAndOpeningItBringsItBackWhole) {
  QSignalSpy presented(&coordinator, &OnboardingCoordinator::isPresentedChanged);
  QSignalSpy beside(&coordinator, &OnboardingCoordinator::isBesideSectionChanged);
  coordinator.showBesideSection();
  EXPECT_FALSE(coordinator.isBesideSection()) << "no card while the guide is not on screen";
  EXPECT_EQ(beside.count(), 0);

  evaluate(snapshot(Extension::needsApproval));
  ASSERT_TRUE(coordinator.isPresented());
  EXPECT_FALSE(coordinator.isBesideSection()) << "it comes up in the section's place";
  coordinator.showBesideSection();
  coordinator.showBesideSection();
  EXPECT_TRUE(coordinator.isBesideSection());
  EXPECT_EQ(beside.count(), 1);
  evaluate(snapshot(Extension::active, true, true, std::nullopt, true));
  EXPECT_TRUE(coordinator.isBesideSection()) << "a new state keeps the card where the user put it";

  coordinator.setPresented(true);
  EXPECT_TRUE(coordinator.isPresented());
  EXPECT_FALSE(coordinator.isBesideSection()) << "opened again: the whole guide";
  EXPECT_EQ(beside.count(), 2);
  EXPECT_EQ(presented.count(), 1) << "it never left the screen";

  coordinator.showBesideSection();
  coordinator.skipForNow();
  EXPECT_FALSE(coordinator.isPresented());
  EXPECT_FALSE(coordinator.isBesideSection());
  coordinator.setPresented(true);
  EXPECT_FALSE(coordinator.isBesideSection()) << "a guide opened after leaving it starts whole";
}

}  // namespace
}  // namespace corvane
