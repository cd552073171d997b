#pragma once
// The screens of the Modules pane, the Profiles section and the managed-settings section for the
// screenshot command, in the application's main window: the catalogue with a module not
// installed, on, off and not built yet, the removal confirmation and the DNS helper's consent
// ("modules-catalog-light", "modules-removal-dark", ...); the profile table, a row's details, the
// Now panel with a profile in effect and the save form ("scene-profiles-table-light", ...); and the
// section of what an organisation forces with an ignored value ("managed-settings-light", ...).

#include <QQuickWindow>
#include <functional>

#include "corvane/app/kit/Screenshots.hpp"
#include "corvane/app/modules/ManagedSettingsCenter.hpp"
#include "corvane/app/modules/ModulesCatalogModel.hpp"
#include "corvane/app/modules/SceneProfilesSectionModel.hpp"

namespace corvane {

struct ModulesScreenStage {
  ModuleManager* modules = nullptr;
  SceneProfilesManager* profiles = nullptr;
  ManagedSettingsCenter* managed = nullptr;
  FilterSettingsState* settings = nullptr;
  ModulesCatalogModel* catalog = nullptr;
  SceneProfilesSectionModel* section = nullptr;
  // Selects the Settings section, or the Profiles section, in geek mode.
  std::function<void()> showSettings;
  std::function<void()> showProfiles;
  std::function<QQuickWindow*()> showWindow;
  std::function<void()> hideWindow;
  // The filter reports the settings held: what the running program knows once it is connected.
  std::function<void()> filterReported;
};

void registerModulesScreens(ScreenRegistry& registry, const ModulesScreenStage& stage, bool dark);

}  // namespace corvane
