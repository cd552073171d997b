#pragma once
// The camera and microphone views for the screenshot command, over a device centre of their own
// fed with demo mode's programs (nothing of this machine): the overview's strip in use and with
// monitoring off ("devices-strip-light"), the Camera & Mic section in simple mode ("devices-cards-"),
// the geek section's technical rows with a force quit's confirmation, and an unattributed camera
// ("devices-rows-"), today's timeline alone ("devices-timeline-") and the section with monitoring
// off ("devices-off-").

#include "corvane/app/kit/Screenshots.hpp"

namespace corvane {

void registerDeviceScreens(ScreenRegistry& registry, bool dark);

}  // namespace corvane
