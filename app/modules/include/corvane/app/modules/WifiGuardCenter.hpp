#pragma once
// The Wi-Fi guard: which network this computer is on, and on a Wi-Fi network the user has not
// trusted, the firewall's default verdict held at ask (when it was allow, given back on leaving)
// and one warning per network when programs send plain HTTP over it. The network comes from a
// monitor (NetworkManager, else the default route), the trusted networks from wifi-guard.json.
// Giving the saved verdict back is a change the filter may refuse (a password declined, a dialog
// left unanswered): the saved verdict, and a network's trust that would give it back, are let go
// of only once the filter took it; until then everything stays as it was, keptNotice() says why,
// and nothing is sent again before the network, the trust or the switch changes. Main thread.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/app/filtercontrol/FilterSettingsState.hpp"
#include "corvane/app/modules/ModuleActivity.hpp"
#include "corvane/app/modules/ModulePanelModels.hpp"
#include "corvane/app/traffic/DesktopNotifier.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/helpers/StoredRecordFile.hpp"
#include "corvane/platform/interfaces/InterfaceReading.hpp"
#include "corvane/shared/records/FlowEvent.hpp"

namespace corvane {

// The network in use: its kind, its signature (the interface, then "@" and the gateway when one
// is known) and a label to show.
struct NetworkIdentity {
  NetworkKind kind = NetworkKind::other;
  std::string signature;
  std::string label;

  // "wifi|wlan0@192.168.1.1": the form trusted networks are kept in.
  std::string id() const;
  // The gateway is the first IPv4 one (no ":"), else the first; none for an empty list.
  static NetworkIdentity from(NetworkKind kind, std::string_view interface, const std::vector<std::string>& gateways);
  // "Wi-Fi via 10.1.0.1", "Wired network", "Network".
  static std::string labelFor(NetworkKind kind, std::string_view gateway);
  bool operator==(const NetworkIdentity&) const = default;
};

// The network with what protects it (Wi-Fi only, where it could be read).
struct CurrentNetwork {
  NetworkIdentity identity;
  std::optional<WiFiSecurity> security;
  bool operator==(const CurrentNetwork&) const = default;
};

// "Open, no password", "WPA2 Personal"...
std::string_view wifiSecurityLabel(WiFiSecurity security);
// Open and WEP: anyone nearby can read what is sent.
bool isUnprotected(WiFiSecurity security);

// The trusted networks' ids, as wifi-guard.json keeps them ({"trusted": [...]}).
struct WifiGuardState {
  std::set<std::string> trusted;
  bool operator==(const WifiGuardState&) const = default;
};

// wifi-guard.json in the application's group folder (a private folder when there is none). A
// file that cannot be read is moved aside before the next save replaces it.
class WifiGuardStore {
 public:
  static constexpr const char* fileName = "wifi-guard.json";
  explicit WifiGuardStore(ClockPtr clock);
  WifiGuardStore(std::filesystem::path file, ClockPtr clock);

  // Missing or unreadable: no trusted network.
  WifiGuardState load();
  bool save(const WifiGuardState& state);
  std::filesystem::path file() const;

 private:
  ClockPtr clock_;
  StoredRecordFile<WifiGuardState> stored_;
};

// The default verdict to give back once the guard stops tightening; never stored.
struct WifiGuardStance {
  Verdict savedDefaultVerdict = Verdict::ask;
  bool operator==(const WifiGuardStance&) const = default;
};

// One program and host seen sending plain HTTP (outbound, port 80, not denied).
struct UnencryptedFlow {
  std::string appName;
  std::string host;
  int count = 0;
  Date lastSeen;

  std::string id() const { return appName + "|" + host; }
  // Grouped by program and host (the address when there is no name), newest first.
  static std::vector<UnencryptedFlow> offenders(const std::vector<FlowEvent>& events);
  bool operator==(const UnencryptedFlow&) const = default;
};

class WifiGuardCenter : public ModuleActivity {
  Q_OBJECT

 public:
  using EventsProvider = std::function<std::vector<FlowEvent>()>;
  // Starts watching the network, handing each reading to `deliver` on the main thread (none: no
  // network); the watch ends with the object it gives.
  using MonitorFactory =
      std::function<std::unique_ptr<QObject>(std::function<void(std::optional<CurrentNetwork>)> deliver)>;
  static constexpr int recheckMilliseconds = 5000;

  struct Parts {
    FilterSettingsState* rules = nullptr;
    EventsProvider events;
    // None: the trusted networks live in memory only (the demo, tests).
    std::optional<WifiGuardStore> store;
    // None: nothing watches, readings come through apply() (tests, pictures).
    MonitorFactory monitor;
  };

  explicit WifiGuardCenter(Parts parts, QObject* parent = nullptr);
  ~WifiGuardCenter() override;

  const WifiGuardState& state() const { return state_; }
  const std::set<std::string>& trusted() const { return state_.trusted; }
  const std::optional<NetworkIdentity>& currentNetwork() const { return currentNetwork_; }
  const std::optional<WiFiSecurity>& currentSecurity() const { return currentSecurity_; }
  const std::optional<WifiGuardStance>& stance() const { return stance_; }
  bool notificationsBlocked() const { return notificationsBlocked_; }
  // Why the saved verdict is still held (giving it back did not go through), in a sentence; none
  // while nothing was refused.
  const std::optional<std::string>& keptNotice() const { return keptNotice_; }
  // Giving the saved verdict back waits for the filter's answer.
  bool isGivingBack() const { return givingBack_; }
  // The filter's default verdict as the application holds it.
  Verdict currentDefault() const;
  std::vector<FlowEvent> recentEvents() const { return events_ ? events_() : std::vector<FlowEvent>{}; }
  // On a Wi-Fi network that is not trusted (whether or not the guard is on).
  bool isGuarding() const;

  // One reading of the network; ignored while off.
  void apply(std::optional<CurrentNetwork> network);
  // Trusts or stops trusting the current Wi-Fi network; nothing for another kind or none.
  void setCurrentTrusted(bool trusted);
  // Drops one trusted id; nothing for an id not held.
  void untrust(const std::string& id);
  // Reads the notification permission again.
  void refreshAuthorization();
  // The periodic re-check for plain HTTP (the timer's work).
  void recheck();
  // Where readings come from at the next switch on (the pictures fix the network).
  void setMonitorFactory(MonitorFactory factory) { monitorFactory_ = std::move(factory); }

  // Where warnings go; none: nowhere, and the permission stays undetermined.
  void setNotifier(DesktopNotifierPtr notifier);

  // Pictures: where the recent flows come from.
  void setEventsProvider(EventsProvider events) { events_ = std::move(events); }
  // Pictures and tests: the trusted set and the network as given, nothing saved or sent.
  void setTrusted(std::set<std::string> trusted);
  void setCurrentNetwork(std::optional<NetworkIdentity> network, std::optional<WiFiSecurity> security = {});
  // Pictures: the sentence of a give-back that did not go through.
  void setKeptNotice(std::optional<std::string> notice);

 Q_SIGNALS:
  // The network, the trusted set, the stance or the notification state changed.
  void networksChanged();
  // At each re-check: the connection log may hold new plain HTTP to show.
  void offendersMayHaveChanged();

 protected:
  // On requests notification permission and starts the monitor and the 5 s re-check; off stops
  // them, gives back a saved default verdict and forgets the network and the warnings.
  void activeDidChange() override;

 private:
  void applyStance();
  // Sends the saved verdict; once the filter took it the stance ends and `taken` runs, else
  // everything stays and keptNotice() says so (`trusting`: the trust of the current network waits).
  void giveBack(std::function<void()> taken, bool trusting);
  void checkUnencrypted();
  void postWarning(const NetworkIdentity& network);
  void requestAuthorization();
  void saveState();

  QPointer<FilterSettingsState> rules_;
  EventsProvider events_;
  std::optional<WifiGuardStore> store_;
  MonitorFactory monitorFactory_;
  DesktopNotifierPtr notifier_;
  std::unique_ptr<QObject> monitor_;
  QTimer timer_;
  WifiGuardState state_;
  std::optional<NetworkIdentity> currentNetwork_;
  std::optional<WiFiSecurity> currentSecurity_;
  std::optional<WifiGuardStance> stance_;
  bool notificationsBlocked_ = false;
  bool givingBack_ = false;
  // The network a give-back under way trusts once the filter took it; dropped when the user
  // untrusts it meanwhile, so a late answer never trusts it again.
  std::optional<std::string> trustPending_;
  // A give-back was refused and the filter has not reported its settings since.
  bool awaitingReport_ = false;
  // Set when giving back did not go through: no new try until something the user sees changes.
  std::optional<std::string> keptNotice_;
  NotificationAuthorization authorization_ = NotificationAuthorization::notDetermined;
  std::set<std::string> warnedNetworks_;
};

}  // namespace corvane
