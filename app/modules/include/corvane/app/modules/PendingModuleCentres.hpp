#pragma once
// The centres of the modules whose feature is not built yet (the VPN kill switch, the public Wi-Fi
// guard, the process guard, the GeoIP database), and the coding-agent price check's switch. Each holds what the
// module manager and the module views read of it (whether it is active, and the few facts its
// status line shows) and does the part of its work that needs no feature behind it: the kill
// switch keeps the filter's kill-switch flag and VPN clients in step, the GeoIP centre removes its
// database files. The rest comes with each feature. Main thread.

#include <QObject>
#include <QPointer>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "corvane/app/filtercontrol/ExtensionState.hpp"
#include "corvane/app/filtercontrol/FilterSettingsState.hpp"
#include "corvane/app/geo/GeoIPDatabase.hpp"
#include "corvane/app/modules/GuardLabels.hpp"
#include "corvane/app/modules/ModulePanelModels.hpp"
#include "corvane/app/modules/VPNTunnelMonitor.hpp"
#include "corvane/app/traffic/DesktopNotifier.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"
#include "corvane/shared/guard/GuardConfigFile.hpp"
#include "corvane/shared/guard/GuardRecords.hpp"
#include "corvane/shared/records/FlowEvent.hpp"

namespace corvane {

// Shared by the pending centres: an `active` switch that notifies only on change.
class ModuleActivity : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)

 public:
  using QObject::QObject;
  bool isActive() const { return active_; }
  // Does nothing when the value is unchanged.
  void setActive(bool active);

 Q_SIGNALS:
  void activeChanged();

 protected:
  // After the value changed.
  virtual void activeDidChange() {}

 private:
  bool active_ = false;
};

enum class VPNTunnelState { up, down, unknown };

// The VPN kill switch: while on it follows the tunnel through a `VPNTunnelMonitor` and keeps the
// filter's kill-switch flag, VPN clients and VPN server endpoints in step. It arms itself: a drop
// blocks only once a tunnel was seen up since it was switched on, so switching it on without a VPN
// (or with one still connecting) never cuts this computer off. Lifting the block by switching it
// off is a weakening the filter asks the owner's password for: the centre stays on, and the filter
// blocking, until the filter took it; declined or unanswered, everything stays as it was and
// keptNotice() says why.
class VPNKillSwitchCenter : public ModuleActivity {
  Q_OBJECT

 public:
  // Builds a monitor that hands its snapshots to the given function (on its own thread).
  using MonitorFactory = std::function<std::unique_ptr<VPNTunnelMonitor>(std::function<void(VPNPathSnapshot)>)>;
  // This computer's routes, links and NetworkManager, read again at each change `watcher` gives
  // (asked for when a monitor is made).
  static MonitorFactory systemMonitor(std::function<NetworkChangeWatcher*()> watcher);

  explicit VPNKillSwitchCenter(FilterSettingsState* rules, QObject* parent = nullptr, MonitorFactory makeMonitor = {});
  ~VPNKillSwitchCenter() override;

  VPNTunnelState tunnel() const { return tunnel_; }
  // The default routes' interfaces of the latest reading, joined with ", "; none when there is none.
  const std::optional<std::string>& interfaceName() const { return interfaceName_; }
  // The latest reading found a usable network; true before any.
  bool isNetworkSatisfied() const { return networkSatisfied_; }
  // On while the tunnel is down: everything outside it is blocked.
  bool isBlocking() const { return isActive() && tunnel_ == VPNTunnelState::down; }
  // The servers of the VPN profiles seen connected while the tunnel was up, which the filter lets
  // through so the tunnel can come back; kept while blocking, dropped with a profile that is
  // gone, emptied when switched off.
  std::set<std::string> serverEndpoints() const;
  bool isMonitoring() const { return monitor_ != nullptr; }

  // Switches the centre off and then runs `off`: at once unless it blocks; while it blocks, once
  // the filter took the lifted block in one change (none is sent again before its answer, and a
  // second request meanwhile is ignored). Refused, it stays on and blocking and `off` never runs.
  void switchOff(std::function<void()> off);
  // A switch-off waits for the filter's answer (the owner's password dialog).
  bool isTurningOff() const { return turningOff_; }
  // Why the last switch-off did not go through, in a sentence; none once the tunnel is back, the
  // centre is switched, or another switch-off is asked for.
  const std::optional<std::string>& keptNotice() const { return keptNotice_; }
  // Pictures: the sentence of a switch-off that did not go through.
  void setKeptNotice(std::optional<std::string> notice);

  // One reading, on the main thread; ignored while off. The monitor's readings come here.
  void apply(const VPNPathSnapshot& snapshot);

 Q_SIGNALS:
  // The tunnel, its interfaces, the network or the server endpoints changed.
  void tunnelChanged();

 protected:
  void activeDidChange() override;

 private:
  void writeSettings();

  QPointer<FilterSettingsState> rules_;
  MonitorFactory makeMonitor_;
  std::unique_ptr<VPNTunnelMonitor> monitor_;
  VPNTunnelState tunnel_ = VPNTunnelState::unknown;
  std::optional<std::string> interfaceName_;
  bool networkSatisfied_ = true;
  bool hasSeenTunnelUp_ = false;
  // By profile UUID.
  std::map<std::string, std::vector<std::string>> servers_;
  bool turningOff_ = false;
  // A switch-off was refused and the filter has not reported its settings since: the copy here
  // may still hold the refused change, so nothing is written over it.
  bool awaitingReport_ = false;
  std::optional<std::string> keptNotice_;
};

// The set-up stage of the guard's unit as the services layer reports it (no unit: not installed;
// disabled: waiting for approval; enabled by pkexec: active).
GuardSetupStage guardSetupStage(const ExtensionState& state);

// What stands between the user and a working guard, with the one button that acts on it.
enum class GuardHealthAction { install, switchOn, tryAgain };
struct GuardHealthIssue {
  std::string text;
  std::optional<std::string> actionTitle;
  std::optional<GuardHealthAction> action;
  // The red tone; amber otherwise.
  bool isError = false;
  bool operator==(const GuardHealthIssue&) const = default;
};

// The one notice of a pushed batch's refused launches (in batch order): for one, its name, the
// reason and its path; for more, their count and the first three names. None for no refusal.
std::optional<DesktopNotification> blockedLaunchNotice(const std::vector<GuardEvent>& refused);

// The guard's mode as the views name it ("Monitor", "Protect").
std::string_view guardModeLabel(GuardMode mode);

// The application's side of the exec guard: the user's own copy of its mode and rules (stored in
// guard-config.json of the group folder), the launches it reported, newest first, and its state.
class ProcessGuardCenter : public ModuleActivity {
  Q_OBJECT

 public:
  static constexpr std::size_t logCapacity = 1000;

  // `configFile`: the application's copy; empty keeps the configuration in memory only (tests).
  // A missing or unreadable file (moved aside) gives Monitor with no rules; a stored Off reads
  // as Monitor, since the module being on means watching.
  explicit ProcessGuardCenter(bool demo, std::filesystem::path configFile = {}, QObject* parent = nullptr);

  // Switches the centre off and has the guard stopped, as switching it off does, also when it is
  // off already (the module's removal, the uninstaller): the link tells the guard mode Off first
  // (releaseRequested), then its unit is stopped and disabled (unitStopRequested). `stopped` runs
  // once that request is answered (at once in demo mode, which stops nothing).
  void deactivateExtension(std::function<void()> stopped = {});
  bool isDemo() const { return demo_; }
  // The link's word, after releaseRequested, that the guard took mode Off, refused it, or could
  // not be told: its unit may be stopped now (unless the centre was switched on again since).
  void guardReleased();
  // The unit's word that its stop was answered, whatever the answer.
  void unitStopFinished();

  // Whether a guard has reported at all: this copy ships none yet, demo mode plays one.
  bool hasGuard() const { return reported_; }
  // What the guard's service and the guard itself last said, with the mode of the configuration.
  void report(GuardSetupStage stage, std::optional<GuardClientState> client, GuardMode mode);
  GuardSetupStage stage() const { return stage_; }
  std::optional<GuardClientState> clientState() const { return client_; }
  GuardMode effectiveMode() const { return config_.mode == GuardMode::off ? GuardMode::monitor : config_.mode; }
  GuardHealthChain healthChain(bool installed) const { return GuardHealthChain::make(installed, stage_, client_); }

  const GuardConfig& config() const { return config_; }
  // What the guard is to hold: the configuration, with mode Off while the centre is off.
  GuardConfig configForGuard() const { return {isActive() ? config_.mode : GuardMode::off, config_.rules}; }
  const GuardEventLog& log() const { return log_; }
  // Empties the list (the views' "Clear"), keeping its capacity.
  void clearLog();

  // Edits of the configuration; each saves the file. Off is no mode to choose and is ignored.
  void setMode(GuardMode mode);
  // Replaces every rule of the same kind, value and team, whatever its action.
  void addRule(GuardRule rule);
  void removeRule(const Uuid& id);
  // Nothing happens for an id no rule has.
  void setRuleEnabled(const Uuid& id, bool enabled);
  // One allow rule for each program in the log that is neither system software nor the
  // product's own, unless a rule for its identity exists already; saves even when none is added.
  void allowEverythingSeen(Date now);

  // The guard unit's state from the services layer: the set-up stage, and an error's message.
  void setExtensionState(const ExtensionState& state);
  const ExtensionState& extensionState() const { return extensionState_; }
  // None when there is nothing to report.
  std::optional<GuardHealthIssue> healthIssue() const;

  // Whether the link to the guard is up (GuardClient says so). While it is down after a status
  // came, launches go unchecked, and the health issue says so.
  bool isConnected() const { return connected_; }
  void setConnected(bool connected);
  // The guard's last status; none before the first since the link came up.
  const std::optional<GuardStatus>& status() const { return status_; }
  void receiveStatus(const GuardStatus& status);
  // The configuration in force in the guard, after it refused an edit: taken and saved, so this
  // copy says what the guard does.
  void takeGuardConfig(GuardConfig config);

  // Where blocked launches are announced; none: nowhere. Demo mode announces nothing.
  void setNotifier(DesktopNotifierPtr notifier) { notifier_ = std::move(notifier); }
  // Whether they are (the user's switch; on unless switched off), kept under
  // "corvane.guardNotifyBlocked" in the user's defaults once they are given.
  bool notifyBlocked() const { return notifyBlocked_; }
  void setNotifyBlocked(bool notify);
  // Reads the switch from `defaults` (on when absent or not a Bool) and writes every change there.
  void setDefaults(UserDefaultsPtr defaults);

  // A batch the guard pushed, oldest first: to the front of the log, newest first; its refused
  // launches are announced in one notice.
  void receiveEvents(const std::vector<GuardEvent>& oldestFirst);
  // The guard's recent list after a registration (newest first): taken only into an empty log, so
  // a reconnection adds nothing twice.
  void applyFetchedEvents(const std::vector<GuardEvent>& newestFirst);

 Q_SIGNALS:
  void guardChanged();
  void configChanged();
  void logChanged();
  void notifyBlockedChanged();
  // Switched off (outside demo mode): the link sends the guard mode Off, then calls guardReleased().
  void releaseRequested();
  // The guard was told Off, or the centre was off already: its unit is stopped and disabled.
  void unitStopRequested();

 protected:
  void activeDidChange() override;

 private:
  void saveConfig();

  bool demo_;
  // Between releaseRequested and guardReleased.
  bool releasing_ = false;
  std::vector<std::function<void()>> stopWaiters_;
  bool reported_ = false;
  bool connected_ = false;
  // Set once a status came, cleared when the centre is switched off: a link lost after it means
  // launches go unchecked, not merely that the guard is still being reached.
  bool everLinked_ = false;
  std::optional<GuardStatus> status_;
  ExtensionState extensionState_;
  DesktopNotifierPtr notifier_;
  UserDefaultsPtr defaults_;
  bool notifyBlocked_ = true;
  GuardSetupStage stage_ = GuardSetupStage::notInstalled;
  std::optional<GuardClientState> client_;
  std::filesystem::path configFile_;
  std::unique_ptr<GuardConfigFile> store_;
  GuardConfig config_;
  GuardEventLog log_{{}, logCapacity};
};

// Where the GeoIP database comes from: Debian's geoip-database files, and dpkg's record of the
// package, whose version dates the data.
struct GeoSources {
  GeoIPPaths paths;
  std::filesystem::path dpkgStatus = "/var/lib/dpkg/status";
};

// The Geo Location feature: while on, the installed database opened for the map's look-ups, with
// its installation record; a database that does not open leaves a sentence naming the package.
class GeoDatabaseManager : public ModuleActivity {
  Q_OBJECT

 public:
  // `directory`: the application's own folder of database files, the one removing the module
  // empties; the system's files are never touched.
  explicit GeoDatabaseManager(std::filesystem::path directory, QObject* parent = nullptr);
  GeoDatabaseManager(std::filesystem::path directory, GeoSources sources, QObject* parent = nullptr);

  const std::filesystem::path& directory() const { return directory_; }
  const GeoSources& sources() const { return sources_; }
  // The installed database's record, none while none is installed.
  const std::optional<GeoInstallation>& installation() const { return installation_; }
  void setInstallation(std::optional<GeoInstallation> installation);
  // The opened database while the feature is on and its files read; none otherwise.
  const std::optional<GeoIPDatabase>& database() const { return database_; }
  // Why the database is not open while the feature is on; none when it is.
  const std::optional<std::string>& problem() const { return problem_; }
  // Reads the installation record and opens the files again (the package may have changed).
  void reload();
  bool isDownloading() const { return downloading_; }
  void cancelDownload() { downloading_ = false; }
  // Deletes the database files in `folder`, unless it holds the system's files; errors are ignored.
  void removeDatabase(const std::filesystem::path& folder) const;

 Q_SIGNALS:
  void installationChanged();
  void databaseChanged();

 protected:
  void activeDidChange() override;

 private:
  std::filesystem::path directory_;
  GeoSources sources_;
  std::optional<GeoInstallation> installation_;
  std::optional<GeoIPDatabase> database_;
  std::optional<std::string> problem_;
  bool downloading_ = false;
};

// Whether the coding-agent price list is checked daily (while the Inspector module is on): the
// application's price updater follows it.
class AgentPriceCheckSwitch : public ModuleActivity {
  Q_OBJECT

 public:
  using ModuleActivity::ModuleActivity;
};

}  // namespace corvane
