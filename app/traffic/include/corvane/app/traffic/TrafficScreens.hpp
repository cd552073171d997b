#pragma once
// The geek plates' screens for the screenshot command, each over demo data of its own, light and
// dark: the throughput plate autoscaled and with the fixed scale ("plate-throughput-autoscaled-
// light", "plate-throughput-fixed-dark", ...) and the interfaces plate with its Wi-Fi row open
// ("plate-interfaces-light", ...), at the panel's width and a wider one.

#include "corvane/app/kit/Screenshots.hpp"

namespace corvane {

void registerTrafficScreens(ScreenRegistry& registry);

}  // namespace corvane
