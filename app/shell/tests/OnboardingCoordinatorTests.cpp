// When the set-up guide is raised over the main window: live and not protected on a configuration
// the application owns; ended (and set-up recorded complete) once protection holds; a guide the
// user left stays away for the run, and comes back at the next run while set-up is incomplete.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "TempFolder.hpp"
#include "corvane/app/shell/MainWindowModel.hpp"
#include "corvane/app/shell/OnboardingCoordinator.hpp"
#include "corvane/platform/Clock.hpp"

namespace corvane {
namespace {

using Facts = OnboardingCoordinator::Facts;

struct Onboarding : ::testing::Test {
  testing::TempFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{800000000});
  UserDefaults defaults{folder.path() / "defaults.json", clock};
  OnboardingCoordinator coordinator;

  static Facts live(bool protectedNow, MDMFilterState ownership = MDMFilterState::appOwned) {
    return Facts{false, protectedNow, ownership};
  }
};

TEST_F(Onboarding, RaisedOnlyLiveUnprotectedAndAppOwned) {
  struct Case {
    const char* name;
    Facts facts;
    bool presented;
  };
  const Case cases[] = {
      {"live, not protected, app-owned", live(false), true},
      {"demo mode", Facts{true, false, MDMFilterState::appOwned}, false},
      {"a profile owns the configuration", live(false, MDMFilterState::managed), false},
      {"ownership not known yet", live(false, MDMFilterState::unknown), false},
      {"protection holds", live(true), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnboardingCoordinator fresh;
    testing::TempFolder own;
    UserDefaults empty(own.path() / "defaults.json", clock);
    fresh.evaluate(c.facts, empty);
    EXPECT_EQ(fresh.isPresented(), c.presented);
  }
}

TEST_F(Onboarding, EndsByItselfOnceProtectionHoldsAndStaysEnded) {
  QSignalSpy changes(&coordinator, &OnboardingCoordinator::isPresentedChanged);
  coordinator.evaluate(live(false), defaults);
  ASSERT_TRUE(coordinator.isPresented());
  coordinator.evaluate(live(true), defaults);
  EXPECT_FALSE(coordinator.isPresented()) << "the guide ends once protection holds";
  EXPECT_EQ(defaults.boolValue(OnboardingCoordinator::completedKey), true);
  EXPECT_EQ(changes.count(), 2);
  coordinator.evaluate(live(false), defaults);
  EXPECT_FALSE(coordinator.isPresented()) << "set-up is complete: losing protection later raises no guide";

  OnboardingCoordinator nextRun;
  nextRun.evaluate(live(false), defaults);
  EXPECT_FALSE(nextRun.isPresented()) << "completion is kept across runs";
}

TEST_F(Onboarding, ALeftGuideStaysAwayForTheRunUnlessTheUserOpensIt) {
  coordinator.evaluate(live(false), defaults);
  ASSERT_TRUE(coordinator.isPresented());
  coordinator.skip();
  EXPECT_FALSE(coordinator.isPresented());
  for (int i = 0; i < 3; ++i) coordinator.evaluate(live(false), defaults);
  EXPECT_FALSE(coordinator.isPresented()) << "re-evaluations (window shown, status changes) do not bring it back";
  EXPECT_NE(defaults.boolValue(OnboardingCoordinator::completedKey), true) << "leaving is not completing";

  coordinator.setPresented(true);  // the sidebar's status
  EXPECT_TRUE(coordinator.isPresented());
  coordinator.evaluate(live(true), defaults);
  EXPECT_FALSE(coordinator.isPresented()) << "an opened guide ends too once protection holds";

  testing::TempFolder other;
  UserDefaults incomplete(other.path() / "defaults.json", clock);
  OnboardingCoordinator nextRun;
  nextRun.evaluate(live(false), incomplete);
  EXPECT_TRUE(nextRun.isPresented()) << "the next run offers it again while set-up is incomplete";
}

TEST_F(Onboarding, TheGuideSaysWhatIsMissingOrThatProtectionHolds) {
  EXPECT_EQ(guideSentence(ProtectionStatus::problem("Could not ask systemd whether the filter runs: no systemd.")),
            "Could not ask systemd whether the filter runs: no systemd.");
  EXPECT_EQ(guideSentence(ProtectionStatus::Case::protected_), "Corvane protects this computer.");
  for (const auto kind :
       {ProtectionStatus::Case::off, ProtectionStatus::Case::notInstalled, ProtectionStatus::Case::needsApproval,
        ProtectionStatus::Case::restartRequired, ProtectionStatus::Case::connecting}) {
    const std::string sentence = guideSentence(kind);
    EXPECT_FALSE(sentence.empty());
    EXPECT_EQ(sentence.back(), '.');
    EXPECT_NE(sentence, guideSentence(ProtectionStatus::Case::protected_));
  }
}

}  // namespace
}  // namespace corvane
