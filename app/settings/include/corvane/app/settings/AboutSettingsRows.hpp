#pragma once
// The panes without controls of their own: the Updates pane's text for a build without an updater,
// and About with the version and the credits. Pure values.

#include <optional>
#include <string>
#include <vector>

#include "corvane/app/settings/SettingsRows.hpp"

namespace corvane {

inline constexpr const char* noUpdaterText = "Updates are not available in this build.";
// The world map's outlines come from Debian's gmt-dcw, the Digital Chart of the World for GMT.
inline constexpr const char* mapDataAddress = "https://www.soest.hawaii.edu/pwessel/dcw/";

// "1.4.2 (120)": the short version (empty when missing), then the build in parentheses ("?" when
// missing).
std::string versionText(const std::optional<std::string>& shortVersion, const std::optional<std::string>& build);

std::vector<SettingsGroupSpec> aboutGroups(const std::optional<std::string>& shortVersion,
                                           const std::optional<std::string>& build);

}  // namespace corvane
