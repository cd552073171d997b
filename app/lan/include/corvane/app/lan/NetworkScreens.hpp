#pragma once
// The Network section for the screenshot command, over a LAN monitor of its own fed with the demo
// network's devices (nothing of this machine): the list with new devices, the list with every
// device seen, the empty state and the guide of a network that could not be read
// ("network-new-light", "network-known-dark", "network-empty-light", "network-restricted-dark").

#include "corvane/app/kit/Screenshots.hpp"

namespace corvane {

void registerNetworkScreens(ScreenRegistry& registry, bool dark);

}  // namespace corvane
