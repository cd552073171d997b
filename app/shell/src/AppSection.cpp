#include "corvane/app/shell/AppSection.hpp"

#include <algorithm>
#include <array>

namespace corvane {
namespace {

enum class Shown : std::uint8_t { always, geek, geekWithModule };

struct SectionRow {
  AppSection section;
  std::string_view raw;
  std::string_view title;
  std::string_view symbol;
  char key;
  Shown shown;
  std::string_view module;
};

constexpr std::array<SectionRow, 14> sectionTable{{
    {AppSection::overview, "overview", "Overview", "shield.lefthalf.filled", '1', Shown::always, {}},
    {AppSection::map, "map", "Map", "globe.europe.africa", '2', Shown::geek, {}},
    {AppSection::connections,
     "connections",
     "Connections",
     "point.3.connected.trianglepath.dotted",
     '3',
     Shown::always,
     {}},
    {AppSection::apps, "apps", "Apps", "square.grid.2x2", '4', Shown::always, {}},
    {AppSection::rules, "rules", "Rules", "list.bullet.rectangle", '5', Shown::always, {}},
    {AppSection::devices, "devices", "Camera & Mic", "camera", '6', Shown::always, {}},
    {AppSection::inbound, "inbound", "Inbound", "arrow.down.left.circle", '7', Shown::geekWithModule,
     "inboundFirewall"},
    {AppSection::dataBudget, "dataBudget", "Data Budget", "gauge.with.dots.needle.33percent", '8',
     Shown::geekWithModule, "dataBudget"},
    {AppSection::sceneProfiles, "sceneProfiles", "Profiles", "square.stack.3d.up", '9', Shown::geekWithModule,
     "sceneProfiles"},
    {AppSection::processGuard, "processGuard", "Processes", "cpu", 'g', Shown::geekWithModule, "processGuard"},
    {AppSection::dns, "dns", "DNS", "server.rack", 'k', Shown::geekWithModule, "dnsControl"},
    {AppSection::network, "network", "Network", "network", 'l', Shown::geek, {}},
    {AppSection::inspector, "inspector", "Inspector", "doc.text.magnifyingglass", 'i', Shown::geekWithModule,
     "inspector"},
    {AppSection::settings, "settings", "Settings", "gearshape", '0', Shown::always, {}},
}};

constexpr std::array<AppSection, 14> sectionOrder = [] {
  std::array<AppSection, 14> order{};
  for (std::size_t i = 0; i < sectionTable.size(); ++i) order[i] = sectionTable[i].section;
  return order;
}();
constexpr std::array<UIMode, 2> modeOrder{UIMode::simple, UIMode::geek};
constexpr std::array<UIStyle, 2> styleOrder{UIStyle::classic, UIStyle::glow};

const SectionRow& row(AppSection section) { return sectionTable[static_cast<std::size_t>(section)]; }

}  // namespace

std::span<const AppSection> allSections() { return sectionOrder; }
std::span<const UIMode> allModes() { return modeOrder; }
std::span<const UIStyle> allStyles() { return styleOrder; }

std::string_view rawValue(AppSection section) { return row(section).raw; }
std::string_view rawValue(UIMode mode) { return mode == UIMode::simple ? "simple" : "geek"; }
std::string_view rawValue(UIStyle style) { return style == UIStyle::classic ? "classic" : "glow"; }

std::optional<AppSection> appSectionFromRaw(std::string_view raw) {
  for (const SectionRow& entry : sectionTable) {
    if (entry.raw == raw) return entry.section;
  }
  return std::nullopt;
}

std::optional<UIMode> uiModeFromRaw(std::string_view raw) {
  for (UIMode mode : modeOrder) {
    if (rawValue(mode) == raw) return mode;
  }
  return std::nullopt;
}

std::optional<UIStyle> uiStyleFromRaw(std::string_view raw) {
  for (UIStyle style : styleOrder) {
    if (rawValue(style) == raw) return style;
  }
  return std::nullopt;
}

std::string_view title(AppSection section) { return row(section).title; }
std::string_view symbol(AppSection section) { return row(section).symbol; }
char keyEquivalent(AppSection section) { return row(section).key; }

std::optional<std::string_view> requiredModule(AppSection section) {
  const SectionRow& entry = row(section);
  if (entry.module.empty()) return std::nullopt;
  return entry.module;
}

std::vector<AppSection> visibleSections(UIMode mode, const std::set<std::string>& enabled, bool includeInspector) {
  std::vector<AppSection> visible;
  for (const SectionRow& entry : sectionTable) {
    bool shown = false;
    switch (entry.shown) {
      case Shown::always: shown = true; break;
      case Shown::geek: shown = mode == UIMode::geek; break;
      case Shown::geekWithModule:
        shown = mode == UIMode::geek && enabled.contains(std::string(entry.module)) &&
                (entry.section != AppSection::inspector || includeInspector);
        break;
    }
    if (shown) visible.push_back(entry.section);
  }
  return visible;
}

}  // namespace corvane
