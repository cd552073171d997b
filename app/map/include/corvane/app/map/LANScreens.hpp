#pragma once
// The local-network diagram's screens for the screenshot command, over a network and log of their
// own (the demo network's devices and this computer's flows to them, nothing of this machine):
// each look ("map-lan-neon-dark"), a few devices, more devices than the diagram shows, an empty
// network and a selected device with the pointer on another ("lan-diagram-selected-light").

#include "corvane/app/kit/Screenshots.hpp"
#include "corvane/app/map/MapEnvironment.hpp"

namespace corvane {

void registerLANScreens(ScreenRegistry& registry, MapEnvironment* environment, bool dark);

}  // namespace corvane
