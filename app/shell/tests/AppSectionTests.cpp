// The sections' table (raw values, titles, symbols, keys), raw-value reading, and which sections
// each mode and set of enabled modules lists.

#include "corvane/app/shell/AppSection.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

using S = AppSection;

TEST(AppSection, EveryCaseHasItsRawValueTitleSymbolAndKey) {
  struct Row {
    S section;
    const char* raw;
    const char* title;
    const char* symbol;
    char key;
  };
  const Row rows[] = {
      {S::overview, "overview", "Overview", "shield.lefthalf.filled", '1'},
      {S::map, "map", "Map", "globe.europe.africa", '2'},
      {S::connections, "connections", "Connections", "point.3.connected.trianglepath.dotted", '3'},
      {S::apps, "apps", "Apps", "square.grid.2x2", '4'},
      {S::rules, "rules", "Rules", "list.bullet.rectangle", '5'},
      {S::devices, "devices", "Camera & Mic", "camera", '6'},
      {S::inbound, "inbound", "Inbound", "arrow.down.left.circle", '7'},
      {S::dataBudget, "dataBudget", "Data Budget", "gauge.with.dots.needle.33percent", '8'},
      {S::sceneProfiles, "sceneProfiles", "Profiles", "square.stack.3d.up", '9'},
      {S::processGuard, "processGuard", "Processes", "cpu", 'g'},
      {S::dns, "dns", "DNS", "server.rack", 'k'},
      {S::network, "network", "Network", "network", 'l'},
      {S::inspector, "inspector", "Inspector", "doc.text.magnifyingglass", 'i'},
      {S::settings, "settings", "Settings", "gearshape", '0'},
  };
  ASSERT_EQ(allSections().size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.raw);
    EXPECT_EQ(allSections()[i], row.section) << "case order";
    EXPECT_EQ(rawValue(row.section), row.raw);
    EXPECT_EQ(title(row.section), row.title);
    EXPECT_EQ(symbol(row.section), row.symbol);
    EXPECT_EQ(keyEquivalent(row.section), row.key);
    EXPECT_EQ(appSectionFromRaw(row.raw), row.section);
  }
}

TEST(AppSection, OnlyExactRawValuesAreRead) {
  for (const char* raw : {"Overview", "OVERVIEW", " overview", "overview ", "", "databudget", "Camera & Mic"}) {
    EXPECT_FALSE(appSectionFromRaw(raw)) << raw;
  }
  EXPECT_EQ(uiModeFromRaw("geek"), UIMode::geek);
  EXPECT_EQ(uiModeFromRaw("simple"), UIMode::simple);
  EXPECT_FALSE(uiModeFromRaw("Geek"));
  EXPECT_EQ(uiStyleFromRaw("glow"), UIStyle::glow);
  EXPECT_EQ(uiStyleFromRaw("classic"), UIStyle::classic);
  EXPECT_FALSE(uiStyleFromRaw("dark"));
  ASSERT_EQ(allModes().size(), 2u);
  EXPECT_EQ(allModes()[0], UIMode::simple);
  ASSERT_EQ(allStyles().size(), 2u);
  EXPECT_EQ(allStyles()[0], UIStyle::classic);
}

TEST(AppSection, VisibleSectionsFollowTheModeTheEnabledModulesAndTheInspectorFlag) {
  const std::set<std::string> every{"trackerBlocker", "inboundFirewall", "vpnKillSwitch",   "wifiGuard",
                                    "dataBudget",     "sceneProfiles",   "terminalMonitor", "processGuard",
                                    "dnsControl",     "throttle",        "geoLocation",     "inspector"};
  struct Case {
    const char* what;
    UIMode mode;
    std::set<std::string> enabled;
    bool includeInspector;
    std::vector<S> expected;
  };
  const Case cases[] = {
      {"simple, every module",
       UIMode::simple,
       every,
       true,
       {S::overview, S::connections, S::apps, S::rules, S::devices, S::settings}},
      {"geek, no module",
       UIMode::geek,
       {},
       true,
       {S::overview, S::map, S::connections, S::apps, S::rules, S::devices, S::network, S::settings}},
      {"geek, every module",
       UIMode::geek,
       every,
       true,
       {S::overview, S::map, S::connections, S::apps, S::rules, S::devices, S::inbound, S::dataBudget, S::sceneProfiles,
        S::processGuard, S::dns, S::network, S::inspector, S::settings}},
      {"geek, every module, Inspector not included",
       UIMode::geek,
       every,
       false,
       {S::overview, S::map, S::connections, S::apps, S::rules, S::devices, S::inbound, S::dataBudget, S::sceneProfiles,
        S::processGuard, S::dns, S::network, S::settings}},
      {"geek, only modules without a section",
       UIMode::geek,
       {"trackerBlocker", "throttle", "geoLocation"},
       true,
       {S::overview, S::map, S::connections, S::apps, S::rules, S::devices, S::network, S::settings}},
      {"geek, DNS only",
       UIMode::geek,
       {"dnsControl"},
       true,
       {S::overview, S::map, S::connections, S::apps, S::rules, S::devices, S::dns, S::network, S::settings}},
      {"geek, a section's own name is not its module",
       UIMode::geek,
       {"dns", "inbound"},
       true,
       {S::overview, S::map, S::connections, S::apps, S::rules, S::devices, S::network, S::settings}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(visibleSections(c.mode, c.enabled, c.includeInspector), c.expected);
  }
}

}  // namespace
}  // namespace corvane
