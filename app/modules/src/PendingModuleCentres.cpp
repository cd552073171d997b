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

VPNKillSwitchCenter::VPNKillSwitchCenter(RulesClient* rules, QObject* parent) : ModuleActivity(parent), rules_(rules) {}

void VPNKillSwitchCenter::activeDidChange() {
  // Off forgets the tunnel; on starts from not knowing it, so nothing is blocked before a
  // monitor has seen the tunnel drop.
  tunnel_ = VPNTunnelState::unknown;
  interfaceName_.reset();
  if (!rules_) return;
  rules_->setVPNClients({});
  rules_->setKillSwitchActive(isBlocking());
}

WifiGuardCenter::WifiGuardCenter(RulesClient* rules, EventsProvider events, QObject* parent)
    : ModuleActivity(parent), rules_(rules), events_(std::move(events)) {}

ProcessGuardCenter::ProcessGuardCenter(bool demo, QObject* parent) : ModuleActivity(parent), demo_(demo) {}

void ProcessGuardCenter::deactivateExtension() {
  setActive(false);
  if (!demo_) ++deactivationRequests_;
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
