#pragma once
// The VPN kill switch's centre. Main thread.

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "corvane/app/filtercontrol/FilterSettingsState.hpp"
#include "corvane/app/modules/ModuleActivity.hpp"
#include "corvane/app/modules/VPNTunnelMonitor.hpp"

namespace corvane {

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

}  // namespace corvane
