#pragma once
// The states a desktop widget asks of an X11 window manager (EWMH): off the taskbar and the pager,
// on every workspace. Below or above other windows comes from Qt's stacking flags. On any other
// platform (Wayland) nothing is asked: the compositor places and stacks the window.

#include <QWindow>

namespace corvane {

// Asks the window manager to keep `window` (shown) off the taskbar and the pager and on every
// workspace; false when the platform is not X11.
bool askForDesktopWidgetStates(QWindow& window);

}  // namespace corvane
