#include "corvane/app/filtercontrol/FilterController.hpp"

#include <gtest/gtest.h>

#include <map>

#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"
#include "corvane/platform/sim/RecordingSystemUnitServices.hpp"

namespace corvane {
namespace {

using Services = RecordingSystemUnitServices;
using Kind = Services::RequestKind;
using Call = Services::ConfigurationCall::Kind;
using State = SystemUnitState::Case;
using Verdict = FilterHealth::Verdict;

constexpr const char* installedPlace = "/usr/lib/corvane";
const UnitProperties enabledFilter{"quillot.corvane.filter", "1.0", true};
const UnitProperties disabledFilter{"quillot.corvane.filter", "1.0", false};

ContentFilterPreferences configuration(bool enabled, std::optional<std::string> organization = std::nullopt) {
  return ContentFilterPreferences{enabled, ContentFilterProviderConfiguration{true, std::move(organization)},
                                  "Corvane"};
}

ContentFilterError filterError(int code, std::string description = "The operation could not be completed.") {
  return ContentFilterError{ContentFilterError::filterDomain, code, std::move(description)};
}

// A controller on the recording stand-in and a manual clock; answers arrive when the test runs
// the scheduler.
struct Fixture {
  ScopedLogCapture logs;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{790'000'000});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  std::shared_ptr<Services> services = std::make_shared<Services>(scheduler);
  std::unique_ptr<FilterController> controller;
  std::map<std::string, int> notified;

  // Scripts for the construction's properties request go in before start().
  void start(std::string programFolder = installedPlace) {
    controller = std::make_unique<FilterController>(services, clock, scheduler, std::move(programFolder));
    count(&FilterController::unitStateChanged, "unitState");
    count(&FilterController::isFilterEnabledChanged, "isFilterEnabled");
    count(&FilterController::filterErrorChanged, "filterError");
    count(&FilterController::activationChanged, "activation");
    count(&FilterController::healthChanged, "health");
    count(&FilterController::filterOwnershipChanged, "filterOwnership");
    count(&FilterController::filterErrorTextChanged, "filterErrorText");
    run();
  }
  template <class Signal>
  void count(Signal signal, const std::string& name) {
    QObject::connect(controller.get(), signal, [this, name] { ++notified[name]; });
  }
  void run() { scheduler->runPending(); }

  FilterController& c() { return *controller; }
  bool logged(LogLevel level, const std::string& message) {
    for (const LogLine& line : logs.sink().lines()) {
      if (line.level == level && line.message == message && line.subsystem == "quillot.corvane" &&
          line.category == "controller") {
        return true;
      }
    }
    return false;
  }
};

// ---- extension requests

TEST(FilterController, ConstructionLooksUpTheExtensionAndLoadsTheConfiguration) {
  struct Case {
    const char* name;
    std::vector<Services::Answer> answers;
    State state;
  };
  UnitProperties stopping = enabledFilter;
  stopping.stopping = true;
  UnitProperties awaiting = disabledFilter;
  awaiting.awaitingPassword = true;
  const std::vector<Case> cases = {
      {"none found", {Services::FoundProperties{}, UnitChangeResult::completed}, State::notInstalled},
      {"installed, not enabled",
       {Services::FoundProperties{disabledFilter}, UnitChangeResult::completed},
       State::needsApproval},
      {"awaiting approval", {Services::FoundProperties{awaiting}, UnitChangeResult::completed}, State::needsApproval},
      {"enabled but stopping",
       {Services::FoundProperties{stopping}, UnitChangeResult::completed},
       State::needsApproval},
      {"one of two enabled",
       {Services::FoundProperties{stopping, enabledFilter}, UnitChangeResult::completed},
       State::active},
      {"not found", {UnitRequestError{4, "The extension was not found."}}, State::notInstalled},
      {"failed otherwise while unknown", {UnitRequestError{1, "The request failed."}}, State::notInstalled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.services->setInstalled(configuration(true));
    f.services->script(Kind::properties, c.answers);
    f.start();
    EXPECT_EQ(f.c().unitState(), SystemUnitState(c.state));
    EXPECT_EQ(f.services->requests(Kind::properties).size(), 1u);
    EXPECT_EQ(f.services->requests()[0].identifier, "quillot.corvane.filter");
    EXPECT_TRUE(f.c().isFilterEnabled());
    EXPECT_EQ(text(f.c().filterOwnership()), "appOwned");
    EXPECT_EQ(f.c().activation(), std::nullopt);
    EXPECT_EQ(f.logged(LogLevel::error, "properties request failed: The request failed."),
              std::string(c.name) == "failed otherwise while unknown");
  }
}

TEST(FilterController, AFailedLookupKeepsAKnownState) {
  Fixture f;
  f.services->script(Kind::properties, {Services::FoundProperties{enabledFilter}, UnitChangeResult::completed});
  f.services->script(Kind::properties, {UnitRequestError{1, "The request failed."}});
  f.start();
  f.c().requestProperties();
  f.run();
  EXPECT_EQ(f.c().unitState(), SystemUnitState(State::active));
  EXPECT_EQ(f.notified["unitState"], 1);
}

TEST(FilterController, AFailedLookupKeepsItsReasonUntilALookupAnswers) {
  Fixture f;
  const std::string reason =
      "Could not ask systemd whether the filter runs: System has not been booted with systemd as init system (PID 1).";
  f.services->script(Kind::properties, {UnitRequestError{1, reason}});
  f.services->script(Kind::properties, {Services::FoundProperties{enabledFilter}, UnitChangeResult::completed});
  f.start();
  EXPECT_EQ(f.c().lookupError(), reason) << "the status says what could not be learnt";
  f.c().requestProperties();
  f.run();
  EXPECT_EQ(f.c().lookupError(), std::nullopt) << "an answered look-up clears it";
  EXPECT_EQ(f.c().unitState(), SystemUnitState(State::active));
}

TEST(FilterController, TheFiltersOwnWordAboutRunningIsPublished) {
  Fixture f;
  f.start();
  EXPECT_EQ(f.c().filterReportsRunning(), std::nullopt) << "nothing before the first check-in";
  int changes = 0;
  QObject::connect(&f.c(), &FilterController::filterReportsRunningChanged, [&] { ++changes; });
  f.c().updateHealth(true, [] {});
  f.c().updateHealth(true, [] {});
  EXPECT_EQ(f.c().filterReportsRunning(), true);
  f.c().updateHealth(std::nullopt, [] {});
  EXPECT_EQ(f.c().filterReportsRunning(), std::nullopt);
  EXPECT_EQ(changes, 2) << "only changes notify";
}

TEST(FilterController, ActivationFromOutsideTheApplicationsFoldersIsRefused) {
  for (const char* place : {"/home/kim/corvane/build/app", "/media/kim/USB/corvane", "/tmp/.mount_Corva1/usr/bin"}) {
    SCOPED_TRACE(place);
    Fixture f;
    f.start(place);
    f.c().activate();
    f.run();
    EXPECT_EQ(f.c().unitState(), SystemUnitState::error(FilterController::locationRefusalText));
    EXPECT_EQ(f.c().filterErrorText(),
              "Filter error: Corvane has to run from where its package installs it. Install the Corvane "
              "package and open it again.");
    EXPECT_EQ(f.c().activation(), std::nullopt);
    EXPECT_TRUE(f.services->requests(Kind::activation).empty());
    EXPECT_TRUE(f.logged(LogLevel::error, std::string("activation skipped, app runs from ") + place));
  }
}

TEST(FilterController, ActivationAnswersMoveTheStateAndTheActivation) {
  struct Case {
    const char* name;
    std::vector<Services::Answer> answers;
    SystemUnitState state;
    UnitActivation activation;
    const char* status;
  };
  const UnitProperties newer{"quillot.corvane.filter", "9.0", true};
  const std::vector<Case> cases = {
      {"waiting for approval",
       {Services::NeedsApproval{}},
       State::needsApproval,
       UnitActivation::needsApproval,
       "Approve Corvane with an administrator password"},
      {"approved and completed",
       {Services::NeedsApproval{}, UnitChangeResult::completed},
       State::active,
       UnitActivation::completed,
       "Filter active"},
      {"replacing a newer one",
       {Services::Replacement{newer, enabledFilter}, UnitChangeResult::completed},
       State::active,
       UnitActivation::completed,
       "Filter active"},
      {"after a restart",
       {UnitChangeResult::atNextBoot},
       State::willActivateAfterReboot,
       UnitActivation::afterReboot,
       "Filter activates after restart"},
      {"failed, its code kept for the advice",
       {UnitRequestError{UnitRequestError::passwordRequired,
                         "Activating the filter needs an administrator's approval."}},
       SystemUnitState::error("Activating the filter needs an administrator's approval.",
                              UnitRequestError::passwordRequired),
       UnitActivation::failed,
       "Filter error: Activating the filter needs an administrator's approval."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.services->script(Kind::properties, {Services::FoundProperties{}, UnitChangeResult::completed});
    f.start();
    f.services->script(Kind::activation, c.answers);
    f.c().activate();
    EXPECT_EQ(f.c().unitState(), SystemUnitState(State::activating));
    EXPECT_EQ(f.c().activation(), UnitActivation::pending);
    EXPECT_EQ(f.c().filterErrorText(), "Activating filter");
    f.run();
    EXPECT_EQ(f.c().unitState(), c.state);
    EXPECT_EQ(f.c().activation(), c.activation);
    EXPECT_EQ(f.c().filterErrorText(), c.status);
    EXPECT_EQ(f.services->requests(Kind::activation).at(0).identifier, "quillot.corvane.filter");
  }
  // Whatever the versions, the installed extension is replaced.
  Fixture f;
  f.start();
  f.services->script(Kind::activation, {Services::Replacement{newer, enabledFilter}});
  f.c().activate();
  f.run();
  EXPECT_EQ(f.services->replacementActions(), std::vector{UnitReplacement::replace});
}

TEST(FilterController, ApprovalAskedOutsideAnActivationLeavesTheActivationAlone) {
  Fixture f;
  f.services->script(Kind::properties, {Services::NeedsApproval{}});
  f.start();
  EXPECT_EQ(f.c().unitState(), SystemUnitState(State::needsApproval));
  EXPECT_EQ(f.c().activation(), std::nullopt);

  // A late end of a looked-up request is not taken for an activation's.
  f.services->script(Kind::activation, {UnitChangeResult::atNextBoot});
  f.c().activate();
  f.run();
  f.services->answer(f.services->requests(Kind::properties).at(0).id, UnitChangeResult::completed);
  f.run();
  EXPECT_EQ(f.c().unitState(), SystemUnitState(State::willActivateAfterReboot));
  EXPECT_EQ(f.c().activation(), UnitActivation::afterReboot);
}

TEST(FilterController, DeactivationEndsItsWaiterWithTheResultOrTheError) {
  Fixture f;
  f.services->script(Kind::properties, {Services::FoundProperties{enabledFilter}, UnitChangeResult::completed});
  f.start();

  f.services->script(Kind::deactivation, {UnitRequestError{1, "The request failed."}});
  std::optional<FilterController::DeactivationOutcome> failed;
  f.c().deactivateUnit([&](auto outcome) { failed = outcome; });
  f.run();
  ASSERT_TRUE(failed);
  ASSERT_FALSE(failed->has_value());
  EXPECT_EQ(failed->error().description, "The request failed.");
  EXPECT_EQ(f.c().unitState(), SystemUnitState(State::active));

  // A second deactivation replaces an outstanding one, whose waiter ends at once and whose late
  // answer changes nothing.
  std::optional<FilterController::DeactivationOutcome> first;
  std::optional<FilterController::DeactivationOutcome> second;
  f.c().deactivateUnit([&](auto outcome) { first = outcome; });
  f.c().deactivateUnit([&](auto outcome) { second = outcome; });
  ASSERT_TRUE(first);
  EXPECT_EQ(first->error().code, UnitRequestError::requestSuperseded);
  const auto requests = f.services->requests(Kind::deactivation);
  f.services->answer(requests.at(1).id, UnitRequestError{1, "Late."});
  f.run();
  EXPECT_EQ(f.c().unitState(), SystemUnitState(State::active));
  EXPECT_FALSE(second);
  f.services->answer(requests.at(2).id, UnitChangeResult::completed);
  f.run();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->value(), UnitChangeResult::completed);
  EXPECT_EQ(f.c().unitState(), SystemUnitState(State::notInstalled));
  EXPECT_EQ(f.c().activation(), std::nullopt);
}

// ---- the content-filter configuration

TEST(FilterController, EnablingInstallsASocketFilterConfigurationAndDisablingKeepsIt) {
  Fixture f;
  f.start();
  EXPECT_FALSE(f.c().isFilterEnabled());
  EXPECT_EQ(text(f.c().filterOwnership()), "appOwned");
  EXPECT_TRUE(f.logged(LogLevel::info, "filter configuration ownership appOwned"));

  bool done = false;
  f.c().setFilterEnabled(true, [&] { done = true; });
  f.run();
  EXPECT_TRUE(done);
  EXPECT_EQ(f.services->installed(), configuration(true));
  EXPECT_TRUE(f.c().isFilterEnabled());
  EXPECT_EQ(f.c().filterError(), std::nullopt);
  EXPECT_EQ(f.notified["isFilterEnabled"], 1);

  f.c().setFilterEnabled(false);
  f.run();
  EXPECT_EQ(f.services->installed(), configuration(false));
  EXPECT_FALSE(f.c().isFilterEnabled());
  EXPECT_EQ(f.services->configurationCallCount(Call::save), 2u);

  // A configuration saved elsewhere is seen through the change notification.
  f.services->setInstalled(configuration(true));
  f.services->notifyConfigurationChanged();
  f.run();
  EXPECT_TRUE(f.c().isFilterEnabled());
  EXPECT_EQ(f.notified["isFilterEnabled"], 3);
}

TEST(FilterController, DisablingWithoutAConfigurationSavesNothing) {
  Fixture f;
  f.start();
  f.c().setFilterEnabled(false);
  f.run();
  EXPECT_EQ(f.services->configurationCallCount(Call::save), 0u);
  EXPECT_EQ(f.c().filterError(), std::nullopt);
  EXPECT_FALSE(f.c().isFilterEnabled());
}

TEST(FilterController, ConfigurationFailuresAreClassified) {
  struct Case {
    const char* name;
    std::optional<ContentFilterPreferences> installed;
    std::optional<ContentFilterError> loadFailure;
    std::optional<ContentFilterError> saveFailure;
    std::optional<std::string> filterError;
    bool refusedSave;
    const char* ownership;
    const char* status;
    std::pair<LogLevel, std::string> logLine;
  };
  const std::vector<Case> cases = {
      {"declined prompt",
       std::nullopt,
       std::nullopt,
       filterError(5, "Permission denied."),
       FilterController::declinedPromptText,
       false,
       "appOwned",
       "Filter not allowed on this computer",
       {LogLevel::info, "the owner declined the filter prompt"}},
      {"refused while installed (5)",
       configuration(false),
       std::nullopt,
       filterError(5),
       std::nullopt,
       true,
       "managed",
       "Managed by your organization",
       {LogLevel::info, "the system refused to change the filter configuration, treating it as managed"}},
      {"refused while installed (4)",
       configuration(false),
       std::nullopt,
       filterError(4),
       std::nullopt,
       true,
       "managed",
       "Managed by your organization",
       {LogLevel::info, "the system refused to change the filter configuration, treating it as managed"}},
      {"another failure",
       configuration(false),
       std::nullopt,
       filterError(6, "The disk is full."),
       "The disk is full.",
       false,
       "appOwned",
       "Filter error: The disk is full.",
       {LogLevel::error, "filter configuration failed: The disk is full."}},
      {"another domain",
       std::nullopt,
       std::nullopt,
       ContentFilterError{"NSPOSIXErrorDomain", 5, "I/O error."},
       "I/O error.",
       false,
       "appOwned",
       "Filter error: I/O error.",
       {LogLevel::error, "filter configuration failed: I/O error."}},
      {"the load failing",
       std::nullopt,
       filterError(6, "The configuration could not be read."),
       std::nullopt,
       "The configuration could not be read.",
       false,
       "appOwned",
       "Filter error: The configuration could not be read.",
       {LogLevel::error, "filter configuration failed: The configuration could not be read."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.services->script(Kind::properties, {Services::FoundProperties{enabledFilter}, UnitChangeResult::completed});
    if (c.installed) f.services->setInstalled(*c.installed);
    f.start();
    if (c.loadFailure) f.services->scriptLoadFailure(*c.loadFailure);
    if (c.saveFailure) f.services->scriptSaveFailure(*c.saveFailure);
    bool done = false;
    f.c().setFilterEnabled(true, [&] { done = true; });
    f.run();
    EXPECT_TRUE(done);
    EXPECT_EQ(f.c().filterError(), c.filterError);
    EXPECT_EQ(f.c().refusedSave(), c.refusedSave);
    EXPECT_EQ(text(f.c().filterOwnership()), c.ownership);
    EXPECT_EQ(f.c().filterErrorText(), c.status);
    EXPECT_TRUE(f.logged(c.logLine.first, c.logLine.second));
    EXPECT_EQ(f.services->installed(), c.installed.value_or(ContentFilterPreferences{})) << "nothing changed";
  }
}

TEST(FilterController, AManagedConfigurationIsNeverChanged) {
  for (const bool enabling : {true, false}) {
    SCOPED_TRACE(enabling);
    Fixture f;
    f.services->script(Kind::properties, {Services::FoundProperties{enabledFilter}, UnitChangeResult::completed});
    f.services->setInstalled(configuration(!enabling, "Example Ltd"));
    f.start();
    EXPECT_EQ(text(f.c().filterOwnership()), "managed");
    EXPECT_EQ(f.c().filterErrorText(), "Managed by your organization");
    f.c().setFilterEnabled(enabling);
    f.run();
    EXPECT_EQ(f.services->configurationCallCount(Call::save), 0u);
    EXPECT_EQ(f.c().filterError(), std::nullopt);
    EXPECT_TRUE(f.logged(LogLevel::info, "filter configuration is managed by a profile, leaving it as installed"));
  }
  // An organisation of blanks is no organisation.
  Fixture blank;
  blank.services->setInstalled(configuration(false, " \n\t"));
  blank.start();
  blank.c().setFilterEnabled(true);
  blank.run();
  EXPECT_EQ(blank.services->installed(), configuration(true));
}

TEST(FilterController, ARefusedSaveMakesTheConfigurationManagedForTheRestOfTheProcess) {
  Fixture f;
  f.services->setInstalled(configuration(false));
  f.start();
  f.services->scriptSaveFailure(filterError(5));
  f.c().setFilterEnabled(true);
  f.run();
  ASSERT_TRUE(f.c().refusedSave());
  f.c().setFilterEnabled(true);
  f.run();
  EXPECT_EQ(f.services->configurationCallCount(Call::save), 1u) << "the second attempt saved nothing";
  EXPECT_EQ(text(f.c().filterOwnership()), "managed");
  // Without any configuration there is nothing to be managed.
  f.services->setInstalled(ContentFilterPreferences{});
  f.c().refresh();
  f.run();
  EXPECT_EQ(text(f.c().filterOwnership()), "appOwned");
}

TEST(FilterController, ALoadFailureOnRefreshOnlySettlesAnUnknownOwnership) {
  Fixture f;
  f.services->scriptLoadFailure(filterError(6, "The configuration could not be read."));
  f.start();
  EXPECT_EQ(text(f.c().filterOwnership()), "appOwned");
  EXPECT_TRUE(f.logged(LogLevel::error, "loading filter preferences failed: The configuration could not be read."));
  EXPECT_EQ(f.c().filterError(), std::nullopt);
}

TEST(FilterController, RemovingTheConfigurationRemovesOnlyWhatExistsAndLogsFailures) {
  Fixture f;
  f.start();
  f.c().removeConfiguration();
  f.run();
  EXPECT_EQ(f.services->configurationCallCount(Call::remove), 0u);
  EXPECT_FALSE(f.logs.sink().contains("removing the filter configuration failed"));

  f.services->setInstalled(configuration(true));
  f.services->scriptRemoveFailure(filterError(4, "The configuration cannot be removed."));
  bool done = false;
  f.c().removeConfiguration([&] { done = true; });
  f.run();
  EXPECT_TRUE(done);
  EXPECT_TRUE(
      f.logged(LogLevel::error, "removing the filter configuration failed: The configuration cannot be removed."));
  f.c().removeConfiguration();
  f.run();
  EXPECT_EQ(f.services->installed(), ContentFilterPreferences{});
  EXPECT_EQ(f.services->configurationCallCount(Call::remove), 2u);
}

TEST(FilterController, TheStatusTextFollowsItsInputsAndNotifiesOnRealChanges) {
  Fixture f;
  f.start();
  EXPECT_EQ(f.c().filterErrorText(), "Filter not checked");
  f.services->scriptSaveFailure(filterError(6, "The disk is full."));
  f.c().setFilterEnabled(true);
  f.run();
  EXPECT_EQ(f.c().filterErrorText(), "Filter error: The disk is full.");
  EXPECT_EQ(f.notified["filterErrorText"], 1);
  f.services->scriptSaveFailure(filterError(6, "The disk is full."));
  f.c().setFilterEnabled(true);
  f.run();
  EXPECT_EQ(f.notified["filterError"], 1) << "the same error again is stored silently";
  EXPECT_EQ(f.notified["filterErrorText"], 1);
  f.c().setFilterEnabled(true);
  f.run();
  EXPECT_EQ(f.c().filterErrorText(), "Filter not checked");
  EXPECT_EQ(f.notified["filterErrorText"], 2);
}

// ---- health and repair

TEST(FilterController, AnEnabledFilterThatDoesNotRunIsRepairedOnceThenFailed) {
  Fixture f;
  f.services->setInstalled(configuration(true));
  f.start();
  ASSERT_TRUE(f.c().isFilterEnabled());
  int rechecks = 0;
  auto recheck = [&] { ++rechecks; };

  f.c().updateHealth(false, recheck);
  EXPECT_EQ(f.c().health(), Verdict::starting);
  EXPECT_TRUE(f.logged(LogLevel::info, "filter health starting"));
  f.scheduler->advance(std::chrono::seconds(15));
  EXPECT_EQ(rechecks, 0);
  f.scheduler->advance(std::chrono::seconds(1));
  EXPECT_EQ(rechecks, 1);

  const std::size_t savesBefore = f.services->configurationCallCount(Call::save);
  f.c().updateHealth(false, recheck);
  EXPECT_EQ(f.c().health(), Verdict::repair);
  EXPECT_TRUE(f.logged(LogLevel::error, "filter enabled but not running, saving the configuration again"));
  f.run();
  EXPECT_EQ(f.services->configurationCallCount(Call::save), savesBefore + 1);
  EXPECT_EQ(f.services->installed(), configuration(true));
  f.scheduler->advance(std::chrono::seconds(16));
  EXPECT_EQ(rechecks, 2);

  f.c().updateHealth(false, recheck);
  EXPECT_EQ(f.c().health(), Verdict::failed);
  EXPECT_FALSE(f.c().hasPendingRecheck());
  f.scheduler->advance(std::chrono::seconds(60));
  EXPECT_EQ(rechecks, 2);
  EXPECT_EQ(f.services->configurationCallCount(Call::save), savesBefore + 1);
  EXPECT_EQ(f.notified["health"], 3);

  f.c().updateHealth(true, recheck);
  EXPECT_EQ(f.c().health(), Verdict::running);
  EXPECT_EQ(f.c().healthState(), FilterHealth{});
}

TEST(FilterController, EachHealthCheckReplacesThePendingRecheck) {
  Fixture f;
  f.services->setInstalled(configuration(true));
  f.start();
  int first = 0;
  int second = 0;
  f.c().updateHealth(false, [&] { ++first; });
  f.scheduler->advance(std::chrono::seconds(10));
  f.c().updateHealth(false, [&] { ++second; });
  f.scheduler->advance(std::chrono::seconds(10));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0) << "16 s from the second check";
  f.scheduler->advance(std::chrono::seconds(6));
  EXPECT_EQ(second, 1);

  // A running filter cancels the pending look.
  f.c().updateHealth(false, [&] { ++first; });
  f.c().updateHealth(true, [&] { ++first; });
  f.scheduler->advance(std::chrono::seconds(30));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(f.scheduler->activeTimers(), 0u);
}

TEST(FilterController, TheRecheckCountsTimeAsleep) {
  Fixture f;
  f.services->setInstalled(configuration(true));
  f.start();
  int rechecks = 0;
  f.c().updateHealth(false, [&] { ++rechecks; });
  f.clock->sleep(std::chrono::seconds(20));
  EXPECT_EQ(rechecks, 0);
  f.scheduler->advance(std::chrono::seconds(1));
  EXPECT_EQ(rechecks, 1);
}

TEST(FilterController, AFilterThatIsOffOrSilentIsHealthy) {
  Fixture f;
  f.start();
  int rechecks = 0;
  f.c().updateHealth(false, [&] { ++rechecks; });
  EXPECT_EQ(f.c().health(), Verdict::running);
  f.services->setInstalled(configuration(true));
  f.c().refresh();
  f.run();
  f.c().updateHealth(std::nullopt, [&] { ++rechecks; });
  EXPECT_EQ(f.c().health(), Verdict::running);
  f.scheduler->advance(std::chrono::seconds(60));
  EXPECT_EQ(rechecks, 0);
  EXPECT_EQ(f.notified["health"], 0);
}

TEST(FilterController, TurnedOffAndOnAfterAFailedRepairTheFilterGetsItsGraceTimeAgain) {
  Fixture f;
  f.services->setInstalled(configuration(true));
  f.start();
  auto none = [] {};
  f.c().updateHealth(false, none);
  f.scheduler->advance(std::chrono::seconds(16));
  f.c().updateHealth(false, none);
  f.run();
  f.scheduler->advance(std::chrono::seconds(16));
  f.c().updateHealth(false, none);
  ASSERT_EQ(f.c().health(), Verdict::failed);

  f.c().setFilterEnabled(false);
  f.run();
  f.c().updateHealth(false, none);
  EXPECT_EQ(f.c().health(), Verdict::running);
  f.scheduler->advance(std::chrono::seconds(60));
  const std::size_t saves = f.services->configurationCallCount(Call::save);
  f.c().setFilterEnabled(true);
  f.run();
  f.c().updateHealth(false, none);
  EXPECT_EQ(f.c().health(), Verdict::starting) << "not failed at once";
  f.scheduler->advance(std::chrono::seconds(16));
  f.c().updateHealth(false, none);
  EXPECT_EQ(f.c().health(), Verdict::failed) << "and not repaired a second time";
  f.run();
  EXPECT_EQ(f.services->configurationCallCount(Call::save), saves + 1);
}

TEST(FilterController, NothingRunsForAControllerThatIsGone) {
  Fixture f;
  f.services->setInstalled(configuration(true));
  f.start();
  int rechecks = 0;
  f.c().updateHealth(false, [&] { ++rechecks; });
  f.c().setFilterEnabled(false);
  f.services->script(Kind::activation, {UnitChangeResult::completed});
  f.c().activate();
  f.controller.reset();
  f.run();
  f.scheduler->advance(std::chrono::seconds(30));
  EXPECT_EQ(rechecks, 0);
  EXPECT_EQ(f.services->configurationCallCount(Call::save), 0u);
  EXPECT_EQ(f.services->observerCount(), 0u);
}

}  // namespace
}  // namespace corvane
