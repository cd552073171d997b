#pragma once
// The code export and capture comparison sheets for the screenshot command, light and dark, each
// in its frame over a demo Composer of its own in a scratch folder: the code of a bearer-token
// request in Python with the note ("composer-sheet-code-light"), the same kept with its
// {{variables}} in curl, and the comparison before a send, and after one under Headers and Body.

#include "corvane/app/kit/Screenshots.hpp"
#include "corvane/platform/Clock.hpp"

namespace corvane {

void registerCodeCompareScreens(ScreenRegistry& registry, ClockPtr clock);

}  // namespace corvane
