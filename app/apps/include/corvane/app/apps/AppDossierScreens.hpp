#pragma once
// The dossier view's screens for the screenshot command: programs of several origins, in simple
// and geek mode, narrow (stacked) and wide (side by side), light and dark
// ("dossier-debian-geek-wide-light", "dossier-snap-simple-narrow-dark", ...). The dossiers are
// written out, not read from this machine, so every picture shows the same programs.

#include "corvane/app/kit/Screenshots.hpp"

namespace corvane {

void registerAppDossierScreens(ScreenRegistry& registry);

}  // namespace corvane
