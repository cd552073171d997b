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
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "corvane/app/filtercontrol/FilterSettingsState.hpp"
#include "corvane/app/modules/ModulePanelModels.hpp"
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

class VPNKillSwitchCenter : public ModuleActivity {
  Q_OBJECT

 public:
  explicit VPNKillSwitchCenter(FilterSettingsState* rules, QObject* parent = nullptr);

  VPNTunnelState tunnel() const { return tunnel_; }
  const std::optional<std::string>& interfaceName() const { return interfaceName_; }
  // On while the tunnel is down: everything outside it is blocked.
  bool isBlocking() const { return isActive() && tunnel_ == VPNTunnelState::down; }

 protected:
  void activeDidChange() override;

 private:
  QPointer<FilterSettingsState> rules_;
  VPNTunnelState tunnel_ = VPNTunnelState::unknown;
  std::optional<std::string> interfaceName_;
};

// The network in use: its kind, its signature (the interface, then "@" and the gateway when one
// is known) and a label to show.
struct NetworkIdentity {
  NetworkKind kind = NetworkKind::other;
  std::string signature;
  std::string label;

  // "wifi|wlan0@192.168.1.1": the form trusted networks are kept in.
  std::string id() const;
  bool operator==(const NetworkIdentity&) const = default;
};

class WifiGuardCenter : public ModuleActivity {
  Q_OBJECT

 public:
  using EventsProvider = std::function<std::vector<FlowEvent>()>;
  WifiGuardCenter(FilterSettingsState* rules, EventsProvider events, QObject* parent = nullptr);

  // None while no network monitor has seen one; this copy has none yet.
  const std::optional<NetworkIdentity>& currentNetwork() const { return currentNetwork_; }
  void setCurrentNetwork(std::optional<NetworkIdentity> network);
  // The identifiers of the networks the user trusts.
  const std::set<std::string>& trusted() const { return trusted_; }
  void setTrusted(std::set<std::string> trusted);
  // Takes one network out of the trusted set; nothing for an identifier it does not hold.
  void forget(const std::string& id);
  // On a Wi-Fi network the user has not marked as trusted.
  bool isGuarding() const;

 Q_SIGNALS:
  void networksChanged();

 private:
  QPointer<FilterSettingsState> rules_;
  EventsProvider events_;
  std::optional<NetworkIdentity> currentNetwork_;
  std::set<std::string> trusted_;
};

// The guard's mode as the views name it ("Monitor", "Protect").
std::string_view guardModeLabel(GuardMode mode);

class ProcessGuardCenter : public ModuleActivity {
  Q_OBJECT

 public:
  explicit ProcessGuardCenter(bool demo, QObject* parent = nullptr);

  // Switches the centre off and asks for the guard to be stopped; counted for the status line.
  void deactivateExtension();
  std::size_t deactivationRequests() const { return deactivationRequests_; }
  bool isDemo() const { return demo_; }

  // Whether a guard has reported at all: this copy ships none yet, demo mode plays one.
  bool hasGuard() const { return reported_; }
  // What the guard's service and the guard itself last said.
  void report(GuardSetupStage stage, std::optional<GuardClientState> client, GuardMode mode);
  GuardSetupStage stage() const { return stage_; }
  std::optional<GuardClientState> clientState() const { return client_; }
  GuardMode effectiveMode() const { return mode_ == GuardMode::off ? GuardMode::monitor : mode_; }
  GuardHealthChain healthChain(bool installed) const { return GuardHealthChain::make(installed, stage_, client_); }

 Q_SIGNALS:
  void guardChanged();

 protected:
  void activeDidChange() override;

 private:
  bool demo_;
  std::size_t deactivationRequests_ = 0;
  bool reported_ = false;
  GuardSetupStage stage_ = GuardSetupStage::notInstalled;
  std::optional<GuardClientState> client_;
  GuardMode mode_ = GuardMode::monitor;
};

class GeoDatabaseManager : public ModuleActivity {
  Q_OBJECT

 public:
  // `directory`: the folder of the installed database.
  explicit GeoDatabaseManager(std::filesystem::path directory, QObject* parent = nullptr);

  const std::filesystem::path& directory() const { return directory_; }
  // The installed database's version, none while none is installed.
  const std::optional<std::string>& installation() const { return installation_; }
  void setInstallation(std::optional<std::string> installation);
  bool isDownloading() const { return downloading_; }
  void cancelDownload() { downloading_ = false; }
  // Deletes the database files in `folder`; errors are ignored.
  static void removeDatabase(const std::filesystem::path& folder);

 Q_SIGNALS:
  void installationChanged();

 private:
  std::filesystem::path directory_;
  std::optional<std::string> installation_;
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
