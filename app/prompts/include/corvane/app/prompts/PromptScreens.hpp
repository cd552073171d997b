#pragma once
// The prompt panel's screens for the screenshot command: a signed program in simple mode, an
// unsigned one in geek mode with others waiting and a history, light and dark
// ("prompt-simple-light", "prompt-geek-queue-dark", ...). Each shows fixed flows at a fixed time.

#include <memory>

#include "corvane/app/kit/Screenshots.hpp"

namespace corvane {

class DesktopEntryIndex;

// `programEntries`: the desktop's program entries that name the programs; none: their paths alone.
void registerPromptScreens(ScreenRegistry& registry, std::shared_ptr<const DesktopEntryIndex> programEntries);

}  // namespace corvane
