#pragma once
// The Rules section's screens for the screenshot command, in the application's main window, with
// a realistic set of rules (the demo user's, and as many again of the kind a user who has answered
// prompts for a few weeks holds): simple and geek mode, the editor of one rule, a new rule, the
// precedence pane, and simple mode while Travel Mode is on ("rules-simple-light",
// "rules-editor-dark", "rules-simple-travel-light", ...).

#include <QQuickWindow>
#include <functional>

#include "corvane/app/filtercontrol/FilterSettingsState.hpp"
#include "corvane/app/filtercontrol/RulesState.hpp"
#include "corvane/app/kit/Screenshots.hpp"
#include "corvane/app/rules/RulesViewModel.hpp"
#include "corvane/platform/Clock.hpp"

namespace corvane {

// What the screens need of the application.
struct RulesScreenStage {
  // Whose rules and settings the screens set; `clock` dates the rules.
  RulesState* rules = nullptr;
  FilterSettingsState* settings = nullptr;
  ClockPtr clock;
  // Puts the main window's Rules section in geek or simple mode, its lists made afresh, and gives
  // the section's model.
  std::function<RulesViewModel*(bool geek)> showSection;
  // Shows the main window and gives it (none when it did not load); hides it again.
  std::function<QQuickWindow*()> showWindow;
  std::function<void()> hideWindow;
};

// The screens of one appearance, light or dark.
void registerRulesScreens(ScreenRegistry& registry, const RulesScreenStage& stage, bool dark);

}  // namespace corvane
