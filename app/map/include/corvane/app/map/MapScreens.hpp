#pragma once
// The Map section's screens for the screenshot command, over the application's own log: the flat
// map in each look ("map-flat-instrument-light", ...), zoomed to Europe, with a tooltip, the globe
// in each look, the section placed by the GeoIP database or only approximately, and with no flows
// at all ("map-empty-dark").

#include <functional>

#include "corvane/app/kit/Screenshots.hpp"
#include "corvane/app/map/MapEnvironment.hpp"

namespace corvane {

struct MapScreenStage {
  // The application's environment; the screens show its log in the state each one names.
  MapEnvironment* environment = nullptr;
  // Readies the application's log for the pictures; may be empty.
  std::function<void()> fill;
};

// The screens of one appearance, light or dark.
void registerMapScreens(ScreenRegistry& registry, const MapScreenStage& stage, bool dark);

}  // namespace corvane
