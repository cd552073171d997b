#pragma once
// The application's root state object. Start-up (CorvaneApp) hands it what it made itself (the
// filter controller, the filter client, the connection log, the rules client, the prompt centre,
// the device centre and the traffic feed) and the demo flag; the model creates every further centre
// and monitor, wires them, starts those that run by themselves and tracks the protection status.
// It lives as long as the process and is handed to every view. Main thread only.
//
// Its observed properties notify only when they get a different value. Outside demo mode each new
// build of the application asks once for the filter extension's activation.

#include <QObject>
#include <QPointer>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/shared/dns/SystemResolvers.hpp"
#include "corvane/shared/evaluation/TieredRuleEngine.hpp"
#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/records/AppMatcher.hpp"
#include "corvane/shared/records/CrashWatch.hpp"
#include "corvane/app/blocklists/InboundBlockStore.hpp"
#include "corvane/app/connections/ConnectionLog.hpp"
#include "corvane/app/devices/DeviceCenter.hpp"
#include "corvane/app/filtercontrol/DemoEngine.hpp"
#include "corvane/app/filtercontrol/FilterController.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/filtercontrol/XPCClient.hpp"
#include "corvane/app/lan/LANMonitor.hpp"
#include "corvane/app/modules/ManagedSettingsCenter.hpp"
#include "corvane/app/modules/ModuleManager.hpp"
#include "corvane/app/prompts/PromptCenter.hpp"
#include "corvane/app/shell/AppSection.hpp"
#include "corvane/app/shell/ApplicationPresence.hpp"
#include "corvane/app/shell/CrashGuard.hpp"
#include "corvane/app/shell/LaunchAtLogin.hpp"
#include "corvane/app/shell/Uninstaller.hpp"
#include "corvane/app/shell/MacModel.hpp"
#include "corvane/app/shell/ProtectionStatus.hpp"
#include "corvane/app/shell/SettingsPane.hpp"
#include "corvane/app/traffic/TrafficFeed.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/linux/ManagedPreferences.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"

namespace corvane {

class AppModel : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* activatedExtensionVersionKey = "corvane.activatedExtensionVersion";
  // Demo mode's staging keys, read in demo mode only.
  static constexpr const char* demoSectionKey = "CorvaneSection";
  static constexpr const char* demoSettingsPaneKey = "CorvaneSettingsPane";
  static constexpr const char* demoLockKey = "CorvaneLock";
  static constexpr const char* demoTravelKey = "CorvaneTravel";
  static constexpr const char* demoNoPromptKey = "CorvaneNoPrompt";
  static constexpr const char* demoNoActivateKey = "CorvaneNoActivate";
  // Outside demo mode the LAN monitor waits this long (continuous clock) before it starts.
  static constexpr std::chrono::seconds lanStartDelay{5};
  // Demo mode shows protection as holding since this long before the start.
  static constexpr std::chrono::seconds demoProtectedFor{8040};

  // What start-up made; the model keeps each for the life of the process.
  struct Parts {
    std::unique_ptr<FilterController> controller;
    // None in demo mode.
    std::unique_ptr<XPCClient> client;
    std::unique_ptr<ConnectionLog> connectionLog;
    std::unique_ptr<RulesClient> rules;
    std::unique_ptr<PromptCenter> prompts;
    std::unique_ptr<DeviceCenter> devices;
    std::unique_ptr<TrafficFeed> trafficFeed;
  };

  // What the model runs on; tests put their own in every place.
  struct Environment {
    SchedulerPtr mainThread;
    ClockPtr clock;
    UserDefaultsPtr defaults;
    // The application's build version; the empty string when it has none.
    std::string bundleVersion;
    // None: the resolvers of resolv.conf.
    std::shared_ptr<SystemResolvers> resolvers;
    // None: the standard file, on `clock`.
    std::optional<InboundBlockStore> inboundBlockStore;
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
    SystemExtensionServicesPtr daemonServices;
    // Takes the application off the machine at the end of an uninstall; none: it cannot be here.
    ApplicationRemovalPtr applicationRemoval;
    // Runs the command-line tool installer's changes as an administrator; none: it cannot.
    PrivilegedCommandPtr privilegedCommands;
    // The application's short version ("CFBundleShortVersionString"); none when it has none.
    std::optional<std::string> shortVersion;
    // What the crash guard runs on besides the scheduler, clock, defaults and build above.
    QuitRecordPtr quitRecord;
    std::function<BootTime()> bootTime;
    ProcessActivitiesPtr activities;
    std::optional<CrashGuard::ReportPlaces> report;
    // Where the machine's model is read; the kernel's release for the system line.
    std::filesystem::path machineFolder = MacModel::dmiFolder;
    std::function<std::string()> systemRelease;
  };

  AppModel(Parts parts, bool isDemo, Environment environment, QObject* parent = nullptr);
  ~AppModel() override;

  bool isDemo() const { return isDemo_; }

  FilterController& controller() { return *controller_; }
  const FilterController& controller() const { return *controller_; }
  // None in demo mode.
  XPCClient* client() const { return client_.get(); }
  ConnectionLog& connectionLog() { return *connectionLog_; }
  RulesClient& rules() { return *rules_; }
  PromptCenter& prompts() { return *prompts_; }
  DeviceCenter& devices() { return *devices_; }
  TrafficFeed& trafficFeed() { return *trafficFeed_; }
  ModuleManager& modules() { return *modules_; }
  LANMonitor& lan() { return *lan_; }
  ManagedSettingsCenter& managed() { return *managed_; }
  LaunchAtLogin& launchAtLogin() { return *launchAtLogin_; }
  CrashGuard& crashGuard() { return *crashGuard_; }
  // The engine standing in for the filter; none outside demo mode.
  DemoEngine* demo() const { return demo_.get(); }
  const Environment& environment() const { return environment_; }

  // Observed properties.
  AppSection selectedSection() const { return selectedSection_; }
  void setSelectedSection(AppSection section);
  SettingsPane settingsPane() const { return settingsPane_; }
  void setSettingsPane(SettingsPane pane);
  const std::string& connectionsSearch() const { return connectionsSearch_; }
  void setConnectionsSearch(std::string text);
  const std::string& rulesSearch() const { return rulesSearch_; }
  void setRulesSearch(std::string text);
  bool liveUpdatesPaused() const { return liveUpdatesPaused_; }
  void setLiveUpdatesPaused(bool paused);
  const std::optional<Verdict>& pendingConnectionsVerdict() const { return pendingConnectionsVerdict_; }
  void setPendingConnectionsVerdict(std::optional<Verdict> verdict);
  const std::optional<Uuid>& pendingRuleReveal() const { return pendingRuleReveal_; }
  void setPendingRuleReveal(std::optional<Uuid> id);
  const std::optional<std::string>& pendingAppReveal() const { return pendingAppReveal_; }
  void setPendingAppReveal(std::optional<std::string> key);
  bool demoFilterEnabled() const { return demoFilterEnabled_; }
  void setDemoFilterEnabled(bool enabled);
  const std::optional<Date>& protectedSince() const { return protectedSince_; }

  // Plain fields: writing them refreshes nothing.
  bool mainWindowVisible = false;
  bool inspectorWindowVisible = false;

  // The protection status now, and its short title.
  ProtectionStatus protectionStatus() const;
  std::string_view statusTitle() const;
  // Demo mode: the demo switch; otherwise whether a filter client exists and is connected.
  bool isFilterOn() const;
  // Turns protection on or off; turning off is refused, silently, while an organisation forces the
  // filter on or locks the settings. The outcome shows later in the filter controller's state.
  void setProtection(bool on);
  // The repair action: switches the configuration on again, looks the extension up, or asks for
  // its activation again, by the extension's state.
  void activateFilterExtension();
  // The main window came on screen: shown as a regular application and brought to the front (in
  // demo mode with CorvaneNoActivate, kept in the background instead).
  void mainWindowAppeared();
  // The main window left the screen: an accessory again unless the Inspector window is visible.
  void mainWindowDisappeared();
  // Keeps protectedSince: set at `now` when protection starts to hold, cleared when it stops.
  void updateProtectedSince(Date now);

  // App-wide verdicts and local rule evaluation.
  // The key matcher of a program: signed by its identifier and team, or its path when unsigned.
  static AppMatcher keyMatcher(const AppIdentity& app);
  // The warning shown when the Inspector's proxy could not be switched, with the controller's sentence.
  static NoticeAlert inspectorProxyFailureAlert(const std::string& sentence);
  // A rule whose program is exactly `key` and that names no host, port or transport.
  static bool isAppWideRule(const Rule& rule, const AppMatcher& key);
  // The rules whose program matcher the program matches, in list order.
  std::vector<Rule> rules(const AppIdentity& app) const;
  // The action of the first enabled app-wide rule of the program; none without one.
  std::optional<Verdict> appVerdict(const AppIdentity& app) const;
  // Replaces the program's app-wide rules with one for `verdict` (none: with nothing) and sends
  // the whole list, also when nothing changed.
  void setAppVerdict(std::optional<Verdict> verdict, const AppIdentity& app);
  // The program of the newest logged flow that `matcher` matches.
  std::optional<AppIdentity> latestEvent(const AppMatcher& matcher) const;
  // Navigation requests: the pending value first, then the section (assigned only when it differs),
  // so the destination finds the value whether it comes on screen or is already shown.
  void showBlockedConnections();
  void showApps(const AppIdentity& app);
  void revealRule(const Uuid& id);
  // An engine of the current rules and settings; it does not follow later changes.
  TieredRuleEngine makeRuleEngine() const;
  // The Inspector is on and watches at least one program.
  bool isInspectorActive() const;
  // One name per program the Inspector watches, in their order.
  std::vector<std::string> inspectorAppChoices() const;

  // The application became active. Nothing refreshes yet: the notification permission states it
  // would refresh have no owner on this system.
  void applicationBecameActive();

  // A crash response an organisation forces; none while nothing is forced.
  void setManagedCrashResponse(std::optional<CrashResponse> response);

  // Removes the product (Uninstaller): `done` gets the owner's message when the filter was not
  // deactivated and the run stopped; otherwise none, after terminationRequested (in demo mode at
  // once, with nothing touched).
  void uninstall(Uninstaller::Completion done);
  // The environment lines of a problem report, read now: nine rows in a fixed order.
  CrashReport::EnvironmentRows environmentRows() const;

  // The quit path: the crash guard says goodbye to the filter unless another process asked the
  // application to quit while the filter blocks the network on a crash.
  void quit(CrashGuard::QuitRequest request);

 Q_SIGNALS:
  void selectedSectionChanged();
  void settingsPaneChanged();
  void connectionsSearchChanged();
  void rulesSearchChanged();
  void liveUpdatesPausedChanged();
  void pendingConnectionsVerdictChanged();
  void pendingRuleRevealChanged();
  void pendingAppRevealChanged();
  void demoFilterEnabledChanged();
  void protectedSinceChanged();
  // The computed status differs from the one last seen by the tracking.
  void protectionStatusChanged();
  // The uninstaller asks the application to quit.
  void terminationRequested();
  // The settings section's general pane was selected for the owner; its window should come up.
  void settingsWindowRequested();

 private:
  void setUpManaged();
  void wireCrashGuard();
  void reportInspectorProxyFailures();
  void startLANMonitor();
  void checkExtensionVersion();
  void setUpDemo();
  void trackProtection();
  void protectionInputChanged();
  void setProtectedSince(std::optional<Date> moment);

  bool isDemo_;
  Environment environment_;
  // In the order of creation, so that each part goes before those it points at.
  std::unique_ptr<ConnectionLog> connectionLog_;
  std::unique_ptr<PromptCenter> prompts_;
  std::unique_ptr<RulesClient> rules_;
  std::unique_ptr<DeviceCenter> devices_;
  std::unique_ptr<TrafficFeed> trafficFeed_;
  std::unique_ptr<XPCClient> client_;
  std::unique_ptr<FilterController> controller_;
  std::unique_ptr<ModuleManager> modules_;
  std::unique_ptr<LANMonitor> lan_;
  std::unique_ptr<ManagedSettingsCenter> managed_;
  std::unique_ptr<LaunchAtLogin> launchAtLogin_;
  std::unique_ptr<CrashGuard> crashGuard_;
  std::unique_ptr<DemoEngine> demo_;

  AppSection selectedSection_ = AppSection::overview;
  SettingsPane settingsPane_ = SettingsPane::general;
  std::string connectionsSearch_;
  std::string rulesSearch_;
  bool liveUpdatesPaused_ = false;
  std::optional<Verdict> pendingConnectionsVerdict_;
  std::optional<Uuid> pendingRuleReveal_;
  std::optional<std::string> pendingAppReveal_;
  bool demoFilterEnabled_ = true;
  std::optional<Date> protectedSince_;

  std::optional<ProtectionStatus> trackedStatus_;
  bool protectionRecheckPosted_ = false;
  std::optional<Scheduler::TimerId> lanStart_;
};

}  // namespace corvane
