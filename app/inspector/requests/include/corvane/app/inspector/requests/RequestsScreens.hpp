#pragma once
// The Requests tab's screens for the screenshot command, light and dark, over the demo's
// sessions of every kind: the whole capture with a selected row, a query narrowing it, a query
// that hides everything, and the two empty captures, on and off
// ("inspector-window-requests-light", "inspector-window-requests-empty-off-dark", ...).

#include "corvane/app/kit/Screenshots.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"

namespace corvane {

// The demo's sessions play on the application's main thread and clock.
void registerRequestsScreens(ScreenRegistry& registry, SchedulerPtr mainThread, ClockPtr clock);

}  // namespace corvane
