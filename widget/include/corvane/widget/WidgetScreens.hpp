#pragma once
// The traffic widget's screens for the screenshot command: both sizes, live with none, three and
// five programs, and the off state, light and dark ("widget-medium-five-dark", ...).

namespace corvane {

class ScreenRegistry;

void registerWidgetScreens(ScreenRegistry& registry);

}  // namespace corvane
