#pragma once
// The Rules tab's and the pause editor's screens for the screenshot command, light and dark, from
// demo mode's rules and held items: the tab with its hit counts as it opens, the same tab after
// the filter refused a switch, the tab with no rules, a held JSON request, a held response, a
// queue of three, and the paused banner ("inspector-rules-light", "inspector-pause-request-dark", ...).

#include <memory>

#include "corvane/app/kit/Screenshots.hpp"

namespace corvane {

class DesktopEntryIndex;

// `programEntries`: the desktop's program entries that name the programs; none: their paths alone.
void registerInspectorPauseScreens(ScreenRegistry& registry, std::shared_ptr<const DesktopEntryIndex> programEntries);

}  // namespace corvane
