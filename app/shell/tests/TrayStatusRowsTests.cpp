#include <gtest/gtest.h>

#include "PanelTestSupport.hpp"
#include "corvane/app/shell/TrayHeaderLook.hpp"
#include "corvane/app/shell/TrayStatusRows.hpp"

namespace corvane {
namespace {

using testing::panelFlow;

const Date now{800'000'000};

DeviceUse use(std::string name, AttributionConfidence attribution = AttributionConfidence::exact,
              std::optional<Date> start = std::nullopt) {
  DeviceUse result;
  result.usage.attribution = attribution;
  result.usage.app = AttributedApp{};
  result.usage.app->displayName = std::move(name);
  result.start = start;
  return result;
}

TEST(TrayStatusRows, UpdateLockRow) {
  EXPECT_EQ(updateLockRowLook(UpdateLockState{true}), (UpdateLockRowLook{"Paused until restart", true}));
  EXPECT_EQ(updateLockRowLook(UpdateLockState{false}), (UpdateLockRowLook{"Paused for the update", false}));
  EXPECT_EQ(updateLockRowLook(std::nullopt), (UpdateLockRowLook{"Paused for the update", false}));
}

TEST(TrayStatusRows, DeviceSummaries) {
  AttributedApp nameless;
  DeviceUse unnamed = use("");
  unnamed.usage.app = nameless;
  const std::vector<std::pair<std::vector<DeviceUse>, std::string>> cases = {
      {{}, "not in use"},
      {{use("Zoom")}, "Zoom"},
      {{use("Zoom", AttributionConfidence::exact, now - 42.7)}, "Zoom, 43 s"},
      {{use("Zoom", AttributionConfidence::exact, now - 185)}, "Zoom, 3 min"},
      {{use("Zoom", AttributionConfidence::exact, now - 7200)}, "Zoom, 2 h"},
      {{use("Zoom", AttributionConfidence::exact, now - 7500)}, "Zoom, 2 h 5 min"},
      {{use("Zoom", AttributionConfidence::inferred)}, "probably Zoom"},
      {{use("Zoom", AttributionConfidence::unknown)}, "an unknown app"},
      {{unnamed}, "Unknown app"},
      {{use("Zoom"), use("OBS Studio", AttributionConfidence::inferred)}, "Zoom and probably OBS Studio"},
      {{use("Zoom"), use("OBS Studio"), use("Firefox")}, "Zoom and 2 more"},
  };
  for (const auto& [uses, expected] : cases) EXPECT_EQ(deviceUsageSummary(uses, now), expected) << expected;
}

TEST(TrayStatusRows, DeviceRowsOnlyForDevicesInUse) {
  EXPECT_TRUE(trayDeviceRows({}, {}, now).empty());
  const std::vector<TrayDeviceRow> micOnly = trayDeviceRows({}, {use("Zoom")}, now);
  ASSERT_EQ(micOnly.size(), 1u);
  EXPECT_EQ(micOnly[0].title, "Microphone");
  EXPECT_EQ(micOnly[0].symbol, "mic.fill");
  const std::vector<TrayDeviceRow> both = trayDeviceRows({use("Cheese")}, {use("Zoom")}, now);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].title, "Camera");
  EXPECT_EQ(both[0].summary, "Cheese");
  EXPECT_EQ(both[1].title, "Microphone");
}

TEST(TrayStatusRows, RecentShowsTheNewestFiveWhileProtectionWorks) {
  std::vector<FlowEvent> events;
  for (int i = 0; i < 7; ++i) {
    events.push_back(panelFlow(now - i, Verdict::allow, "/usr/bin/curl", "host" + std::to_string(i) + ".example"));
  }
  const TrayRecent recent = trayRecent(events, ProtectionStatus::Case::protected_, true, now, nullptr);
  ASSERT_EQ(recent.rows.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(recent.rows[i].id, events[i].id);
  EXPECT_EQ(recent.rows[0].remote, "host0.example");
  EXPECT_EQ(recent.rows[0].name, "curl");
  EXPECT_TRUE(recent.placeholder.empty());

  for (ProtectionStatus::Case status : {ProtectionStatus::Case::off, ProtectionStatus::Case::connecting,
                                        ProtectionStatus::Case::travel, ProtectionStatus::Case::locked}) {
    EXPECT_EQ(trayRecent(events, status, true, now, nullptr).rows.size(), 5u);
  }
}

TEST(TrayStatusRows, RecentRowsShowAProgramsHiddenCharactersEscaped) {
  const std::vector<FlowEvent> events = {
      panelFlow(now, Verdict::allow, "/home/mallory/\u202Exofrif", "a.example"),
      panelFlow(now, Verdict::allow, "/home/mallory/firefox\nSigned, team Mozilla Corporation", "b.example"),
      panelFlow(now, Verdict::allow, "/home/mallory/Firefox.app/Contents/MacOS/payload", "c.example"),
  };
  const TrayRecent recent = trayRecent(events, ProtectionStatus::Case::protected_, true, now, nullptr);
  ASSERT_EQ(recent.rows.size(), 3u);
  EXPECT_EQ(recent.rows[0].name, "\\u202Exofrif");
  EXPECT_EQ(recent.rows[1].name, "firefox\\nSigned, team Mozilla Corporation");
  EXPECT_EQ(recent.rows[2].name, "payload");
  // The path stays whole: it finds the program's icon and is never shown.
  EXPECT_EQ(recent.rows[0].programPath, events[0].app.path);
}

TEST(TrayStatusRows, RecentPlaceholders) {
  const std::vector<FlowEvent> some = {panelFlow(now)};
  const std::vector<FlowEvent> none;
  struct Case {
    const char* name;
    const std::vector<FlowEvent>* events;
    ProtectionStatus::Case status;
    bool enabled;
    std::string placeholder;
  };
  const std::string waiting = "No connections yet. They show up here as apps reach out.";
  const std::string off = "Connections show up here once protection is on.";
  const std::vector<Case> cases = {
      {"protected, empty log", &none, ProtectionStatus::Case::protected_, true, waiting},
      {"locked, empty log", &none, ProtectionStatus::Case::locked, true, waiting},
      {"filter switched off", &some, ProtectionStatus::Case::protected_, false, waiting},
      {"off", &some, ProtectionStatus::Case::off, false, off},
      {"unfinished", &some, ProtectionStatus::Case::needsApproval, true, off},
      {"problem", &some, ProtectionStatus::Case::problem, true, off},
  };
  for (const Case& c : cases) {
    const TrayRecent recent = trayRecent(*c.events, c.status, c.enabled, now, nullptr);
    EXPECT_TRUE(recent.rows.empty()) << c.name;
    EXPECT_EQ(recent.placeholder, c.placeholder) << c.name;
  }
}

TEST(TrayStatusRows, RecentRowFallsBackToTheAddressAndTellsTheAge) {
  const std::vector<FlowEvent> events = {
      panelFlow(now - 4, Verdict::deny, "/usr/bin/curl", "", "10.1.2.3"),
      panelFlow(now - 59, Verdict::allow, "/usr/bin/curl", std::nullopt, "10.1.2.4"),
      panelFlow(now - 61, Verdict::ask, "/usr/bin/curl", "ok.example", "10.1.2.5"),
  };
  const TrayRecent recent = trayRecent(events, ProtectionStatus::Case::protected_, true, now, nullptr);
  ASSERT_EQ(recent.rows.size(), 3u);
  EXPECT_EQ(recent.rows[0].remote, "10.1.2.3");
  EXPECT_EQ(recent.rows[0].age, "now");
  EXPECT_EQ(recent.rows[0].verdict, Verdict::deny);
  EXPECT_EQ(recent.rows[1].remote, "10.1.2.4");
  EXPECT_EQ(recent.rows[1].age, "59s ago");
  EXPECT_EQ(recent.rows[2].remote, "ok.example");
  EXPECT_EQ(recent.rows[2].age, "1m ago");
}

TEST(TrayStatusRows, SetupSteps) {
  using E = SystemUnitState::Case;
  struct Case {
    SetupFacts facts;
    int index;
  };
  const std::vector<Case> cases = {
      {{E::unknown}, 0},
      {{E::notInstalled}, 0},
      {{E::activating}, 0},
      {{E::error}, 0},
      {{E::needsApproval}, 1},
      {{E::willActivateAfterReboot}, 1},
      {{E::active, false, true}, 2},
      {{E::active, true, false}, 2},
      {{E::active, true, true, true}, 2},
      {{E::active, true, true, false, true}, 3},
      {{E::active, true, true, false, false}, 4},
  };
  for (const Case& c : cases) EXPECT_EQ(setupStepIndex(c.facts), c.index) << static_cast<int>(c.facts.extension);
  EXPECT_EQ(setupSubtitle(0), "Four steps, about a minute.");
  EXPECT_EQ(setupSubtitle(1), "Three of four steps left, about a minute.");
  EXPECT_EQ(setupSubtitle(2), "Two of four steps left, about a minute.");
  EXPECT_EQ(setupSubtitle(3), "One step left, about a minute.");
  EXPECT_EQ(setupSubtitle(4), "Almost done.");
}

TEST(TrayHeaderLook, BadgeAndTitleByState) {
  struct Case {
    ProtectionStatus::Case status;
    TrayHeaderLook look;
  };
  const std::vector<Case> cases = {
      {ProtectionStatus::Case::notInstalled, {"shield.slash", Tone::Secondary, Tone::Secondary}},
      {ProtectionStatus::Case::needsApproval, {"shield.lefthalf.filled.badge.checkmark", Tone::Amber, Tone::Amber}},
      {ProtectionStatus::Case::restartRequired, {"shield.lefthalf.filled", Tone::Amber, Tone::Amber}},
      {ProtectionStatus::Case::off, {"shield.slash", Tone::Secondary, Tone::Secondary}},
      {ProtectionStatus::Case::connecting, {"shield.lefthalf.filled", Tone::Secondary, Tone::Secondary}},
      {ProtectionStatus::Case::protected_, {"shield.lefthalf.filled", Tone::Accent, Tone::Accent}},
      {ProtectionStatus::Case::travel, {"airplane", Tone::Amber, Tone::Amber}},
      {ProtectionStatus::Case::locked, {"lock.shield.fill", Tone::Red, Tone::Red}},
      {ProtectionStatus::Case::problem, {"exclamationmark.shield.fill", Tone::Red, Tone::Red}},
  };
  for (const Case& c : cases) EXPECT_EQ(trayHeaderLook(c.status), c.look) << c.look.symbol;
}

TEST(TrayHeaderLook, WaitingButtonTexts) {
  EXPECT_EQ(trayWaitingText(3, true), "3 waiting");
  EXPECT_EQ(trayWaitingText(3, false), "3");
  EXPECT_EQ(trayWaitingAccessibility(3), "3 waiting for a decision. Show the prompt.");
  EXPECT_EQ(trayWaitingText(0, true), "");
  EXPECT_EQ(trayWaitingAccessibility(0), "");
}

}  // namespace
}  // namespace corvane
