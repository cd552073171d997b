#include "corvane/app/shell/AppAppsEnvironment.hpp"

#include "corvane/app/apps/AppDossierDemo.hpp"

namespace corvane {

AppAppsEnvironment::AppAppsEnvironment(Parts parts, QObject* parent)
    : AppsEnvironment(parent), parts_(std::move(parts)) {
  connect(parts_.navigation, &AppNavigation::pendingAppRevealChanged, this, &AppsEnvironment::pendingAppRevealChanged);
  connect(parts_.interface, &InterfaceSettings::modeChanged, this, &AppsEnvironment::modeChanged);
  connect(parts_.interface, &InterfaceSettings::styleChanged, this, &AppsEnvironment::styleChanged);
}

std::optional<std::string> AppAppsEnvironment::demoAppName() const {
  if (!parts_.isDemo || !parts_.defaults) return std::nullopt;
  return parts_.defaults->stringValue(demoAppKey);
}

AppDossierViewModel::Ports AppAppsEnvironment::dossierPorts() const {
  AppDossierViewModel::Ports ports;
  if (!parts_.isDemo) {
    ports.entries = parts_.programEntries;
    return ports;
  }
  ports.read = [](const std::string& path, const std::vector<std::int32_t>&) {
    if (std::optional<AppDossier> dossier = demoDossier(path)) return *dossier;
    AppDossier unknown;
    unknown.executablePath = path;
    return unknown;
  };
  return ports;
}

}  // namespace corvane
