// The set-up guide over the application: its snapshot of the application's state and its
// sentences. The coordinator's own rules are the onboarding area's tests.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ShellTestFixture.hpp"
#include "corvane/app/onboarding/OnboardingCoordinator.hpp"
#include "corvane/app/shell/AppOnboarding.hpp"
#include "corvane/app/shell/AppTrayPanelLink.hpp"
#include "corvane/app/shell/MainWindowModel.hpp"
#include "corvane/app/shell/ShellComposition.hpp"
#include "corvane/app/shell/TrayStatusRows.hpp"

namespace corvane {
namespace {

// The guide over the application in demo mode: the coordinator changes nothing by itself, and a
// guide opened by hand follows the demo filter's switch.
struct Onboarding : testing::ShellTest {
  Onboarding() : app(manualEnvironment(true)), model(app.model()) { scheduler->runPending(); }
  CorvaneApp app;
  AppModel& model;
  OnboardingCoordinator coordinator;
};

TEST_F(Onboarding, InDemoModeTheGuideFollowsTheDemoSwitchAndNothingHappensByItself) {
  AppOnboarding link(&model, onboardingParts(model.centres()), &app.interface(), &coordinator);
  link.refresh();
  EXPECT_FALSE(coordinator.isPresented());
  EXPECT_EQ(model.centres().environment().defaults->boolValue(OnboardingCoordinator::completedKey), std::nullopt);
  coordinator.setPresented(true);
  model.protection().setDemoFilterEnabled(true);
  EXPECT_EQ(link.guide()->snapshot().step(), OnboardingStep::done);
  model.protection().setDemoFilterEnabled(false);
  EXPECT_EQ(link.guide()->snapshot().step(), OnboardingStep::allow);
  EXPECT_EQ(link.guide()->snapshot().phase().kind, OnboardingPhase::Case::allow);
  EXPECT_FALSE(coordinator.requestedFilterEnable());
  // The demo guide's actions change nothing; "Open Corvane" still ends it.
  link.guide()->enableRetry();
  EXPECT_FALSE(model.protection().demoFilterEnabled());
  link.guide()->finish();
  EXPECT_FALSE(coordinator.isPresented());
}

// Live, on recording services: unknown until the look-up answers, then the guide comes up, steps
// to allowing, switches filtering on once by itself, and no second time in the run.
struct LiveOnboarding : testing::ShellTest {
  using Kind = RecordingSystemUnitServices::RequestKind;
  using Call = RecordingSystemUnitServices::ConfigurationCall::Kind;
};

TEST_F(LiveOnboarding, TheGuideComesUpOnceTheStateIsKnownAndSwitchesFilteringOnOnce) {
  ContentFilterPreferences off;
  off.providerConfiguration = ContentFilterProviderConfiguration{};
  off.localizedDescription = "Corvane";
  services->setInstalled(off);
  CorvaneApp app(manualEnvironment());
  AppModel& model = app.model();
  OnboardingCoordinator coordinator;
  AppOnboarding link(&model, onboardingParts(model.centres()), &app.interface(), &coordinator);
  scheduler->runPending();
  link.refresh();
  EXPECT_EQ(link.guide()->snapshot().unitState.kind, SystemUnitState::Case::unknown);
  EXPECT_FALSE(coordinator.isPresented()) << "never while the filter's state is unknown";

  const std::size_t saves = services->configurationCallCount(Call::save);
  services->answer(services->requests(Kind::properties).back().id,
                   RecordingSystemUnitServices::FoundProperties{{"quillot.corvane.filter", "1", true, false, false}});
  scheduler->runPending();
  EXPECT_EQ(link.guide()->snapshot().unitState.kind, SystemUnitState::Case::active);
  EXPECT_TRUE(coordinator.isPresented());
  EXPECT_TRUE(coordinator.requestedFilterEnable());
  ASSERT_EQ(services->configurationCallCount(Call::save), saves + 1) << "switched on by itself, once";
  EXPECT_TRUE(services->installed().enabled);

  // The owner switches it off again: the guide does not switch it on a second time.
  model.protection().setProtection(false);
  scheduler->runPending();
  link.refresh();
  EXPECT_EQ(services->configurationCallCount(Call::save), saves + 2);
  EXPECT_FALSE(services->installed().enabled);
  EXPECT_EQ(link.guide()->snapshot().step(), OnboardingStep::allow);
  EXPECT_EQ(defaults->boolValue(OnboardingCoordinator::completedKey), std::nullopt);
}

TEST_F(LiveOnboarding, ALookUpSystemdCouldNotAnswerIsAProblemNotAMissingPackage) {
  CorvaneApp app(manualEnvironment());
  OnboardingCoordinator coordinator;
  AppOnboarding link(&app.model(), onboardingParts(app.model().centres()), &app.interface(), &coordinator);
  scheduler->runPending();
  const std::string reason = "Could not ask systemd whether the filter runs: System has not been booted with systemd.";
  services->answer(services->requests(Kind::properties).back().id, UnitRequestError{UnitRequestError::unknown, reason});
  scheduler->runPending();
  const OnboardingSnapshot& snapshot = link.guide()->snapshot();
  EXPECT_EQ(snapshot.step(), OnboardingStep::install);
  EXPECT_EQ(snapshot.phase(), (OnboardingPhase{OnboardingPhase::Case::failed, reason}));
  EXPECT_TRUE(coordinator.isPresented());

  // Once systemd answers that the unit is missing, the guide says to install the package.
  app.model().protection().activateFilterUnit();
  services->answer(services->requests(Kind::properties).back().id,
                   UnitRequestError{UnitRequestError::notInstalled, "The filter's service is not installed."});
  scheduler->runPending();
  EXPECT_EQ(link.guide()->snapshot().phase().kind, OnboardingPhase::Case::action);
  EXPECT_EQ(link.guide()->content()["variant"].toString(), "install");
}

// The filter runs and filters, and the application is connected to it, on a computer where its
// unit's look-up says otherwise: systemd cannot be asked, the unit was started another way, or a
// start the application asked for failed. The filter's own word, which the status believes, ends
// the install and start steps: the guide asks the fail mode, no step reports a problem.
struct ConnectedFilterOnboarding : LiveOnboarding, ::testing::WithParamInterface<int> {};

TEST_P(ConnectedFilterOnboarding, TheFiltersOwnWordEndsTheInstallAndStartStepsWhateverSystemdSaid) {
  testing::FakeFilterServer server(testing::testService);
  server.answer("fetchSettingsWithReply:", json::to(FilterSettings{}));
  server.answer("appCheckInWithReply:", json::to(CrashWatchStatus{.filterRunning = true}));
  ASSERT_TRUE(server.listen());
  ContentFilterPreferences on;
  on.providerConfiguration = ContentFilterProviderConfiguration{};
  on.localizedDescription = "Corvane";
  on.enabled = true;
  services->setInstalled(on);
  CorvaneApp app(manualEnvironment());
  AppModel& model = app.model();
  OnboardingCoordinator coordinator;
  AppOnboarding link(&model, onboardingParts(model.centres()), &app.interface(), &coordinator);
  ASSERT_TRUE(pump([&] {
    return model.centres().client()->isConnected() && model.centres().controller().filterReportsRunning() == true &&
           model.centres().rules().hasFilterSettings();
  }));

  const std::string failure = "Activating the filter failed: Failed to enable unit: Access denied.";
  const RecordingSystemUnitServices::FoundProperties startedElsewhere{
      {"quillot.corvane.filter", "1", false, false, false}};
  switch (GetParam()) {
    case 0:
      services->answer(services->requests(Kind::properties).back().id,
                       UnitRequestError{UnitRequestError::unknown,
                                        "Could not ask systemd whether the filter runs: System has not been "
                                        "booted with systemd as init system (PID 1). Can't operate."});
      break;
    case 1: services->answer(services->requests(Kind::properties).back().id, startedElsewhere); break;
    case 2:
      services->answer(services->requests(Kind::properties).back().id, startedElsewhere);
      scheduler->runPending();
      model.centres().controller().activate();
      services->answer(services->requests(Kind::activation).back().id,
                       UnitRequestError{UnitRequestError::unknown, failure});
      break;
  }
  const std::size_t saves = services->configurationCallCount(Call::save);
  scheduler->runPending();
  link.refresh();
  ASSERT_NE(model.centres().controller().unitState().kind, SystemUnitState::Case::active) << "systemd's word stands";
  ASSERT_EQ(model.protection().protectionStatus().kind, ProtectionStatus::Case::protected_);

  const OnboardingSnapshot& snapshot = link.guide()->snapshot();
  EXPECT_EQ(snapshot.step(), OnboardingStep::failMode);
  EXPECT_NE(snapshot.phase().kind, OnboardingPhase::Case::failed) << snapshot.phase().message;
  EXPECT_FALSE(snapshot.hasProblem());
  EXPECT_TRUE(coordinator.isPresented()) << "the fail mode is still to be chosen";
  EXPECT_EQ(services->configurationCallCount(Call::save), saves) << "filtering is on already";
  const QVariantList rows = link.guide()->railRows();
  ASSERT_EQ(rows.size(), 5);
  for (int done = 0; done < 3; ++done) {
    const QVariantMap row = rows[done].toMap();
    EXPECT_EQ(row["detail"].toString(), "Done") << row["title"].toString().toStdString();
    EXPECT_FALSE(row["problem"].toBool());
  }
  EXPECT_FALSE(rows[3].toMap()["problem"].toBool());
  EXPECT_EQ(link.guide()->statusIndicator(), "ask");
  EXPECT_EQ(link.guide()->content()["problem"].toString(), "");
  // The tray panel's set-up row counts the same steps: one left.
  AppTrayPanelLink tray(model, trayPanelLinkParts(model.centres()), &app.interface());
  EXPECT_EQ(setupStepIndex(tray.setupFacts()), 3);

  // Choosing the fail mode completes set-up: protected, the guide on its last step.
  FilterSettings chosen;
  chosen.crashResponseChoice = CrashResponseChoice::owner;
  server.answer("fetchSettingsWithReply:", json::to(chosen));
  model.centres().rules().setCrashResponse(CrashResponse::keepOpen);
  ASSERT_TRUE(pump([&] { return link.guide()->snapshot().isComplete(); }));
  EXPECT_EQ(link.guide()->statusLine(), "Protected");
  EXPECT_EQ(defaults->boolValue(OnboardingCoordinator::completedKey), true);
}

std::string lookUpName(const ::testing::TestParamInfo<int>& info) {
  static constexpr const char* names[] = {"SystemdCannotBeAsked", "UnitStartedAnotherWay",
                                          "StartTheApplicationAskedForFailed"};
  return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(UnitLookUps, ConnectedFilterOnboarding, ::testing::Values(0, 1, 2), lookUpName);

TEST(OnboardingSentence, TheGuideSaysWhatIsMissingOrThatProtectionHolds) {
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
