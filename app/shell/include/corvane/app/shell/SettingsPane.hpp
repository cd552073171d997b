#pragma once
// The panes of the settings section, by raw value. Only the general pane exists so far.

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane {

enum class SettingsPane : std::uint8_t { general };

std::string_view rawValue(SettingsPane pane);
// Exactly a pane's raw value; anything else is none.
std::optional<SettingsPane> settingsPaneFromRaw(std::string_view raw);

}  // namespace corvane
