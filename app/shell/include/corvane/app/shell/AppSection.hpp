#pragma once
// The main window's sections, the interface mode and the interface style: their raw values, the
// words and symbols the sidebar and the View menu show, and which sections a mode and the enabled
// modules list. Pure values; any thread.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

enum class AppSection : std::uint8_t {
  overview,
  map,
  connections,
  apps,
  rules,
  devices,
  inbound,
  dataBudget,
  sceneProfiles,
  processGuard,
  dns,
  network,
  inspector,
  settings,
};

enum class UIMode : std::uint8_t { simple, geek };
enum class UIStyle : std::uint8_t { classic, glow };

// Every section in case order.
std::span<const AppSection> allSections();
std::span<const UIMode> allModes();
std::span<const UIStyle> allStyles();

std::string_view rawValue(AppSection section);
std::string_view rawValue(UIMode mode);
std::string_view rawValue(UIStyle style);
// Exactly the raw values, case-sensitive; anything else is none.
std::optional<AppSection> appSectionFromRaw(std::string_view raw);
std::optional<UIMode> uiModeFromRaw(std::string_view raw);
std::optional<UIStyle> uiStyleFromRaw(std::string_view raw);

// The sidebar row's and the menu command's text.
std::string_view title(AppSection section);
// A symbol name of the icon table.
std::string_view symbol(AppSection section);
// The one character of the section's shortcut; the modifiers are chosen where it is declared.
char keyEquivalent(AppSection section);
// The module whose being enabled lists the section in geek mode; none for the sections that do
// not depend on a module.
std::optional<std::string_view> requiredModule(AppSection section);

// The sections listed for `mode` and the enabled module identifiers, in case order. The Inspector
// also needs `includeInspector`.
std::vector<AppSection> visibleSections(UIMode mode, const std::set<std::string>& enabled, bool includeInspector);

}  // namespace corvane
