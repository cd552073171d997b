#include "corvane/app/modules/VPNKillSwitchCenter.hpp"

#include <QMetaObject>
#include <algorithm>
#include <string>
#include <utility>

namespace corvane {

VPNKillSwitchCenter::MonitorFactory VPNKillSwitchCenter::systemMonitor(std::function<NetworkChangeWatcher*()> watcher) {
  return [watcher = std::move(watcher)](std::function<void(VPNPathSnapshot)> deliver) {
    return std::make_unique<VPNTunnelMonitor>(watcher ? watcher() : nullptr, std::move(deliver));
  };
}

VPNKillSwitchCenter::VPNKillSwitchCenter(FilterSettingsState* rules, QObject* parent, MonitorFactory makeMonitor)
    : ModuleActivity(parent), rules_(rules), makeMonitor_(std::move(makeMonitor)) {
  if (rules_) {
    connect(rules_, &FilterSettingsState::settingsReported, this, [this] {
      if (!awaitingReport_) return;
      // The filter's own settings are here again: what changed meanwhile is written now.
      awaitingReport_ = false;
      writeSettings();
    });
  }
}

// The monitor's threads end before the centre does, so no reading is posted to a centre gone.
VPNKillSwitchCenter::~VPNKillSwitchCenter() { monitor_.reset(); }

std::set<std::string> VPNKillSwitchCenter::serverEndpoints() const {
  std::set<std::string> endpoints;
  for (const auto& [uuid, servers] : servers_) endpoints.insert(servers.begin(), servers.end());
  return endpoints;
}

void VPNKillSwitchCenter::switchOff(std::function<void()> off) {
  if (!isBlocking() || !rules_) {
    setActive(false);
    if (off) off();
    return;
  }
  if (turningOff_) return;
  // One change, so a refusal leaves the filter's block and its servers as they were.
  FilterSettings lifted = rules_->settings();
  lifted.killSwitchActive = false;
  lifted.vpnClients = {};
  lifted.vpnServerEndpoints = {};
  turningOff_ = true;
  keptNotice_.reset();
  Q_EMIT tunnelChanged();
  const QPointer<VPNKillSwitchCenter> self(this);
  rules_->changeSettings(lifted, [self, off = std::move(off)](std::optional<std::string> refusal) {
    if (!self) return;
    self->turningOff_ = false;
    if (refusal) {
      self->awaitingReport_ = true;
      self->keptNotice_ =
          "The kill switch stays on and the filter still blocks: turning it off did not go through. " + *refusal;
      Q_EMIT self->tunnelChanged();
      return;
    }
    self->awaitingReport_ = false;
    self->setActive(false);
    if (off) off();
  });
}

void VPNKillSwitchCenter::setKeptNotice(std::optional<std::string> notice) {
  if (notice == keptNotice_) return;
  keptNotice_ = std::move(notice);
  Q_EMIT tunnelChanged();
}

void VPNKillSwitchCenter::activeDidChange() {
  // Off forgets the tunnel and disarms; on starts from not knowing it, so nothing is blocked
  // before a monitor has seen a tunnel up and then gone.
  keptNotice_.reset();
  tunnel_ = VPNTunnelState::unknown;
  interfaceName_.reset();
  hasSeenTunnelUp_ = false;
  servers_.clear();
  if (!isActive()) {
    monitor_.reset();
  } else if (!monitor_ && makeMonitor_) {
    // Readings cross to the main thread as queued calls; Qt drops those left for a centre gone.
    monitor_ = makeMonitor_([this](VPNPathSnapshot snapshot) {
      QMetaObject::invokeMethod(
          this, [this, snapshot = std::move(snapshot)] { apply(snapshot); }, Qt::QueuedConnection);
    });
  }
  writeSettings();
  Q_EMIT tunnelChanged();
}

void VPNKillSwitchCenter::apply(const VPNPathSnapshot& snapshot) {
  if (!isActive()) return;
  const auto before = std::tuple(tunnel_, interfaceName_, networkSatisfied_, servers_, keptNotice_);
  networkSatisfied_ = snapshot.networkSatisfied;
  interfaceName_.reset();
  for (const std::string& name : snapshot.defaultInterfaces)
    interfaceName_ = interfaceName_ ? *interfaceName_ + ", " + name : name;
  if (snapshot.tunnelActive) {
    hasSeenTunnelUp_ = true;
    // Renewed only while a connected profile is known: a tunnel NetworkManager does not hold
    // (one brought up by hand) keeps what was seen.
    if (!snapshot.connectedServers.empty()) servers_ = snapshot.connectedServers;
  }
  if (snapshot.configuredProfiles) {
    std::erase_if(servers_, [&](const auto& entry) {
      return std::find(snapshot.configuredProfiles->begin(), snapshot.configuredProfiles->end(), entry.first) ==
             snapshot.configuredProfiles->end();
    });
  }
  tunnel_ = snapshot.tunnelActive ? VPNTunnelState::up
            : hasSeenTunnelUp_    ? VPNTunnelState::down
                                  : VPNTunnelState::unknown;
  // Back through the tunnel, a switch-off that did not go through no longer holds anything.
  if (tunnel_ != VPNTunnelState::down) keptNotice_.reset();
  writeSettings();
  if (std::tuple(tunnel_, interfaceName_, networkSatisfied_, servers_, keptNotice_) != before) Q_EMIT tunnelChanged();
}

void VPNKillSwitchCenter::writeSettings() {
  // The answer to a switch-off, or the filter's settings after a refusal, come first: written
  // now, the servers would go out beside the refused lifted block and ask again.
  if (!rules_ || turningOff_ || awaitingReport_) return;
  // One change, which the filter takes or refuses whole: the servers dropped ahead of a lift the
  // owner then declines would leave the block with no way for the tunnel to come back.
  FilterSettings changed = rules_->settings();
  // A VPN program's team comes only from the identity manifest, so none is listed here.
  changed.vpnClients = {};
  changed.vpnServerEndpoints = serverEndpoints();
  changed.killSwitchActive = isBlocking();
  if (changed != rules_->settings()) rules_->updateSettings(changed);
}

}  // namespace corvane
