#pragma once
// The shell's screens for the screenshot command: the main window in every section each mode
// lists, with the modules that bring a section switched on ("main-overview-simple-light", ...),
// and the crash guard's alerts, one of each style and the report's, with the Inspector's proxy
// warning ("notice-app-stopped-dark", ...).

#include <QQuickWindow>
#include <functional>
#include <memory>
#include <vector>

#include "corvane/app/kit/Screenshots.hpp"
#include "corvane/app/onboarding/OnboardingCoordinator.hpp"
#include "corvane/app/settings/SettingsViewModel.hpp"
#include "corvane/app/shell/AppModel.hpp"
#include "corvane/app/shell/InterfaceSettings.hpp"
#include "corvane/app/shell/NoticeAlertModel.hpp"

namespace corvane::program {

// What the main window's screens need of the application.
struct MainWindowScreenStage {
  AppModel* model = nullptr;
  InterfaceSettings* interface = nullptr;
  // Shows the main window and gives it (none when it did not load); hides it again.
  std::function<QQuickWindow*()> showWindow;
  std::function<void()> hideWindow;
  // Presents the set-up guide for its screen.
  OnboardingCoordinator* onboarding = nullptr;
  // The Settings section's model, whose terminal monitor panel has a screen of its own.
  SettingsViewModel* settings = nullptr;
};

// What the alerts' screens need: the crash guard whose alerts they show, and where their models
// stay alive while their screens are drawn.
struct NoticeScreenStage {
  CrashGuard* crashGuard = nullptr;
  std::vector<std::unique_ptr<NoticeAlertModel>>* models = nullptr;
};

// The screens of one appearance, light or dark.
void registerMainWindowScreens(ScreenRegistry& registry, const MainWindowScreenStage& stage, bool dark);
// Each settings pane in the main window, in geek mode so every row shows ("settings-general-light"),
// and the terminal monitor module's panel as the module catalogue shows it, reading the link's
// state and changing nothing ("settings-terminal-monitor-light").
void registerSettingsScreens(ScreenRegistry& registry, const MainWindowScreenStage& stage, bool dark);
void registerNoticeScreens(ScreenRegistry& registry, const NoticeScreenStage& stage, bool dark);

}  // namespace corvane::program
