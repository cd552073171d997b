#pragma once
// The panes of the settings section, in the rail's order, with their raw values (what demo staging
// and every caller that opens the settings at a pane name them by), titles and symbols. Pure values.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane {

enum class SettingsPane : std::uint8_t { general, decisions, modes, devices, traffic, modules, dns, updates, about };

inline constexpr std::array<SettingsPane, 9> allSettingsPanes = {
    SettingsPane::general, SettingsPane::decisions, SettingsPane::modes,   SettingsPane::devices, SettingsPane::traffic,
    SettingsPane::modules, SettingsPane::dns,       SettingsPane::updates, SettingsPane::about};

std::string_view rawValue(SettingsPane pane);
// Exactly a pane's raw value (case-sensitive); anything else is none.
std::optional<SettingsPane> settingsPaneFromRaw(std::string_view raw);
// The rail's title of the pane ("Travel and Lock").
std::string_view title(SettingsPane pane);
// The name of the rail's symbol (one of the kit's symbols).
std::string_view symbolName(SettingsPane pane);

}  // namespace corvane
