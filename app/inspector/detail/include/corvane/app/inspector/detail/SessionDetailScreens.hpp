#pragma once
// The session detail's screens for the screenshot command, light and dark, over a store of
// recorded-looking sessions: sealed connections ("inspector-window-detail-sealed-pinned-light",
// ...-excluded-, ...-not-http-), a denied request, a request holding a key masked and revealed
// ("inspector-window-detail-secrets-masked-light", ...), nothing selected, and the HAR export's
// options dialog, progress and alerts ("inspector-window-har-dialog-light", ...).

#include "corvane/app/kit/Screenshots.hpp"
#include "corvane/platform/Scheduler.hpp"

namespace corvane {

// `mainThread`: the application's main-thread scheduler, for the screens' own store.
void registerSessionDetailScreens(ScreenRegistry& registry, SchedulerPtr mainThread);

}  // namespace corvane
