#pragma once
// The states a desktop widget asks of an X11 window manager (EWMH): off the taskbar and the pager,
// on every workspace, and below or above other windows. Qt's stacking flags ask for the layer too,
// but a change of them sends "add above" before "remove below", which some managers (xfwm4) take
// as "neither": the layer is asked for again here, the old one removed first. On any other platform
// (Wayland) nothing is asked: the compositor places and stacks the window.

#include <QWindow>

namespace corvane {

// Asks the window manager to keep `window` (shown) off the taskbar and the pager, on every
// workspace, and above other windows or below them; false when the platform is not X11.
bool askForDesktopWidgetStates(QWindow& window, bool above);

}  // namespace corvane
