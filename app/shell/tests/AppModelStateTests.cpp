// The root model's construction (the LAN monitor's start, the once-per-build activation, the
// managed payload, demo mode's staging keys), its observed properties, and protection: turning it
// on and off, the repair action, the window's presence and the protected-since tracking.

#include <QCoreApplication>
#include <fstream>

#include "ShellTestFixture.hpp"
#include "corvane/app/lan/LANKnownStore.hpp"
#include "corvane/app/shell/AppSettingsEnvironment.hpp"
#include "corvane/app/shell/EnvironmentWiring.hpp"
#include "corvane/platform/Log.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Kind = RecordingSystemUnitServices::RequestKind;
using Call = RecordingSystemUnitServices::ConfigurationCall::Kind;

class RecordingPresence final : public ApplicationPresence {
 public:
  void setActivationPolicy(Policy policy) override {
    steps.push_back(policy == Policy::regular ? "regular" : "accessory");
  }
  void activate() override { steps.push_back("activate"); }
  void deactivate() override { steps.push_back("deactivate"); }
  std::vector<std::string> steps;
};

struct AppModelState : testing::ShellTest {
  void writeManaged(std::string_view text) {
    const std::filesystem::path etc = folder.path() / "etc";
    std::filesystem::create_directories(etc);
    std::filesystem::permissions(etc, std::filesystem::perms(0755));
    std::ofstream(etc / "managed.json") << text;
    std::filesystem::permissions(etc / "managed.json", std::filesystem::perms(0644));
  }
  CorvaneApp::Environment withPresence(bool demo = false) {
    CorvaneApp::Environment env = manualEnvironment(demo);
    env.model.presence = presence;
    return env;
  }
  std::shared_ptr<RecordingPresence> presence = std::make_shared<RecordingPresence>();
};

TEST_F(AppModelState, OutsideDemoModeTheLANMonitorStartsFiveSecondsLater) {
  CorvaneApp app(manualEnvironment());
  EXPECT_FALSE(app.model().centres().lan().isStarted());
  scheduler->advance(4999ms);
  EXPECT_FALSE(app.model().centres().lan().isStarted());
  scheduler->advance(1ms);
  EXPECT_TRUE(app.model().centres().lan().isStarted());
}

TEST_F(AppModelState, TheQuitWritesTheLANDevicesSeenSinceTheLastWrite) {
  CorvaneApp::Environment env = manualEnvironment();
  env.model.lanReader = LANReader([](std::function<void(LANReading)> done) {
    done(LANReading{{LANScanResult{"f0:18:98:3a:5b:71", "192.168.1.24", "eth0", std::nullopt, std::nullopt, {}, false}},
                    false});
  });
  CorvaneApp app(std::move(env));
  LANMonitor& lan = app.model().centres().lan();
  scheduler->advance(5s);
  ASSERT_TRUE(lan.hasBaseline());
  const LANKnownStore stored = LANKnownStore::file(LANKnownStore::standardFile(), clock);
  const Date first = clock->now();
  ASSERT_EQ(stored.load().size(), 1u) << "a new device is written at once";

  scheduler->advance(2min);
  lan.scanNow();
  ASSERT_EQ(lan.devices().size(), 1u);
  EXPECT_EQ(lan.devices().front().lastSeen, clock->now());
  EXPECT_EQ(stored.load().front().lastSeen, first) << "a refreshed seen time waits for the ten minutes";

  QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
  ASSERT_EQ(stored.load().size(), 1u);
  EXPECT_EQ(stored.load().front().lastSeen, clock->now()) << "the quit writes what waited";
}

TEST_F(AppModelState, DemoModeStartsTheLANMonitorAtOnceAndShowsProtectionSinceLongAgo) {
  CorvaneApp app(manualEnvironment(true));
  AppModel& model = app.model();
  EXPECT_TRUE(model.centres().lan().isStarted());
  ASSERT_TRUE(model.protection().protectedSince());
  EXPECT_EQ(*model.protection().protectedSince(), clock->now() - 8040);
  EXPECT_EQ(model.protection().protectionStatus(), ProtectionStatus::Case::protected_);
  EXPECT_NE(model.centres().demo(), nullptr);
  EXPECT_TRUE(services->requests(Kind::activation).empty()) << "demo mode skips the version check";
}

TEST_F(AppModelState, EachNewBuildAsksForTheActivationOnce) {
  ASSERT_TRUE(defaults->remove(AppCentres::activatedFilterVersionKey));
  const auto launch = [&](std::string version) {
    CorvaneApp::Environment env = manualEnvironment();
    env.programFolder = "/opt/corvane";  // where activation is submitted
    env.model.buildVersion = std::move(version);
    CorvaneApp app(std::move(env));
    scheduler->runPending();
  };
  launch("41");
  EXPECT_EQ(services->requests(Kind::activation).size(), 1u) << "first launch of a build";
  EXPECT_EQ(defaults->stringValue(AppCentres::activatedFilterVersionKey), "41");
  launch("41");
  EXPECT_EQ(services->requests(Kind::activation).size(), 1u) << "same build again";
  launch("42");
  EXPECT_EQ(services->requests(Kind::activation).size(), 2u) << "a newer build";
  EXPECT_EQ(defaults->stringValue(AppCentres::activatedFilterVersionKey), "42");
}

TEST_F(AppModelState, ALiveLaunchReadsTheManagedPayloadLogsItsProblemsAndEnforcesTheMode) {
  writeManaged(R"({"Mode": "Geek", "FilterAlwaysOn": 1, "LockSettings": true})");
  ASSERT_TRUE(defaults->setString("corvane.mode", "simple"));
  ScopedLogCapture log;
  CorvaneApp app(manualEnvironment());
  const ManagedSettings& managed = app.model().centres().managed().settings();
  EXPECT_EQ(managed.mode, "geek");
  EXPECT_TRUE(managed.lockSettings);
  EXPECT_FALSE(managed.filterAlwaysOn);
  EXPECT_TRUE(log.sink().contains("managed preference FilterAlwaysOn ignored: expected a boolean"));
  EXPECT_EQ(defaults->stringValue("corvane.mode"), "geek");
  EXPECT_EQ(app.interface().mode(), UIMode::geek) << "the mode every view binds to follows";
  EXPECT_EQ(app.model().centres().rules().settingsObservers().back(), &app.model().centres().managed());
}

// Whatever writes the mode (the mode switch, the View menu, the set-up guide, another process
// writing the defaults), the forced one is what the window and every view read; the user's own
// comes back when the organisation stops forcing it.
TEST_F(AppModelState, AForcedModeWinsOverEveryWriterUntilItIsLifted) {
  writeManaged(R"({"Mode": "simple"})");
  ASSERT_TRUE(defaults->setString("corvane.mode", "geek"));
  CorvaneApp app(manualEnvironment());
  InterfaceSettings& interface = app.interface();
  int changes = 0;
  QObject::connect(&interface, &InterfaceSettings::modeChanged, [&] { ++changes; });
  EXPECT_EQ(interface.mode(), UIMode::simple);

  interface.setMode(UIMode::geek);
  EXPECT_EQ(interface.mode(), UIMode::simple) << "a control's choice";
  EXPECT_EQ(defaults->stringValue("corvane.mode"), "simple") << "nothing written over the forced value";
  ASSERT_TRUE(defaults->setString("corvane.mode", "geek"));
  interface.reload();
  EXPECT_EQ(interface.mode(), UIMode::simple) << "another writer of the defaults";
  EXPECT_EQ(changes, 0) << "the window never showed the other mode";

  ManagedSettingsCenter& managed = app.model().centres().managed();
  managed.apply(ManagedSettings{});
  managed.enforce();
  EXPECT_EQ(interface.mode(), UIMode::geek) << "the user's own mode is back";
  interface.setMode(UIMode::simple);
  EXPECT_EQ(interface.mode(), UIMode::simple) << "and the controls choose again";

  ManagedSettings forcedGeek;
  forcedGeek.mode = "geek";
  managed.apply(forcedGeek);
  EXPECT_EQ(interface.mode(), UIMode::geek) << "a payload read later forces at once";
}

TEST_F(AppModelState, TheCameraAndMicPaneReadsTheDemosSimulatedDevicesOrTheLiveMonitor) {
  for (const bool demo : {true, false}) {
    SCOPED_TRACE(demo ? "demo" : "live");
    CorvaneApp app(manualEnvironment(demo));
    AppSettingsEnvironment settings(settingsEnvironmentParts(app.model(), &app.interface(), nullptr));
    DeviceSettingsBacking* devices = settings.devices();
    ASSERT_NE(devices, nullptr);
    EXPECT_TRUE(devices->state().monitoring);
    EXPECT_TRUE(devices->state().running) << "started with the application while its switch is on";
    EXPECT_EQ(app.model().centres().devices().monitor() == nullptr, demo);
    EXPECT_EQ(app.model().centres().devices().notifier() == nullptr, demo) << "demo notices are never posted";
    if (demo) {
      EXPECT_EQ(devices->state().historyCount, app.model().centres().devices().historyEventCount());
      EXPECT_GT(devices->state().historyCount, 0u) << "the demo's past uses";
      continue;
    }
    devices->setMonitoring(false);
    EXPECT_FALSE(devices->state().running);
    EXPECT_EQ(app.model().centres().environment().defaults->boolValue(DeviceCenter::monitoringKey), false);
  }
}

TEST_F(AppModelState, DemoModeSkipsTheManagedPayload) {
  writeManaged(R"({"Mode": "geek", "FilterAlwaysOn": true})");
  CorvaneApp app(manualEnvironment(true));
  EXPECT_EQ(app.model().centres().managed().settings(), ManagedSettings{});
  EXPECT_EQ(app.interface().mode(), UIMode::simple);
}

TEST_F(AppModelState, DemoStagingKeysSelectASectionAndSetRestrictions) {
  ASSERT_TRUE(defaults->setString(AppModel::demoSectionKey, "dns"));
  ASSERT_TRUE(defaults->setString(AppModel::demoSettingsPaneKey, "general"));
  ASSERT_TRUE(defaults->setBool(AppCentres::demoLockKey, true));
  ASSERT_TRUE(defaults->setBool(AppCentres::demoTravelKey, true));
  ASSERT_TRUE(defaults->setBool(AppCentres::demoNoPromptKey, true));
  CorvaneApp app(manualEnvironment(true));
  AppModel& model = app.model();
  EXPECT_EQ(model.navigation().selectedSection(), AppSection::dns) << "whatever the mode";
  EXPECT_TRUE(model.centres().rules().settings().networkLock);
  EXPECT_TRUE(model.centres().rules().settings().travelMode);
  EXPECT_TRUE(model.centres().prompts().pending().empty());
  EXPECT_EQ(model.protection().protectionStatus(), ProtectionStatus::Case::locked);
}

TEST_F(AppModelState, StagingKeysAreIgnoredWhenUnknownOrOutsideDemoMode) {
  ASSERT_TRUE(defaults->setString(AppModel::demoSectionKey, "Overview"));
  {
    CorvaneApp app(manualEnvironment(true));
    EXPECT_EQ(app.model().navigation().selectedSection(), AppSection::overview);
  }
  ASSERT_TRUE(defaults->setString(AppModel::demoSectionKey, "dns"));
  ASSERT_TRUE(defaults->setBool(AppCentres::demoLockKey, true));
  CorvaneApp live(manualEnvironment());
  EXPECT_EQ(live.model().navigation().selectedSection(), AppSection::overview);
  EXPECT_FALSE(live.model().centres().rules().settings().networkLock);
}

TEST_F(AppModelState, ObservedPropertiesNotifyOnlyOnAChange) {
  CorvaneApp app(manualEnvironment());
  AppModel& model = app.model();
  int search = 0;
  int section = 0;
  QObject::connect(&model.navigation(), &AppNavigation::connectionsSearchChanged, [&] { ++search; });
  QObject::connect(&model.navigation(), &AppNavigation::selectedSectionChanged, [&] { ++section; });
  model.navigation().setConnectionsSearch("curl");
  model.navigation().setConnectionsSearch("curl");
  model.navigation().setSelectedSection(AppSection::overview);
  model.navigation().setSelectedSection(AppSection::rules);
  model.navigation().setSelectedSection(AppSection::rules);
  EXPECT_EQ(search, 1);
  EXPECT_EQ(section, 1);
  EXPECT_EQ(model.navigation().connectionsSearch(), "curl");
  EXPECT_EQ(model.navigation().settingsPane(), SettingsPane::general);
  EXPECT_FALSE(model.navigation().pendingConnectionsVerdict());
  EXPECT_FALSE(model.navigation().liveUpdatesPaused());
}

TEST_F(AppModelState, TurningProtectionOffIsRefusedWhileAnOrganisationForcesItOn) {
  struct Case {
    const char* managed;
    bool refused;
  };
  for (const Case& c : {Case{R"({"FilterAlwaysOn": true})", true}, Case{R"({"LockSettings": true})", true},
                        Case{R"({"FilterAlwaysOn": false})", false}}) {
    SCOPED_TRACE(c.managed);
    writeManaged(c.managed);
    CorvaneApp app(manualEnvironment());
    scheduler->runPending();
    const std::size_t saves = services->configurationCallCount(Call::save);
    app.model().protection().setProtection(false);
    scheduler->runPending();
    EXPECT_EQ(services->configurationCallCount(Call::save), saves + (c.refused ? 0 : 1));
    app.model().protection().setProtection(true);
    scheduler->runPending();
    EXPECT_EQ(services->configurationCallCount(Call::save), saves + (c.refused ? 1 : 2))
        << "turning on is never refused";
    const auto& calls = services->configurationCalls();
    const auto lastSave =
        std::find_if(calls.rbegin(), calls.rend(), [](const auto& call) { return call.kind == Call::save; });
    ASSERT_NE(lastSave, calls.rend());
    ASSERT_TRUE(lastSave->saved);
    EXPECT_TRUE(lastSave->saved->enabled);
  }
}

TEST_F(AppModelState, DemoProtectionIsTheDemoSwitchAndProtectedSinceFollowsIt) {
  CorvaneApp app(manualEnvironment(true));
  AppModel& model = app.model();
  int changes = 0;
  QObject::connect(&model.protection(), &AppProtection::protectionStatusChanged, [&] { ++changes; });
  const Date first = *model.protection().protectedSince();

  FilterSettings changed = model.centres().rules().settings();
  changed.travelMode = true;
  model.centres().rules().updateSettings(changed);
  scheduler->runPending();
  EXPECT_EQ(model.protection().protectionStatus(), ProtectionStatus::Case::travel);
  changed.networkLock = true;
  model.centres().rules().updateSettings(changed);
  scheduler->runPending();
  EXPECT_EQ(model.protection().protectionStatus(), ProtectionStatus::Case::locked);
  EXPECT_EQ(model.protection().protectedSince(), first) << "an unbroken stretch of protection";
  EXPECT_EQ(changes, 2);

  model.protection().setProtection(false);
  EXPECT_FALSE(model.protection().demoFilterEnabled());
  EXPECT_FALSE(model.protection().isFilterOn());
  EXPECT_EQ(model.protection().protectionStatus(), ProtectionStatus::Case::off);
  EXPECT_EQ(model.protection().statusTitle(), "Off");
  scheduler->runPending();
  EXPECT_FALSE(model.protection().protectedSince());

  clock->advance(60s);
  model.protection().setProtection(true);
  scheduler->runPending();
  EXPECT_EQ(model.protection().protectedSince(), clock->now()) << "a new stretch";
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(services->configurationCallCount(Call::save), 0u) << "demo mode never touches the filter";
}

TEST_F(AppModelState, TheRepairActionFollowsTheUnitState) {
  {
    CorvaneApp demo(manualEnvironment(true));
    const std::size_t before = services->requests().size();
    demo.model().protection().activateFilterUnit();
    scheduler->runPending();
    EXPECT_EQ(services->requests().size(), before) << "nothing in demo mode";
  }
  CorvaneApp::Environment env = manualEnvironment();
  env.programFolder = "/opt/corvane";
  CorvaneApp app(std::move(env));
  AppModel& model = app.model();
  scheduler->runPending();

  // Waiting for approval: the extension is looked up again.
  services->answer(services->requests(Kind::properties).back().id, RecordingSystemUnitServices::NeedsApproval{});
  services->answer(services->requests(Kind::properties).back().id,
                   RecordingSystemUnitServices::FoundProperties{{"quillot.corvane.filter", "1", false, true, false}});
  scheduler->runPending();
  ASSERT_EQ(model.centres().controller().unitState().kind, SystemUnitState::Case::needsApproval);
  const std::size_t lookups = services->requests(Kind::properties).size();
  model.protection().activateFilterUnit();
  EXPECT_EQ(services->requests(Kind::properties).size(), lookups + 1);
  EXPECT_TRUE(services->requests(Kind::activation).empty());

  // A failed activation: a new activation request.
  model.centres().controller().activate();
  services->answer(services->requests(Kind::activation).back().id,
                   UnitRequestError{UnitRequestError::unknown, "It failed."});
  scheduler->runPending();
  ASSERT_EQ(model.centres().controller().unitState().kind, SystemUnitState::Case::error);
  model.protection().activateFilterUnit();
  EXPECT_EQ(services->requests(Kind::activation).size(), 2u);
}

TEST_F(AppModelState, TheMainWindowMakesTheApplicationRegularAndItsDepartureAnAccessory) {
  CorvaneApp app(withPresence());
  AppModel& model = app.model();
  model.mainWindowAppeared();
  EXPECT_TRUE(model.mainWindowVisible);
  EXPECT_EQ(presence->steps, (std::vector<std::string>{"regular", "activate"}));
  model.inspectorWindowVisible = true;
  model.mainWindowDisappeared();
  EXPECT_FALSE(model.mainWindowVisible);
  EXPECT_EQ(presence->steps.size(), 2u) << "the Inspector window keeps the application regular";
  model.inspectorWindowVisible = false;
  model.mainWindowDisappeared();
  EXPECT_EQ(presence->steps.back(), "accessory");
}

TEST_F(AppModelState, DemoModeWithNoActivateKeepsTheApplicationInTheBackground) {
  ASSERT_TRUE(defaults->setBool(AppModel::demoNoActivateKey, true));
  CorvaneApp demo(withPresence(true));
  demo.model().mainWindowAppeared();
  EXPECT_EQ(presence->steps, (std::vector<std::string>{"regular", "deactivate"}));
  presence->steps.clear();
  CorvaneApp live(withPresence());
  live.model().mainWindowAppeared();
  EXPECT_EQ(presence->steps, (std::vector<std::string>{"regular", "activate"})) << "read in demo mode only";
}

}  // namespace
}  // namespace corvane
