#include "corvane/app/settings/SettingsPane.hpp"

namespace corvane {

namespace {

struct PaneRow {
  std::string_view raw;
  std::string_view title;
  std::string_view symbol;
};

// Indexed by the enumeration's value.
constexpr std::array<PaneRow, allSettingsPanes.size()> paneRows = {{
    {"general", "General", "shield.lefthalf.filled"},
    {"decisions", "Decisions", "hand.raised.slash"},
    {"modes", "Travel and Lock", "airplane"},
    {"devices", "Camera and Mic", "camera"},
    {"traffic", "Traffic and Log", "gauge.with.dots.needle.33percent"},
    {"modules", "Modules", "square.grid.2x2"},
    {"dns", "Encrypted DNS", "globe.europe.africa"},
    {"updates", "Updates", "arrow.triangle.2.circlepath"},
    {"about", "About", "info.circle"},
}};

const PaneRow& row(SettingsPane pane) { return paneRows[static_cast<std::size_t>(pane)]; }

}  // namespace

std::string_view rawValue(SettingsPane pane) { return row(pane).raw; }
std::string_view title(SettingsPane pane) { return row(pane).title; }
std::string_view symbolName(SettingsPane pane) { return row(pane).symbol; }

std::optional<SettingsPane> settingsPaneFromRaw(std::string_view raw) {
  for (SettingsPane pane : allSettingsPanes) {
    if (rawValue(pane) == raw) return pane;
  }
  return std::nullopt;
}

}  // namespace corvane
