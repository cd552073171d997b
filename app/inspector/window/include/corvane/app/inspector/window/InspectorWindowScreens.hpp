#pragma once
// The Inspector window's screens for the screenshot command, light and dark: each tab whose frame is
// built (the Composer with its environments sheet, Flows empty and with a flow, Agents before any
// call, over a fixed afternoon of sessions and with a monthly limit, Requests, Streams, Rules and
// its editor), and the tray panel's Inspector row while four programs are watched
// ("inspector-tab-agents-limit-editor-dark", "panel-geek-inspector-light", ...).

#include <QQuickWindow>
#include <functional>

#include "corvane/app/filtercontrol/FilterSettingsState.hpp"
#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/app/inspector/data/InspectorAnalysis.hpp"
#include "corvane/app/inspector/window/InspectorWindowModel.hpp"
#include "corvane/app/kit/Screenshots.hpp"
#include "corvane/platform/Clock.hpp"

namespace corvane {

// What the screens need of the application.
struct InspectorWindowScreenStage {
  InspectorWindowModel* window = nullptr;
  ComposerStore* composer = nullptr;
  // The analysis whose calls the Agents tab shows again after each of its screens; held quiet
  // while a screen of sample calls is taken.
  InspectorAnalysis* analysis = nullptr;
  // The settings whose watched programs the tray panel's row shows.
  FilterSettingsState* settings = nullptr;
  // Dates the sample calls.
  ClockPtr clock;
  // Opens the window on the tab the model selected and gives it, laid out; none when it did not open.
  std::function<QQuickWindow*()> openWindow;
  // The window, none while it was never opened.
  std::function<QQuickWindow*()> shownWindow;
  // Opens the tray panel in geek or simple mode and gives it, its rows laid out; hides it again,
  // back in simple mode.
  std::function<QQuickWindow*(bool geek)> showPanel;
  std::function<void()> hidePanel;
};

void registerInspectorWindowScreens(ScreenRegistry& registry, const InspectorWindowScreenStage& stage);

}  // namespace corvane
