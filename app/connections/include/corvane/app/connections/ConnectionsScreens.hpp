#pragma once
// The Connections section's screens for the screenshot command, in the application's main window,
// over a full log (the flows already logged, repeated further back in time until the log holds its
// capacity): both modes, the inspector of one flow, the quick decision sheet over it, and simple
// mode with a program expanded ("connections-simple-light", "connections-inspector-dark", ...).

#include <QQuickWindow>
#include <functional>

#include "corvane/app/connections/ConnectionLog.hpp"
#include "corvane/app/connections/ConnectionsViewModel.hpp"
#include "corvane/app/kit/Screenshots.hpp"

namespace corvane {

// What the screens need of the application.
struct ConnectionsScreenStage {
  // The log the screens fill.
  ConnectionLog* log = nullptr;
  // Puts the main window's Connections section in geek or simple mode, its lists made afresh, and
  // gives the section's model.
  std::function<ConnectionsViewModel*(bool geek)> showSection;
  // Shows the main window and gives it (none when it did not load); hides it again.
  std::function<QQuickWindow*()> showWindow;
  std::function<void()> hideWindow;
};

// The screens of one appearance, light or dark.
void registerConnectionsScreens(ScreenRegistry& registry, const ConnectionsScreenStage& stage, bool dark);

// Fills `log` to its capacity with copies of the flows it holds, each hour of them repeated an
// hour further back; an empty or full log is left as it is.
void fillConnectionLogForScreens(ConnectionLog& log);

}  // namespace corvane
