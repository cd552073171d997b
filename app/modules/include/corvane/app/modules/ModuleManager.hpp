#pragma once
// The one owner of the module record (modules.json) and of the centres behind the modules. A
// module is on exactly when activations().enabled holds its raw identifier; apply() makes the
// module's centre, or its field of the filter settings (blockTrackers, blockInbound), follow that.
// It also owns the inbound port blocks and the last scan of listening sockets, and hears of every
// settings record the filter reports (the first one corrects the two module fields, and moves an
// Inspector already in use into the module list once). The filter link reaches the centres it
// feeds through LinkedModules. Main thread; only the listener scan runs elsewhere.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/blocklists/BlocklistCenter.hpp"
#include "corvane/app/blocklists/InboundBlockStore.hpp"
#include "corvane/app/dns/DNSCenter.hpp"
#include "corvane/app/filtercontrol/FilterSettingsState.hpp"
#include "corvane/app/filtercontrol/LinkedModules.hpp"
#include "corvane/app/modules/AgentPriceCheckSwitch.hpp"
#include "corvane/app/modules/CLIInstaller.hpp"
#include "corvane/app/modules/GeoDatabaseManager.hpp"
#include "corvane/app/modules/Listener.hpp"
#include "corvane/app/modules/ModuleActivations.hpp"
#include "corvane/app/modules/NetworkChangeWatcher.hpp"
#include "corvane/app/modules/ProcessGuardCenter.hpp"
#include "corvane/app/modules/VPNKillSwitchCenter.hpp"
#include "corvane/app/modules/WifiGuardCenter.hpp"
#include "corvane/app/throttle/ThrottleCenter.hpp"
#include "corvane/app/traffic/DataBudgetCenter.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"
#include "corvane/shared/dns/SystemResolvers.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"
#include "corvane/shared/records/InboundBlockList.hpp"

namespace corvane {

class ModuleManager : public LinkedModules, public FilterSettingsObserver {
  Q_OBJECT

 public:
  static constexpr const char* inspectorMigratedKey = "corvane.modules.inspectorMigrated";

  // The data-budget module's centre lives with the traffic area; the shell plugs it in here. Until
  // it does, the module switches nothing.
  struct DataBudgetPort {
    std::function<void(bool on)> setActive;
  };

  // What the manager is given besides the rules client; the stores' files and the GeoIP folder are
  // tests' own there.
  struct Parts {
    ClockPtr clock;
    std::shared_ptr<SystemResolvers> resolvers;
    InboundBlockStore inboundStore;
    ModuleActivationsStore activationsStore;
    // Keeps the Inspector migration's flag; none: the migration never runs.
    UserDefaultsPtr defaults;
    // The recent connections the Wi-Fi guard reads; none: no events.
    std::function<std::vector<FlowEvent>()> connectionEvents;
    std::filesystem::path geoDirectory;
    bool demo = false;
    // Runs the listener scan away from the main thread and hands its rows back on it; none: runs
    // it at once (tests).
    std::function<void(std::function<std::vector<Listener>()> scan, std::function<void(std::vector<Listener>)> done)>
        runScan;
    // The installed application's blocklist store and feed; none: the centre keeps only what it is
    // handed (the demo, tests).
    std::optional<BlocklistCenter::Setup> blocklistSetup;
    // The application's copy of the guard's mode and rules; empty: kept in memory only.
    std::filesystem::path guardConfigFile;
    // The installed application's throttle configuration and helper; none: in memory, no helper.
    std::optional<ThrottleCenter::Setup> throttleSetup;
    // What the kill switch watches the tunnel with; none: this computer's, through networkChanges();
    // an empty factory: nothing (the demo has no tunnel).
    std::optional<VPNKillSwitchCenter::MonitorFactory> killSwitchMonitor;
    // Where the GeoIP database and its package record are read.
    GeoSources geoSources;
    // The Wi-Fi guard's trusted networks; none: kept in memory only.
    std::optional<WifiGuardStore> wifiGuardStore;
    // Where the Wi-Fi guard reads the network; none: this computer's, through networkChanges().
    std::optional<WifiGuardCenter::MonitorFactory> wifiMonitor;
  };

  // Loads the record and the inbound blocks, tells every centre its module's state and observes
  // the settings `rules` receives, first of its observers.
  ModuleManager(FilterSettingsState* rules, Parts parts, QObject* parent = nullptr);
  ~ModuleManager() override;

  // The settings the filter reported, kept for the module centres.
  void filterSettingsReported(const FilterSettings& settings) override;

  BlocklistCenter& blocklist() { return *blocklist_; }
  DNSCenter& dns() { return *dns_; }
  ThrottleCenter& throttle() { return *throttle_; }
  // The connection log's flows, newest first (none without a log).
  std::vector<FlowEvent> recentConnections() const {
    return connectionEvents_ ? connectionEvents_() : std::vector<FlowEvent>{};
  }
  VPNKillSwitchCenter& vpnKillSwitch() { return *vpnKillSwitch_; }
  WifiGuardCenter& wifiGuard() { return *wifiGuard_; }
  // The one watch on this computer's network (rtnetlink and NetworkManager), made on first use:
  // the Wi-Fi guard, the tunnel monitor and the kill switch read again on its `changed`.
  NetworkChangeWatcher& networkChanges();
  ProcessGuardCenter& processGuard() { return *processGuard_; }
  GeoDatabaseManager& geo() { return *geo_; }
  AgentPriceCheckSwitch& agentPrices() { return *agentPrices_; }
  // The command-line tool's link; none until start-up hands it over.
  CLIInstaller* cliInstaller() const { return cliInstaller_.get(); }
  void setCLIInstaller(std::unique_ptr<CLIInstaller> installer);
  // Plugs the data-budget centre in and tells it its module's state.
  void setDataBudgetPort(DataBudgetPort port);
  // The application's one data budget centre, handed over at start-up and switched with its
  // module through the port; none before.
  DataBudgetCenter* dataBudget() const { return dataBudgetCenter_.get(); }
  void setDataBudget(std::unique_ptr<DataBudgetCenter> center);
  const InboundBlockStore& inboundBlockStore() const { return inboundStore_; }
  const ModuleActivationsStore& activationsStore() const { return activationsStore_; }

  // Installed by the filter client (installSenders).
  std::function<void(const std::vector<std::string>& domains)> trackerSender;
  std::function<void(const std::vector<InboundBlockList::Entry>& entries)> inboundSender;

  // The inbound port blocks, resent to the filter after each registration.
  const InboundBlockList& inboundBlocks() const override { return inboundBlocks_; }
  void setInboundBlocks(InboundBlockList blocks);

  // LinkedModules: the tracker and inbound senders are stored here, the index sender in the
  // blocklist centre; a flow goes to the DNS centre, then to the throttle centre; a DNS answer to
  // the DNS centre.
  void installSenders(Senders senders) override;
  void resendBlocklist() override;
  void observeFlow(const FlowEvent& flow) override;
  void recordDNSActivity(const DNSActivity& activity) override;

  const ModuleActivations& activations() const { return activations_; }
  bool isOn(ModuleID id) const { return activations_.isEnabled(id); }
  bool isInstalled(ModuleID id) const { return activations_.isInstalled(id); }
  // Replaces the record as it is (demo mode's set-up, tests): nothing is saved or applied.
  // Notifies only when the value differs.
  void setActivations(ModuleActivations activations);

  // Installs and switches on (a module that cannot be installed is left alone), saves, applies.
  void install(ModuleID id);
  // Switches an installed module; one that is not installed stays out. Saves and applies always.
  // The blocklist switched on from off updates its lists when its launch switch is on. A kill
  // switch that blocks goes off (and is removed) only once the filter took the lifted block:
  // until then, and for good when it is refused, the module stays on.
  void setEnabled(ModuleID id, bool on);
  // Takes the module out of both sets, saves, and switches its centre off.
  void remove(ModuleID id);
  // Makes the module's centre (or filter field) follow whether it is on.
  void apply(ModuleID id);
  // The user finished the Inspector's set-up: the module is installed and on (apply is not called:
  // the caller switches the Inspector itself).
  void enableInspector();
  // On: makes the command-line link, and switches the module off when it cannot; off: removes it.
  void applyTerminalMonitor();
  // Once per user: an Inspector that is on or watches programs becomes an installed module.
  void migrateInspector(const InspectorSettings& settings);

  // Switches many modules at once, as a profile does: one save, one change of the record, and the
  // filter fields set in `settings` rather than sent, so the caller sends the whole record once.
  void setEnabledQuietly(const std::vector<std::pair<ModuleID, bool>>& switches, FilterSettings& settings);

  // Inbound firewall: the block of this listener's port and protocol that holds now, if any.
  std::optional<InboundBlockList::Entry> inboundBlock(const Listener& listener) const;
  // Sets or lifts one block; prunes expired ones, saves, sends the list and blockInbound.
  void updateInboundBlock(bool blocked, std::uint16_t port, TransportProtocol proto, std::optional<Date> until);
  // Starts a scan unless one runs; the rows arrive in listeners().
  void refreshListeners();
  const std::vector<Listener>& listeners() const { return listeners_; }
  bool scanningListeners() const { return scanningListeners_; }
  // Where the scan reads processes (tests give a network namespace's own view).
  std::function<std::vector<Listener>()> listenerScan;

  // The settings record the filter reported last; none before the first.
  const std::optional<FilterSettings>& filterSettings() const { return filterSettings_; }

 Q_SIGNALS:
  void inboundBlocksChanged();
  void activationsChanged();
  void listenersChanged();
  void scanningListenersChanged();
  // Each time the filter reports its settings.
  void filterSettingsReceived();

 private:
  void save();
  void updateBlocklistsOnSwitchOn();
  void sendField(bool FilterSettings::*field, bool value);
  void applyCentre(ModuleID id, bool on);
  // Switching the kill switch off while it blocks: asks the centre to lift the block first and
  // runs `then` once the filter took it. False for any other switch, which goes on at once.
  bool liftsKillSwitchFirst(ModuleID id, bool on, void (ModuleManager::*then)(ModuleID));
  void switchOff(ModuleID id);

  QPointer<FilterSettingsState> rules_;
  ClockPtr clock_;
  InboundBlockStore inboundStore_;
  ModuleActivationsStore activationsStore_;
  UserDefaultsPtr defaults_;
  bool demo_;
  std::function<void(std::function<std::vector<Listener>()>, std::function<void(std::vector<Listener>)>)> runScan_;
  QPointer<BlocklistCenter> blocklist_;
  bool blocklistStarted_ = false;
  QPointer<DNSCenter> dns_;
  QPointer<ThrottleCenter> throttle_;
  std::function<std::vector<FlowEvent>()> connectionEvents_;
  QPointer<VPNKillSwitchCenter> vpnKillSwitch_;
  std::unique_ptr<NetworkChangeWatcher> networkChanges_;
  QPointer<WifiGuardCenter> wifiGuard_;
  QPointer<ProcessGuardCenter> processGuard_;
  QPointer<GeoDatabaseManager> geo_;
  QPointer<AgentPriceCheckSwitch> agentPrices_;
  DataBudgetPort dataBudget_;
  std::unique_ptr<DataBudgetCenter> dataBudgetCenter_;
  InboundBlockList inboundBlocks_;
  std::vector<Listener> listeners_;
  bool scanningListeners_ = false;
  std::optional<FilterSettings> filterSettings_;
  ModuleActivations activations_;
  std::unique_ptr<CLIInstaller> cliInstaller_;
};

}  // namespace corvane
