#include "corvane/app/modules/PendingModuleCentres.hpp"

#include <system_error>
#include <utility>

namespace corvane {

void ModuleActivity::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  activeDidChange();
  Q_EMIT activeChanged();
}

VPNKillSwitchCenter::VPNKillSwitchCenter(FilterSettingsState* rules, QObject* parent)
    : ModuleActivity(parent), rules_(rules) {}

void VPNKillSwitchCenter::activeDidChange() {
  // Off forgets the tunnel; on starts from not knowing it, so nothing is blocked before a
  // monitor has seen the tunnel drop.
  tunnel_ = VPNTunnelState::unknown;
  interfaceName_.reset();
  if (!rules_) return;
  rules_->setVPNClients({});
  rules_->setKillSwitchActive(isBlocking());
}

std::string NetworkIdentity::id() const {
  const char* kindText = kind == NetworkKind::wifi ? "wifi" : kind == NetworkKind::wired ? "wired" : "other";
  return std::string(kindText) + "|" + signature;
}

WifiGuardCenter::WifiGuardCenter(FilterSettingsState* rules, EventsProvider events, QObject* parent)
    : ModuleActivity(parent), rules_(rules), events_(std::move(events)) {}

void WifiGuardCenter::setCurrentNetwork(std::optional<NetworkIdentity> network) {
  if (network == currentNetwork_) return;
  currentNetwork_ = std::move(network);
  Q_EMIT networksChanged();
}

void WifiGuardCenter::setTrusted(std::set<std::string> trusted) {
  if (trusted == trusted_) return;
  trusted_ = std::move(trusted);
  Q_EMIT networksChanged();
}

void WifiGuardCenter::forget(const std::string& id) {
  if (trusted_.erase(id) > 0) Q_EMIT networksChanged();
}

bool WifiGuardCenter::isGuarding() const {
  return currentNetwork_ && currentNetwork_->kind == NetworkKind::wifi && !trusted_.contains(currentNetwork_->id());
}

std::string_view guardModeLabel(GuardMode mode) {
  switch (mode) {
    case GuardMode::off: return "Off";
    case GuardMode::monitor: return "Monitor";
    case GuardMode::protect: return "Protect";
    case GuardMode::lockdown: return "Lockdown";
  }
  return "Monitor";
}

ProcessGuardCenter::ProcessGuardCenter(bool demo, QObject* parent) : ModuleActivity(parent), demo_(demo) {}

void ProcessGuardCenter::deactivateExtension() {
  setActive(false);
  if (!demo_) ++deactivationRequests_;
}

void ProcessGuardCenter::report(GuardSetupStage stage, std::optional<GuardClientState> client, GuardMode mode) {
  const bool same = reported_ && stage == stage_ && client == client_ && mode == mode_;
  reported_ = true;
  stage_ = stage;
  client_ = client;
  mode_ = mode;
  if (!same) Q_EMIT guardChanged();
}

void ProcessGuardCenter::activeDidChange() {
  // Demo mode plays a guard that is set up and watching; elsewhere only a real guard reports.
  if (demo_ && isActive()) report(GuardSetupStage::active, GuardClientState::running, GuardMode::monitor);
}

GeoDatabaseManager::GeoDatabaseManager(std::filesystem::path directory, QObject* parent)
    : ModuleActivity(parent), directory_(std::move(directory)) {}

void GeoDatabaseManager::setInstallation(std::optional<std::string> installation) {
  if (installation == installation_) return;
  installation_ = std::move(installation);
  Q_EMIT installationChanged();
}

void GeoDatabaseManager::removeDatabase(const std::filesystem::path& folder) {
  if (folder.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace corvane
