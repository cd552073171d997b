#pragma once
// The Composer's panes for the screenshot command, light and dark, each over a demo Composer of its
// own in a scratch folder: the sidebar with folders and history ("composer-sidebar-light"), the
// variables panel, the response area nothing yet, waiting, streaming, cancelled, failed, received
// and reopened from the history ("composer-response-received-dark", ...) and the WebSocket log of
// a conversation with a loopback server.

#include "corvane/app/kit/Screenshots.hpp"
#include "corvane/platform/Clock.hpp"

namespace corvane {

// `clock`: the times of the demo's sends and events.
void registerComposerPanesScreens(ScreenRegistry& registry, ClockPtr clock);

}  // namespace corvane
