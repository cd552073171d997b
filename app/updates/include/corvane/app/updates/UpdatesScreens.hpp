#pragma once
// The screenshot command's pictures of the update card on each of its screens and of the Updates
// pane (simple and geek, provided by the package manager, locked by an organisation), light and
// dark: "update-card-offer-light", "update-pane-geek-dark", ...

#include "corvane/app/kit/Screenshots.hpp"

namespace corvane {

void registerUpdatesScreens(ScreenRegistry& registry);

}  // namespace corvane
