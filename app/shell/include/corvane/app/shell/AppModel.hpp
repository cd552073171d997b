#pragma once
// The application's root state object: it creates and owns the parts the filter link feeds (the
// connection log, the prompt centre, the rules client, the device centre, the traffic feed), the
// filter client and the filter controller, the module manager and the managed-settings centre,
// the crash guard and, in demo mode, the demo engine that stands in for the filter. Made once at
// start-up and kept for the life of the process. Main thread only.
//
// Outside demo mode the filter client is created right after the log, the prompt centre and the
// rules client, wired to them and started at once; it gets the module manager once that exists.
// In demo mode there is no filter client and no device monitor: the demo engine and its devices
// fill the same parts. Nothing here activates the filter extension by itself.

#include <QObject>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "corvane/shared/records/CrashWatch.hpp"
#include "corvane/shared/dns/SystemResolvers.hpp"
#include "corvane/app/blocklists/InboundBlockStore.hpp"
#include "corvane/app/connections/ConnectionLog.hpp"
#include "corvane/app/devices/DeviceCenter.hpp"
#include "corvane/app/filtercontrol/DemoEngine.hpp"
#include "corvane/app/filtercontrol/FilterController.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/filtercontrol/XPCClient.hpp"
#include "corvane/app/modules/ManagedSettingsCenter.hpp"
#include "corvane/app/modules/ModuleManager.hpp"
#include "corvane/app/prompts/PromptCenter.hpp"
#include "corvane/app/shell/CrashGuard.hpp"
#include "corvane/app/traffic/TrafficFeed.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/SystemExtensionServices.hpp"
#include "corvane/platform/UserDefaults.hpp"

namespace corvane {

class AppModel : public QObject {
  Q_OBJECT

 public:
  // What the model runs on and talks to. The application passes its one main-thread scheduler,
  // clock and user defaults and leaves the rest empty; tests put their own in every place.
  struct Environment {
    SchedulerPtr mainThread;
    ClockPtr clock;
    UserDefaultsPtr defaults;
    // None: the systemd services, answering on `mainThread`.
    SystemExtensionServicesPtr extensionServices;
    // Where the application runs from (InstallMover::bundlePath of its executable).
    std::string bundlePath;
    // The filter link's service names and server check; none: XPCClient::Settings::fromEnvironment.
    std::optional<XPCClient::Settings> filterLink;
    // The application's build version, which picks the versioned service name first.
    std::optional<std::string> bundleVersion;
    // None: the resolvers of resolv.conf.
    std::shared_ptr<SystemResolvers> resolvers;
    // None: the standard file, on `clock`.
    std::optional<InboundBlockStore> inboundBlockStore;
    // Seeds demo mode's random source, so a test's run repeats.
    std::uint64_t demoSeed = 0;
  };

  AppModel(bool isDemo, Environment environment, QObject* parent = nullptr);
  ~AppModel() override;

  bool isDemo() const { return isDemo_; }

  ConnectionLog& connectionLog() { return *connectionLog_; }
  PromptCenter& prompts() { return *prompts_; }
  RulesClient& rules() { return *rules_; }
  DeviceCenter& devices() { return *devices_; }
  TrafficFeed& trafficFeed() { return *trafficFeed_; }
  // None in demo mode.
  XPCClient* client() const { return client_.get(); }
  FilterController& controller() { return *controller_; }
  ModuleManager& modules() { return *modules_; }
  ManagedSettingsCenter& managed() { return *managed_; }
  CrashGuard& crashGuard() { return *crashGuard_; }
  // The engine standing in for the filter; none outside demo mode.
  DemoEngine* demo() const { return demo_.get(); }

  // A crash response an organisation forces; none while nothing is forced. Whenever the filter
  // reports settings holding another one, the managed-settings centre applies it again.
  const std::optional<CrashResponse>& managedCrashResponse() const { return managedCrashResponse_; }
  void setManagedCrashResponse(std::optional<CrashResponse> response);

  // The quit path: the crash guard says goodbye to the filter unless another process asked the
  // application to quit while the filter blocks the network on a crash.
  void quit(CrashGuard::QuitRequest request);

 private:
  void reapplyManaged(const FilterSettings& reported);

  bool isDemo_;
  Environment environment_;
  // Declared in the order of creation, so that each part goes before those it points at.
  std::unique_ptr<ConnectionLog> connectionLog_;
  std::unique_ptr<PromptCenter> prompts_;
  std::unique_ptr<RulesClient> rules_;
  std::unique_ptr<DeviceCenter> devices_;
  std::unique_ptr<TrafficFeed> trafficFeed_;
  std::unique_ptr<XPCClient> client_;
  std::unique_ptr<FilterController> controller_;
  std::unique_ptr<ModuleManager> modules_;
  std::unique_ptr<ManagedSettingsCenter> managed_;
  std::unique_ptr<CrashGuard> crashGuard_;
  std::unique_ptr<DemoEngine> demo_;
  std::optional<CrashResponse> managedCrashResponse_;
};

}  // namespace corvane
