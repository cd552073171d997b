#pragma once
// The Composer's sheets for the screenshot command, light and dark, each in its frame over a demo
// Composer of its own in a scratch folder: the import sheet with a command typed
// ("composer-sheet-import-light"), with a collection imported and a command refused
// ("composer-sheet-import-result"), the environments sheet with the active one picked and with
// none at all ("composer-sheet-environments", "-environments-empty"), and a collection's
// variables ("composer-sheet-variables").

#include "corvane/app/kit/Screenshots.hpp"
#include "corvane/platform/Clock.hpp"

namespace corvane {

void registerComposerSheetsScreens(ScreenRegistry& registry, ClockPtr clock);

}  // namespace corvane
