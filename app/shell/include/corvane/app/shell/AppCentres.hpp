#pragma once
// The application's centres and monitors, made and wired once. Start-up (CorvaneApp) hands over
// what it made itself (the filter controller, the filter client and its rules link, the connection
// log, the rules client, the prompt centre, the device centre and the traffic feed); this creates
// every further centre and monitor in dependency order, wires them to one another and starts
// those that run by themselves. It holds nothing a view reads: the root state the views see is
// AppModel's, which owns this. It lives as long as the process. Main thread only.
//
// Outside demo mode each new build of the application asks once for the filter unit's
// activation.

#include <QObject>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "corvane/app/blocklists/InboundBlockStore.hpp"
#include "corvane/app/connections/ConnectionLog.hpp"
#include "corvane/app/devices/DeviceCenter.hpp"
#include "corvane/app/filtercontrol/DemoEngine.hpp"
#include "corvane/app/filtercontrol/DemoInspectorAuthority.hpp"
#include "corvane/app/filtercontrol/DemoInspectorFeed.hpp"
#include "corvane/app/filtercontrol/DemoInspectorRuleState.hpp"
#include "corvane/app/filtercontrol/FilterController.hpp"
#include "corvane/app/filtercontrol/FilterRulesLink.hpp"
#include "corvane/app/filtercontrol/InspectorProxyStep.hpp"
#include "corvane/app/filtercontrol/InspectorRuleStateLink.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/filtercontrol/XPCClient.hpp"
#include "corvane/app/inspector/data/InspectorAnalysis.hpp"
#include "corvane/app/inspector/data/InspectorStore.hpp"
#include "corvane/app/lan/LANMonitor.hpp"
#include "corvane/app/modules/GuardClient.hpp"
#include "corvane/app/modules/GuardUnit.hpp"
#include "corvane/app/modules/ManagedSettingsCenter.hpp"
#include "corvane/app/modules/ModuleManager.hpp"
#include "corvane/app/modules/SceneProfilesManager.hpp"
#include "corvane/app/prompts/PromptCenter.hpp"
#include "corvane/app/shell/ApplicationPresence.hpp"
#include "corvane/app/shell/CrashGuard.hpp"
#include "corvane/app/shell/LaunchAtLogin.hpp"
#include "corvane/app/shell/MachineModel.hpp"
#include "corvane/app/shell/Uninstaller.hpp"
#include "corvane/app/traffic/DataBudgetStore.hpp"
#include "corvane/app/traffic/InterfaceMonitor.hpp"
#include "corvane/app/traffic/ThroughputMonitor.hpp"
#include "corvane/app/traffic/TrafficFeed.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/ManagedPreferences.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"
#include "corvane/shared/dns/SystemResolvers.hpp"

namespace corvane {

class DesktopEntryIndex;

// A QObject only so that its callbacks can tell it is gone and its connections end with it.
class AppCentres : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* activatedFilterVersionKey = "corvane.activatedExtensionVersion";
  // Demo mode's staging keys for the centres, read in demo mode only.
  static constexpr const char* demoLockKey = "CorvaneLock";
  static constexpr const char* demoTravelKey = "CorvaneTravel";
  static constexpr const char* demoNoPromptKey = "CorvaneNoPrompt";
  // Outside demo mode the LAN monitor waits this long (continuous clock) before it starts.
  static constexpr std::chrono::seconds lanStartDelay{5};

  // What start-up made; the centres keep each for the life of the process.
  struct Parts {
    std::unique_ptr<FilterController> controller;
    // None in demo mode: the filter's client, and the rules client's link over it.
    std::unique_ptr<XPCClient> client;
    std::shared_ptr<FilterRulesLink> rulesLink;
    std::unique_ptr<ConnectionLog> connectionLog;
    std::unique_ptr<RulesClient> rules;
    // Follows the rules client's settings; made with it.
    std::unique_ptr<InspectorProxyStep> inspectorProxy;
    std::unique_ptr<PromptCenter> prompts;
    std::unique_ptr<DeviceCenter> devices;
    std::unique_ptr<TrafficFeed> trafficFeed;
    // The filter's Inspector session log; none in demo mode, whose log is the centres' own.
    InspectorSessionFeedPtr inspectorFeed;
    // The filter's held breakpoint messages and rule hit counts; none in demo mode, which answers
    // from its own.
    InspectorRuleStateLinkPtr inspectorRuleState;
  };

  // What the centres run on; tests put their own in every place.
  struct Environment {
    SchedulerPtr mainThread;
    ClockPtr clock;
    UserDefaultsPtr defaults;
    // The application's build version; the empty string when it has none.
    std::string buildVersion;
    // The desktop's program entries the composition root built once, which name programs (in
    // every view, the process guard's launches, the dossiers); none: their paths alone.
    std::shared_ptr<const DesktopEntryIndex> programEntries;
    // Required: the program's (the resolvers of resolv.conf), or fixed ones in tests.
    std::shared_ptr<SystemResolvers> resolvers;
    // None: the standard file, on `clock`.
    std::optional<InboundBlockStore> inboundBlockStore;
    // None: "data-budget.json" in the application's group folder (demo mode keeps budgets in memory).
    std::optional<DataBudgetStore> dataBudgetStore;
    // None: freedesktop notifications on the session bus (none at all in demo mode).
    std::optional<DesktopNotifierPtr> desktopNotifier;
    // None: outside demo mode the live reading of the local network (sweep, neighbours, names).
    std::optional<LANReader> lanReader;
    // None: the standard modules.json, on `clock`.
    std::optional<ModuleActivationsStore> moduleActivationsStore;
    // None: the standard scene-profiles.json, on `clock`.
    std::optional<SceneProfilesStore> sceneProfilesStore;
    // Where the GeoIP database is kept; empty: the application's group folder's "GeoIP".
    std::filesystem::path geoDirectory;
    // None: the installed managed-preferences file.
    std::optional<ManagedPreferences> managedPreferences;
    // None: nothing is shown or brought to the front.
    ApplicationPresencePtr presence;
    // Seeds demo mode's random source, so a test's run repeats.
    std::uint64_t demoSeed = 0;
    // The application's login item; none: this system offers none (the program passes the
    // desktop's autostart entry).
    LoginItemServicePtr loginItems;
    // The helper daemons' services for the uninstaller (start-up passes the filter's systemd
    // services); none: there are none to unregister.
    SystemUnitServicesPtr daemonServices;
    // Takes the application off the machine at the end of an uninstall; none: it cannot be here.
    ApplicationRemovalPtr applicationRemoval;
    // Runs the command-line tool installer's changes as an administrator; none: it cannot.
    PrivilegedCommandPtr privilegedCommands;
    // Trusts the Inspector's root in this computer's stores; none: the installed places, through
    // `privilegedCommands`. Demo mode always uses its own trust, which changes nothing here.
    std::shared_ptr<const CATrustInstaller> inspectorTrust;
    // The application's short version ("CFBundleShortVersionString"); none when it has none.
    std::optional<std::string> shortVersion;
    // What the crash guard runs on besides the scheduler, clock, defaults and build above.
    QuitRecordPtr quitRecord;
    std::function<BootTime()> bootTime;
    ProcessActivitiesPtr activities;
    std::optional<CrashGuard::ReportPlaces> report;
    // Where the machine's model is read; the kernel's release for the system line.
    std::filesystem::path machineFolder = MachineModel::dmiFolder;
    std::function<std::string()> systemRelease;
  };

  AppCentres(Parts parts, bool isDemo, Environment environment);
  ~AppCentres() override;

  bool isDemo() const { return isDemo_; }
  const Environment& environment() const { return environment_; }

  FilterController& controller() { return *controller_; }
  const FilterController& controller() const { return *controller_; }
  // None in demo mode.
  XPCClient* client() const { return client_.get(); }
  FilterRulesLink* rulesLink() const { return rulesLink_.get(); }
  ConnectionLog& connectionLog() { return *connectionLog_; }
  RulesClient& rules() { return *rules_; }
  // The Inspector's proxy controller, kept in step with the filter's settings.
  InspectorProxyController& inspectorProxy() { return inspectorProxy_->controller(); }
  PromptCenter& prompts() { return *prompts_; }
  DeviceCenter& devices() { return *devices_; }
  TrafficFeed& trafficFeed() { return *trafficFeed_; }
  // Total throughput, data use and the 30-day history, from the feed (or demo snapshots).
  ThroughputMonitor& throughput() { return *throughput_; }
  // The machine's interfaces; sampled while the tray panel is open.
  InterfaceMonitor& interfaces() { return *interfaces_; }
  ModuleManager& modules() { return *modules_; }
  // The guard daemon's unit (its banner's Install, Switch On, Try Again); none in demo mode.
  GuardUnit* guardUnit() const { return guardUnit_.get(); }
  SceneProfilesManager& sceneProfiles() { return *sceneProfiles_; }
  LANMonitor& lan() { return *lan_; }
  ManagedSettingsCenter& managed() { return *managed_; }
  LaunchAtLogin& launchAtLogin() { return *launchAtLogin_; }
  CrashGuard& crashGuard() { return *crashGuard_; }
  const CrashGuard& crashGuard() const { return *crashGuard_; }
  // The engine standing in for the filter; none outside demo mode.
  DemoEngine* demo() const { return demo_.get(); }
  // Demo mode's Inspector session log; none outside demo mode.
  DemoInspectorFeed* demoInspector() const { return demoInspector_.get(); }
  // Demo mode's Inspector root and its trust, which change nothing on this computer; none outside
  // demo mode.
  DemoInspectorAuthority* demoAuthority() const { return demoAuthority_.get(); }
  // The Inspector's sessions and root authority, polled while something views them.
  InspectorStore& inspectorStore() { return *inspectorStore_; }
  // What the captured traffic says beyond the table (secrets, agent calls), read while viewed.
  InspectorAnalysis& inspectorAnalysis() { return *inspectorAnalysis_; }
  // Where the Inspector window's rules store reads held messages and hit counts.
  const InspectorRuleStateLinkPtr& inspectorRuleState() const { return inspectorRuleState_; }

  // The warning shown when the Inspector's proxy could not be switched, with the controller's sentence.
  static NoticeAlert inspectorProxyFailureAlert(const std::string& sentence);
  // The application became active: the device notices' permission is read again.
  void applicationBecameActive();
  // A crash response an organisation forces; none while nothing is forced.
  void setManagedCrashResponse(std::optional<CrashResponse> response);
  // The quit path: the crash guard says goodbye to the filter unless another process asked the
  // application to quit while the filter blocks the network on a crash.
  void quit(CrashGuard::QuitRequest request);

 private:
  // The throughput and interface monitors: the filter's and the kernel's, or the demo's.
  void setUpTraffic();
  ModuleManager::Parts moduleManagerParts(std::shared_ptr<SystemResolvers> resolvers);
  void startManaged();
  void setUpManaged();
  void setUpCrashGuard();
  void reportInspectorProxyFailures();
  // The application's one desktop notifier: the environment's, else the session bus's service
  // (none in demo mode), made once.
  DesktopNotifierPtr desktopNotifier();
  void setUpLANMonitor();
  // Outside demo mode: the device notices through the one notifier, and the monitor started when
  // its switch is on.
  void setUpDeviceMonitor();
  void startLANMonitor();
  void checkFilterVersion();
  void setUpDemo();
  void setUpDataBudget();
  void setUpInspectorStore(InspectorSessionFeedPtr feed);
  std::unique_ptr<CLIInstaller> makeCLIInstaller() const;

  bool isDemo_;
  Environment environment_;
  // In the order of creation, so that each part goes before those it points at.
  std::unique_ptr<ConnectionLog> connectionLog_;
  std::unique_ptr<PromptCenter> prompts_;
  std::unique_ptr<RulesClient> rules_;
  std::unique_ptr<InspectorProxyStep> inspectorProxy_;
  std::unique_ptr<DeviceCenter> devices_;
  std::unique_ptr<TrafficFeed> trafficFeed_;
  std::unique_ptr<ThroughputMonitor> throughput_;
  std::unique_ptr<InterfaceMonitor> interfaces_;
  std::unique_ptr<XPCClient> client_;
  std::shared_ptr<FilterRulesLink> rulesLink_;
  std::unique_ptr<FilterController> controller_;
  std::unique_ptr<ModuleManager> modules_;
  // The process guard centre's link to the guard daemon; none in demo mode.
  std::unique_ptr<GuardClient> guardClient_;
  std::unique_ptr<GuardUnit> guardUnit_;
  std::unique_ptr<SceneProfilesManager> sceneProfiles_;
  std::unique_ptr<LANMonitor> lan_;
  DesktopNotifierPtr desktopNotifier_;
  std::unique_ptr<ManagedSettingsCenter> managed_;
  std::unique_ptr<LaunchAtLogin> launchAtLogin_;
  std::unique_ptr<CrashGuard> crashGuard_;
  std::unique_ptr<DemoEngine> demo_;
  std::shared_ptr<DemoInspectorFeed> demoInspector_;
  std::unique_ptr<DemoInspectorAuthority> demoAuthority_;
  std::unique_ptr<InspectorStore> inspectorStore_;
  std::unique_ptr<InspectorAnalysis> inspectorAnalysis_;
  InspectorRuleStateLinkPtr inspectorRuleState_;

  std::optional<Scheduler::TimerId> lanStart_;
};

}  // namespace corvane
