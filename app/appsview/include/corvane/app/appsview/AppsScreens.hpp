#pragma once
// The Apps section's screens for the screenshot command, in the application's main window over a
// full log: both modes, wide and narrow (the columns side by side and stacked), with the program
// that talks to the most servers selected and a few rules of its own ("apps-simple-wide-light",
// "apps-geek-narrow-dark", ...), and the server menu's program with a host rule.

#include <QQuickWindow>
#include <functional>

#include "corvane/app/appsview/AppsViewModel.hpp"
#include "corvane/app/connections/ConnectionLog.hpp"
#include "corvane/app/filtercontrol/RulesState.hpp"
#include "corvane/app/kit/Screenshots.hpp"
#include "corvane/platform/Clock.hpp"

namespace corvane {

// What the screens need of the application.
struct AppsScreenStage {
  ConnectionLog* log = nullptr;
  RulesState* rules = nullptr;
  ClockPtr clock;
  // Puts the main window's Apps section in geek or simple mode and gives the section's model.
  std::function<AppsViewModel*(bool geek)> showSection;
  // Shows the main window and gives it (none when it did not load); hides it again.
  std::function<QQuickWindow*()> showWindow;
  std::function<void()> hideWindow;
};

// The screens of one appearance, light or dark.
void registerAppsScreens(ScreenRegistry& registry, const AppsScreenStage& stage, bool dark);

}  // namespace corvane
