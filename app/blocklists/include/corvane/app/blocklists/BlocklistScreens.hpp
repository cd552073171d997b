#pragma once
// The blocklist module's page for the screenshot command, over lists of its own in a private
// folder: a list downloading, a failed download, a search with matches, custom domains; wide, and
// the search also narrow ("blocklist-detail-updating-light", "blocklist-detail-search-narrow-dark", ...).

#include "corvane/app/kit/Screenshots.hpp"

namespace corvane {

// The screens of one appearance, light or dark.
void registerBlocklistScreens(ScreenRegistry& registry, bool dark);

}  // namespace corvane
