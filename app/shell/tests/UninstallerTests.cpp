// The uninstaller's run on recording services, login item and removal: what each step removes,
// what it skips by status, where a failed filter deactivation stops it, and demo mode.

#include "corvane/app/shell/Uninstaller.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>
#include <optional>

#include "ShellTestFixture.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/sim/RecordingApplicationRemoval.hpp"
#include "corvane/platform/sim/RecordingLoginItemService.hpp"

namespace corvane {
namespace {

using Kind = RecordingSystemUnitServices::RequestKind;
using ConfigKind = RecordingSystemUnitServices::ConfigurationCall::Kind;

UnitProperties helper(const std::string& identifier, bool enabled, bool awaiting = false) {
  UnitProperties properties;
  properties.identifier = identifier;
  properties.enabled = enabled;
  properties.awaitingPassword = awaiting;
  return properties;
}

const UnitRequestError notFound{UnitRequestError::notInstalled, "The filter's service is not installed."};

struct UninstallerTest : testing::ShellTest {
  UninstallerTest() {
    (void)defaults->setBool("corvane.onboarding.completed", true);
    (void)defaults->setBool(LaunchAtLogin::defaultAppliedKey, true);
    (void)defaults->setString("corvane.mode", "geek");
    loginItems->rawStatus = LoginItemService::enabled;
    ContentFilterPreferences installed;
    installed.enabled = true;
    installed.providerConfiguration = ContentFilterProviderConfiguration{};
    services->setInstalled(installed);
  }

  std::unique_ptr<CorvaneApp> start(bool demo = false) {
    CorvaneApp::Environment env = manualEnvironment(demo);
    env.programFolder = "/usr/lib/corvane";
    env.model.loginItems = loginItems;
    env.model.applicationRemoval = removal;
    auto app = std::make_unique<CorvaneApp>(std::move(env));
    scheduler->runPending();
    return app;
  }

  // Runs the uninstall until it answered; the answer.
  std::optional<std::string> uninstall(AppModel& model) {
    bool answered = false;
    std::optional<std::string> message;
    model.uninstall([&](std::optional<std::string> text) {
      answered = true;
      message = std::move(text);
    });
    EXPECT_TRUE(pump([&] { return answered; }));
    return message;
  }

  std::vector<std::string> identifiers(Kind kind) const {
    std::vector<std::string> out;
    for (const auto& request : services->requests(kind)) out.push_back(request.identifier);
    return out;
  }

  std::shared_ptr<RecordingLoginItemService> loginItems = std::make_shared<RecordingLoginItemService>();
  std::shared_ptr<RecordingApplicationRemoval> removal = std::make_shared<RecordingApplicationRemoval>(scheduler);
};

TEST_F(UninstallerTest, ARunRemovesTheProductKeepsTheOwnersDataAndQuits) {
  auto app = start();
  // The Processes module is on: the guard is told Off before its unit is stopped.
  ProcessGuardCenter& guard = app->model().centres().modules().processGuard();
  app->model().centres().modules().install(ModuleID::processGuard);
  ASSERT_TRUE(guard.isActive());
  std::vector<GuardMode> told;
  QObject::connect(&guard, &ProcessGuardCenter::releaseRequested, [&] { told.push_back(guard.configForGuard().mode); });
  scheduler->runPending();
  const std::size_t propertiesBefore = services->requests(Kind::properties).size();
  // The DNS helper awaits approval, the throttle helper was never installed.
  services->script(Kind::properties,
                   {RecordingSystemUnitServices::FoundProperties{helper("quillot.corvane.dnshelper", false, true)},
                    UnitChangeResult::completed});
  services->script(Kind::properties, {notFound});
  services->script(Kind::deactivation, {UnitChangeResult::completed});
  services->script(Kind::deactivation, {UnitChangeResult::completed});
  services->script(Kind::deactivation, {UnitChangeResult::completed});
  QSignalSpy termination(&app->model(), &AppModel::terminationRequested);
  ScopedLogCapture log;

  EXPECT_EQ(uninstall(app->model()), std::nullopt);

  EXPECT_TRUE(log.sink().contains("uninstall started"));
  EXPECT_EQ(services->configurationCallCount(ConfigKind::remove), 1u);
  EXPECT_FALSE(services->installed().providerConfiguration);
  const std::vector<std::string> looked = identifiers(Kind::properties);
  // The guard's unit is looked at again once its stop was answered.
  EXPECT_EQ(
      std::vector<std::string>(looked.begin() + static_cast<std::ptrdiff_t>(propertiesBefore), looked.end()),
      (std::vector<std::string>{"quillot.corvane.dnshelper", "quillot.corvane.throttle", "quillot.corvane.guard"}));
  EXPECT_EQ(identifiers(Kind::deactivation),
            (std::vector<std::string>{"quillot.corvane.dnshelper", "quillot.corvane.guard", "quillot.corvane.filter"}));
  EXPECT_EQ(loginItems->calls,
            std::vector<RecordingLoginItemService::Call>{RecordingLoginItemService::Call::unregisterItem});
  EXPECT_TRUE(log.sink().contains("filter unit stopped, now"));
  EXPECT_FALSE(defaults->boolValue("corvane.onboarding.completed"));
  EXPECT_FALSE(defaults->boolValue(LaunchAtLogin::defaultAppliedKey));
  EXPECT_EQ(defaults->stringValue("corvane.mode"), "geek");
  EXPECT_EQ(removal->removed, std::vector<std::string>{"/usr/lib/corvane"});
  EXPECT_EQ(termination.count(), 1);
  EXPECT_EQ(told, std::vector<GuardMode>{GuardMode::off}) << "the guard was told Off once";
  EXPECT_FALSE(guard.isActive());
}

TEST_F(UninstallerTest, AFailedFilterDeactivationStopsTheRunWithTheOwnersMessage) {
  auto app = start();
  services->script(Kind::properties, {notFound});
  services->script(Kind::properties, {notFound});
  // The guard's unit, stopped with the module off.
  services->script(Kind::deactivation, {UnitChangeResult::completed});
  services->script(Kind::deactivation,
                   {UnitRequestError{UnitRequestError::passwordRequired,
                                     "Deactivating the filter needs an administrator's approval."}});
  QSignalSpy termination(&app->model(), &AppModel::terminationRequested);
  ScopedLogCapture log;

  EXPECT_EQ(uninstall(app->model()),
            "The system did not remove the filter (Deactivating the filter needs an administrator's approval.). "
            "Nothing else was removed; try again.");
  EXPECT_TRUE(log.sink().contains("filter deactivation failed: Deactivating the filter needs"));
  // What came before stays done; what comes after was not touched.
  EXPECT_EQ(services->configurationCallCount(ConfigKind::remove), 1u);
  EXPECT_EQ(loginItems->calls.size(), 1u);
  EXPECT_EQ(identifiers(Kind::deactivation),
            (std::vector<std::string>{"quillot.corvane.guard", "quillot.corvane.filter"}));
  EXPECT_EQ(defaults->boolValue("corvane.onboarding.completed"), true);
  EXPECT_TRUE(removal->removed.empty());
  EXPECT_EQ(termination.count(), 0);
}

TEST_F(UninstallerTest, ADeactivationAfterRestartAndAFailedRemovalStillQuit) {
  loginItems->rawStatus = LoginItemService::notRegistered;
  removal->failure = "Corvane in /usr/lib/corvane was not installed by the corvane package, so it was left in place.";
  auto app = start();
  services->script(Kind::properties,
                   {RecordingSystemUnitServices::FoundProperties{helper("quillot.corvane.dnshelper", false)},
                    UnitChangeResult::completed});
  services->script(Kind::properties,
                   {RecordingSystemUnitServices::FoundProperties{helper("quillot.corvane.throttle", true)},
                    UnitChangeResult::completed});
  // The throttle helper's unregistration fails: ignored; so does the guard's, left to the package.
  services->script(Kind::deactivation, {notFound});
  services->script(Kind::deactivation,
                   {UnitRequestError{UnitRequestError::passwordDeclined, "The password dialog was closed."}});
  services->script(Kind::deactivation, {UnitChangeResult::atNextBoot});
  QSignalSpy termination(&app->model(), &AppModel::terminationRequested);
  ScopedLogCapture log;

  EXPECT_EQ(uninstall(app->model()), std::nullopt);
  // Neither the disabled DNS helper nor the unregistered login item is unregistered.
  EXPECT_EQ(identifiers(Kind::deactivation),
            (std::vector<std::string>{"quillot.corvane.throttle", "quillot.corvane.guard", "quillot.corvane.filter"}));
  EXPECT_TRUE(log.sink().contains("Corvane Guard's unit was not stopped: The password dialog was closed."));
  EXPECT_TRUE(loginItems->calls.empty());
  EXPECT_TRUE(log.sink().contains("filter unit stopped, after restart"));
  EXPECT_TRUE(
      log.sink().contains("removing the application's package failed: Corvane in /usr/lib/corvane was not installed"));
  EXPECT_EQ(termination.count(), 1);
}

TEST_F(UninstallerTest, DemoModeTouchesNothing) {
  auto app = start(true);
  const std::size_t requestsBefore = services->requests().size();
  QSignalSpy termination(&app->model(), &AppModel::terminationRequested);
  EXPECT_EQ(uninstall(app->model()), std::nullopt);
  EXPECT_EQ(services->requests().size(), requestsBefore);
  EXPECT_EQ(services->configurationCallCount(ConfigKind::remove), 0u);
  EXPECT_TRUE(loginItems->calls.empty());
  EXPECT_TRUE(removal->removed.empty());
  EXPECT_EQ(defaults->boolValue("corvane.onboarding.completed"), true);
  EXPECT_EQ(termination.count(), 0);
}

}  // namespace
}  // namespace corvane
