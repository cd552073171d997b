#pragma once
// The set-up guide's screens for the screenshot command: the guide window at its default size in
// each step and the states a user meets there, light and dark ("onboarding-install-light",
// "onboarding-failed-dark", "onboarding-restart-light", ...), and the card beside a picked section
// ("onboarding-card-failmode-light", ...). Each draws a fixed snapshot.

#include "corvane/app/kit/Screenshots.hpp"

namespace corvane {

void registerOnboardingScreens(ScreenRegistry& registry);

}  // namespace corvane
