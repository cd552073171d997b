#pragma once
// The menus' screens for the screenshot command: the tray panel as the user opens it (simple, geek,
// and a peek with Alt held from simple), with two prompts waiting, and the main window's
// application menu open ("panel-geek-peek-dark", "menu-bar-panel-waiting-light", "update-menu-dark", ...).

#include <QQuickWindow>
#include <functional>

#include "TrayItem.hpp"
#include "corvane/app/kit/Screenshots.hpp"
#include "corvane/app/shell/AppModel.hpp"
#include "corvane/app/shell/InterfaceSettings.hpp"
#include "corvane/app/shell/TrayViewModel.hpp"

namespace corvane::program {

struct TrayScreenStage {
  TrayItem* trayItem = nullptr;
  TrayViewModel* panelModel = nullptr;
  InterfaceSettings* interface = nullptr;
  // Whose prompt queue the waiting row counts; its clock dates the prompts.
  AppModel* model = nullptr;
  // Shows the main window and gives it (none when it did not load); hides it again; gives it as it is.
  std::function<QQuickWindow*()> showWindow;
  std::function<void()> hideWindow;
  std::function<QQuickWindow*()> mainWindow;
};

// The screens of one appearance, light or dark.
void registerTrayScreens(ScreenRegistry& registry, const TrayScreenStage& stage, bool dark);

}  // namespace corvane::program
