#pragma once
// A start-up of the application on a manual clock and scheduler, in the test's own folders, with
// recording extension services and a filter link to the fake filter service's test name.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "RecordingRulesLink.hpp"
#include "TempFolder.hpp"
#include "XPCClientTestSupport.hpp"
#include "corvane/app/filtercontrol/FilterInspectorLink.hpp"
#include "corvane/app/filtercontrol/FilterPromptLink.hpp"
#include "corvane/app/shell/CorvaneApp.hpp"
#include "corvane/platform/SystemResolverSource.hpp"
#include "corvane/platform/sim/FixedSystemResolverSource.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"
#include "corvane/platform/sim/RecordingSystemUnitServices.hpp"

namespace corvane::testing {

struct ShellTest : ::testing::Test {
  ShellTest() {
    ::setenv("CORVANE_RUN_DIR", (folder.path() / "run").c_str(), 1);
    // The application's group folder (the traffic history, the widget's file) is the test's.
    ::setenv("XDG_DATA_HOME", (folder.path() / "data").c_str(), 1);
    // This build's activation was asked for at an earlier launch.
    (void)defaults->setString(AppCentres::activatedFilterVersionKey, "");
  }

  CorvaneApp::Environment environment(SchedulerPtr mainThread, ClockPtr clock) {
    CorvaneApp::Environment environment;
    environment.model.mainThread = mainThread;
    environment.model.clock = clock;
    environment.model.defaults = defaults;
    environment.unitServices = services;
    environment.programFolder = "/usr/bin";
    environment.model.resolvers = std::make_shared<SystemResolvers>(std::make_shared<FixedSystemResolverSource>());
    environment.model.inboundBlockStore = InboundBlockStore(folder.path() / "inbound-blocks.json", clock);
    environment.model.dataBudgetStore = DataBudgetStore(clock, folder.path() / "data-budget.json");
    // Budget alerts stay off the desktop's session bus.
    environment.model.desktopNotifier = DesktopNotifierPtr{};
    // The tests' LAN monitor reads no network.
    environment.model.lanReader = LANReader{};
    environment.model.moduleActivationsStore = ModuleActivationsStore(folder.path() / "modules.json", clock);
    environment.model.sceneProfilesStore = SceneProfilesStore(folder.path() / "scene-profiles.json", clock);
    environment.model.geoDirectory = folder.path() / "GeoIP";
    environment.model.managedPreferences = ManagedPreferences(folder.path() / "etc" / "managed.json", ::getuid());
    environment.model.demoSeed = 7;
    environment.arguments = {"Corvane"};
    return environment;
  }
  CorvaneApp::Environment manualEnvironment(bool demo = false) {
    CorvaneApp::Environment env = environment(scheduler, clock);
    if (demo) env.arguments.push_back("-CorvaneDemo");
    XPCClient::Settings link;
    link.serviceNames = {testService};
    link.serverPolicy = IpcPeerPolicy{{::getuid()}, {}, false};
    env.filterLink = link;
    return env;
  }

  // Runs the manual main thread's hand-overs until `done` holds; the limit only stops a broken test.
  bool pump(const std::function<bool()>& done) {
    return eventually([&] {
      scheduler->runPending();
      return done();
    });
  }

  TempFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{800000000});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  UserDefaultsPtr defaults = std::make_shared<UserDefaults>(folder.path() / "defaults.json", clock);
  std::shared_ptr<RecordingSystemUnitServices> services = std::make_shared<RecordingSystemUnitServices>(scheduler);
};

}  // namespace corvane::testing
