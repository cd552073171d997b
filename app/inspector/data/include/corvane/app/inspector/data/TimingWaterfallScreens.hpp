#pragma once
// The timing waterfall's screens for the screenshot command, light and dark: a captured HTTPS
// exchange, a Composer send with name resolution and overlapping starts, and a zero total
// ("capture-analysis-waterfall-https-light", ...).

#include "corvane/app/kit/Screenshots.hpp"

namespace corvane {

void registerTimingWaterfallScreens(ScreenRegistry& registry);

}  // namespace corvane
