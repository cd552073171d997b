#include "corvane/app/shell/AppAppsEnvironment.hpp"

#include "corvane/app/apps/AppDossierDemo.hpp"

namespace corvane {

AppAppsEnvironment::AppAppsEnvironment(AppModel* model, InterfaceSettings* interface, RulesEnvironment* rules,
                                       QObject* parent)
    : AppsEnvironment(parent), model_(model), interface_(interface), rules_(rules) {
  connect(&model_->navigation(), &AppNavigation::pendingAppRevealChanged, this,
          &AppsEnvironment::pendingAppRevealChanged);
  connect(interface_, &InterfaceSettings::modeChanged, this, &AppsEnvironment::modeChanged);
  connect(interface_, &InterfaceSettings::styleChanged, this, &AppsEnvironment::styleChanged);
}

std::optional<std::string> AppAppsEnvironment::demoAppName() const {
  const auto& defaults = model_->centres().environment().defaults;
  if (!model_->isDemo() || !defaults) return std::nullopt;
  return defaults->stringValue(demoAppKey);
}

AppDossierViewModel::Ports AppAppsEnvironment::dossierPorts() const {
  AppDossierViewModel::Ports ports;
  if (!model_->isDemo()) {
    ports.entries = model_->centres().environment().programEntries;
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
