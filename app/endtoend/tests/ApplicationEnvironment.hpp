#pragma once
// The application's start-up environment for the end-to-end tests: its files in the test's folder,
// a recording system-extension service, fixed resolvers and no managed preferences.

#include <filesystem>
#include <memory>

#include "corvane/app/shell/CorvaneApp.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/SystemResolverSource.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "corvane/platform/sim/FixedSystemResolverSource.hpp"
#include "corvane/platform/sim/RecordingSystemUnitServices.hpp"

namespace corvane::testing {

template <class MainThread>
CorvaneApp::Environment applicationEnvironment(const std::filesystem::path& folder,
                                               const std::shared_ptr<MainThread>& mainThread,
                                               SystemUnitServicesPtr services = nullptr,
                                               UserDefaultsPtr defaults = nullptr) {
  const ClockPtr clock = std::make_shared<SystemClock>();
  CorvaneApp::Environment environment;
  environment.model.mainThread = mainThread;
  environment.model.clock = clock;
  environment.model.defaults =
      defaults ? std::move(defaults) : std::make_shared<UserDefaults>(folder / "defaults.json", clock);
  environment.unitServices = services ? std::move(services) : std::make_shared<RecordingSystemUnitServices>(mainThread);
  environment.programFolder = "/usr/bin";
  environment.model.resolvers = std::make_shared<SystemResolvers>(std::make_shared<FixedSystemResolverSource>());
  environment.model.inboundBlockStore = InboundBlockStore(folder / "inbound-blocks.json", clock);
  environment.model.moduleActivationsStore = ModuleActivationsStore(folder / "modules.json", clock);
  environment.model.sceneProfilesStore = SceneProfilesStore(folder / "scene-profiles.json", clock);
  environment.model.geoDirectory = folder / "GeoIP";
  environment.model.managedPreferences = ManagedPreferences(folder / "managed.json", 0);
  return environment;
}

}  // namespace corvane::testing
