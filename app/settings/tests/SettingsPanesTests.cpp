// The panes' rows as plain values: the rail's panes by raw value, every pane's rows with their
// disabled and locked states, the sentences computed from the settings, and the terminal
// monitor's panel and picture.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "DesktopWords.hpp"
#include "corvane/app/settings/AboutSettingsRows.hpp"
#include "corvane/app/settings/DecisionsSettingsRows.hpp"
#include "corvane/app/settings/DeviceSettingsRows.hpp"
#include "corvane/app/settings/EncryptedDNSSettingsRows.hpp"
#include "corvane/app/settings/GeneralSettingsRows.hpp"
#include "corvane/app/settings/ModesSettingsRows.hpp"
#include "corvane/app/settings/SettingsPane.hpp"
#include "corvane/app/settings/TerminalMonitorPanel.hpp"
#include "corvane/app/settings/TrafficSettingsRows.hpp"

namespace corvane {
namespace {

const SettingsRowSpec& row(const std::vector<SettingsGroupSpec>& groups, std::string_view label) {
  const SettingsRowSpec* found = findRow(groups, label);
  if (!found) throw std::runtime_error("no row " + std::string(label));
  return *found;
}

TEST(SettingsPaneTable, RawValuesRoundTripInTheRailsOrderAndNothingElseNamesAPane) {
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"general", "General"},        {"decisions", "Decisions"},     {"modes", "Travel and Lock"},
      {"devices", "Camera and Mic"}, {"traffic", "Traffic and Log"}, {"modules", "Modules"},
      {"dns", "Encrypted DNS"},      {"updates", "Updates"},         {"about", "About"}};
  ASSERT_EQ(allSettingsPanes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(rawValue(allSettingsPanes[i]), expected[i].first);
    EXPECT_EQ(title(allSettingsPanes[i]), expected[i].second);
    EXPECT_EQ(settingsPaneFromRaw(expected[i].first), allSettingsPanes[i]);
  }
  for (const char* other : {"General", "ABOUT", "", " about", "settings", "modes "}) {
    EXPECT_EQ(settingsPaneFromRaw(other), std::nullopt) << other;
  }
}

TEST(SettingsDurations, SecondsAndMinutesRoundHalfAwayFromZero) {
  const std::vector<std::pair<double, std::string>> cases = {
      {1, "1 second"},  {10, "10 seconds"}, {45, "45 seconds"}, {59.4, "59 seconds"}, {59.6, "1 minute"},
      {60, "1 minute"}, {89, "1 minute"},   {90, "2 minutes"},  {300, "5 minutes"},   {1800, "30 minutes"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(durationText(seconds), text) << seconds;
}

GeneralInputs protectedInputs() {
  GeneralInputs in;
  in.status = ProtectionState::protected_;
  in.statusLabel = "Protected";
  in.switchOn = true;
  in.filterErrorText = "No error";
  in.hasClient = true;
  in.isFilterOn = true;
  return in;
}

TEST(GeneralPane, StatusRowAndProtectionSwitchFollowEveryProtectionState) {
  struct Case {
    ProtectionState state;
    std::string symbol;
    Tone tone;
    bool enabled;         // not managed
    bool enabledManaged;  // the organisation holds the filter's configuration
  };
  const std::vector<Case> cases = {
      {ProtectionState::notInstalled, "shield.slash", Tone::Secondary, false, false},
      {ProtectionState::off, "shield.slash", Tone::Secondary, true, false},
      {ProtectionState::needsApproval, "shield.lefthalf.filled.badge.checkmark", Tone::Amber, false, false},
      {ProtectionState::restartRequired, "shield.lefthalf.filled", Tone::Amber, false, false},
      {ProtectionState::connecting, "shield.lefthalf.filled", Tone::Secondary, true, false},
      {ProtectionState::protected_, "shield.lefthalf.filled", Tone::Accent, true, false},
      {ProtectionState::travel, "airplane", Tone::Amber, true, false},
      {ProtectionState::locked, "lock.shield.fill", Tone::Red, true, false},
      {ProtectionState::problem, "exclamationmark.shield.fill", Tone::Red, false, false},
  };
  for (const Case& c : cases) {
    GeneralInputs in = protectedInputs();
    in.status = c.state;
    const auto groups = generalGroups(in);
    EXPECT_EQ(row(groups, "Status").symbol, c.symbol);
    EXPECT_EQ(row(groups, "Status").symbolTone, c.tone);
    EXPECT_EQ(row(groups, "Status").valueTone, c.tone);
    EXPECT_EQ(row(groups, "Protection").enabled, c.enabled) << static_cast<int>(c.state);
    in.managedFilter = true;
    EXPECT_EQ(row(generalGroups(in), "Protection").enabled, c.enabledManaged) << static_cast<int>(c.state);
    in.isDemo = true;  // demo mode never counts as managed
    EXPECT_EQ(row(generalGroups(in), "Protection").enabled, c.enabled) << static_cast<int>(c.state);
  }
}

TEST(GeneralPane, EachForcedValueLocksOnlyItsRowsAndTheSettingsLockAllButStyle) {
  struct Case {
    const char* what;
    void (*force)(GeneralInputs&);
    std::vector<std::string> locked;
  };
  const std::vector<Case> cases = {
      {"nothing", [](GeneralInputs&) {}, {}},
      {"settings lock",
       [](GeneralInputs& in) { in.lockSettings = true; },
       {"Protection", "Start Corvane when you log in", "Network", "Mode"}},
      {"filter always on", [](GeneralInputs& in) { in.filterAlwaysOn = true; }, {"Protection"}},
      {"fail mode", [](GeneralInputs& in) { in.crashResponseForced = true; }, {"Network"}},
      {"interface mode", [](GeneralInputs& in) { in.modeForced = true; }, {"Mode"}},
  };
  const std::vector<std::string> lockable = {"Protection", "Start Corvane when you log in", "Network", "Mode", "Style"};
  for (const Case& c : cases) {
    GeneralInputs in = protectedInputs();
    c.force(in);
    const auto groups = generalGroups(in);
    for (const std::string& label : lockable) {
      const bool expected = std::find(c.locked.begin(), c.locked.end(), label) != c.locked.end();
      EXPECT_EQ(row(groups, label).locked, expected) << c.what << ": " << label;
    }
  }
}

TEST(GeneralPane, DemoModeDisablesThePickerReportAndUninstallAndWritesTheDemoDetailLine) {
  GeneralInputs in = protectedInputs();
  in.isDemo = true;
  in.geek = true;
  in.switchOn = false;
  in.isFilterOn = false;
  auto groups = generalGroups(in);
  EXPECT_FALSE(row(groups, "Network").enabled);
  EXPECT_FALSE(row(groups, "Problem report").buttons.at(0).enabled);
  EXPECT_FALSE(row(groups, "Uninstall Corvane").buttons.at(0).enabled);
  EXPECT_EQ(row(groups, "Status").help, "Filter disabled (demo). Filter not connected.");
  EXPECT_EQ(row(groups, "Filter service").buttons.at(0).title, "Open Setup Guide");
  EXPECT_EQ(findGroup(groups, "Startup")->footer, "") << "no footer in demo mode without a login-item error";

  in.isDemo = false;
  in.refusedByFilter = true;
  in.filterErrorText = "The filter is not running";
  EXPECT_EQ(row(generalGroups(in), "Status").help, "The filter is not running. Filter does not recognise this app.");
  in.geek = false;
  EXPECT_EQ(row(generalGroups(in), "Status").help, "") << "simple mode shows no detail line";
}

TEST(GeneralPane, AManagedFilterShowsTheOrganisationsRowAndKeepsUninstallDisabled) {
  GeneralInputs in = protectedInputs();
  in.managedFilter = true;
  const auto groups = generalGroups(in);
  EXPECT_EQ(row(groups, "Filter service").value, "Managed by your organization");
  EXPECT_TRUE(row(groups, "Filter service").buttons.empty());
  EXPECT_FALSE(row(groups, "Protection").enabled);
  EXPECT_FALSE(row(groups, "Uninstall Corvane").buttons.at(0).enabled);
}

TEST(GeneralPane, FootersSayWhatHoldsInTheirOrder) {
  const std::string lastResort =
      "If the filter process itself stops or crashes, new connections wait until it runs again. Last resort: turn "
      "protection off with sudo /usr/libexec/corvane/corvane-filter-switch off.";
  EXPECT_EQ(failModeFooter(std::nullopt), lastResort);
  CrashWatchStatus status;
  status.blocking = false;
  EXPECT_EQ(failModeFooter(status), lastResort) << "blocking false is not blocking";
  status.safeMode = true;
  status.blocking = true;
  EXPECT_EQ(failModeFooter(status),
            "Corvane stopped several times in a short while. Nothing was let through because of it. Everything "
            "without an allow rule is blocked until Corvane is back. " +
                lastResort);

  GeneralInputs in = protectedInputs();
  in.installedPlace = false;
  EXPECT_EQ(startupFooter(in), "Install Corvane from its package to start it at login.");
  in.loginError = "The autostart folder is read-only.";
  EXPECT_EQ(startupFooter(in), "The login item could not be changed: The autostart folder is read-only.");
  in.isDemo = true;
  EXPECT_EQ(startupFooter(in), "The login item could not be changed: The autostart folder is read-only.");
}

TEST(GeneralPane, LoginSwitchApprovalRowPickersAndUninstallFollowTheirState) {
  GeneralInputs in = protectedInputs();
  in.registration = LoginRegistration::requiresApproval;
  in.crashResponse = CrashResponse::block;
  in.geekStored = true;
  in.uninstalling = true;
  in.uninstallError = "The filter service could not be removed.";
  const auto groups = generalGroups(in);
  EXPECT_TRUE(row(groups, "Start Corvane when you log in").on);
  EXPECT_NE(findRow(groups, "The desktop is waiting for your approval of the login item."), nullptr);
  EXPECT_EQ(row(groups, "Network").options,
            (std::vector<std::string>{"Keep the network working", "Block everything until Corvane is back"}));
  EXPECT_EQ(row(groups, "Network").chosen, 1);
  EXPECT_EQ(row(groups, "Mode").chosen, 1);
  EXPECT_EQ(row(groups, "Mode").help, "Everything: live table, full rule editor, precedence, lock.");
  EXPECT_EQ(row(groups, "Uninstall Corvane").buttons.at(0).title, "Uninstalling...");
  EXPECT_FALSE(row(groups, "Uninstall Corvane").buttons.at(0).enabled);
  EXPECT_EQ(findGroup(groups, "Uninstall")->footer, "The filter service could not be removed.");

  in.registration = LoginRegistration::notFound;
  EXPECT_FALSE(row(generalGroups(in), "Start Corvane when you log in").on);
  EXPECT_EQ(findRow(generalGroups(in), "The desktop is waiting for your approval of the login item."), nullptr);
}

TEST(DecisionsPane, TheOutcomeSentenceFollowsTheRestrictionsThenTheVerdict) {
  struct Case {
    bool lock, travel;
    Verdict verdict;
    double timeout, reAsk;
    std::string sentence;
  };
  const std::string ask = "Corvane pauses the first connection of an unknown app and asks you. No answer in ";
  const std::vector<Case> cases = {
      {true, true, Verdict::allow, 30, 300, "Network Lock is on: every connection is blocked, rules included."},
      {false, true, Verdict::allow, 30, 300, "Travel Mode forces Deny for everything without an allow rule."},
      {false, false, Verdict::allow, 30, 300,
       "Unknown connections go through and are logged. You can still block apps afterwards."},
      {false, false, Verdict::deny, 30, 300,
       "Unknown connections are blocked silently. Only rules let traffic through."},
      {false, false, Verdict::ask, 30, 300, ask + "30 seconds blocks it for 5 minutes, then it asks again."},
      {false, false, Verdict::ask, 45, 90, ask + "45 seconds blocks it for 2 minutes, then it asks again."},
  };
  for (const Case& c : cases) {
    FilterSettings settings;
    settings.networkLock = c.lock;
    settings.travelMode = c.travel;
    settings.defaultVerdict = c.verdict;
    settings.promptTimeout = c.timeout;
    settings.reAskInterval = c.reAsk;
    EXPECT_EQ(outcomeSentence(settings), c.sentence);
  }
}

TEST(DecisionsPane, RestrictionsDisableTheVerdictAndSystemServicesButNotTheRest) {
  DecisionsInputs in;
  in.geek = true;
  in.restricted = true;
  const DecisionsLayout layout = decisionsLayout(in);
  EXPECT_FALSE(layout.verdictEnabled);
  EXPECT_TRUE(layout.outcomeAmber);
  EXPECT_FALSE(row(layout.groups, "Let system services connect").enabled);
  for (const char* free : {"Answer prompts from corvanectl", "Control Inspector from corvanectl", "Prompt timeout",
                           "Block, then ask again after", "Exact host beats domain suffix"}) {
    EXPECT_TRUE(row(layout.groups, free).enabled) << free;
    EXPECT_FALSE(row(layout.groups, free).locked) << free;
  }
  in.restricted = false;
  EXPECT_TRUE(decisionsLayout(in).verdictEnabled);
  EXPECT_FALSE(decisionsLayout(in).outcomeAmber);
}

TEST(DecisionsPane, AForcedVerdictLocksOnlyTheVerdictAndTheSettingsLockAlsoTheTiming) {
  DecisionsInputs in;
  in.geek = true;
  in.verdictForced = true;
  DecisionsLayout layout = decisionsLayout(in);
  EXPECT_TRUE(layout.verdictLocked);
  EXPECT_FALSE(row(layout.groups, "Prompt timeout").locked);
  EXPECT_FALSE(row(layout.groups, "Exact host beats domain suffix").locked);
  in.verdictForced = false;
  in.lockSettings = true;
  layout = decisionsLayout(in);
  EXPECT_TRUE(layout.verdictLocked);
  for (const char* label : {"Prompt timeout", "Block, then ask again after", "Exact host beats domain suffix"})
    EXPECT_TRUE(row(layout.groups, label).locked) << label;
  EXPECT_FALSE(row(layout.groups, "Let system services connect").locked);
}

TEST(DecisionsPane, GeekModeShowsTilesAndTimingSimpleModeTheAskSwitchOnly) {
  DecisionsInputs in;
  in.settings.defaultVerdict = Verdict::deny;
  in.settings.promptTimeout = 45;
  in.geek = true;
  DecisionsLayout geek = decisionsLayout(in);
  ASSERT_EQ(geek.tiles.size(), 3u);
  EXPECT_EQ(geek.tiles[0].name, "Allow");
  EXPECT_EQ(geek.tiles[1].name, "Ask");
  EXPECT_EQ(geek.tiles[2].name, "Deny");
  EXPECT_TRUE(geek.tiles[2].selected);
  EXPECT_EQ(geek.tiles[2].bar, Tone::Red);
  EXPECT_EQ(geek.tiles[0].bar, std::nullopt);
  EXPECT_EQ(row(geek.groups, "Prompt timeout").options,
            (std::vector<std::string>{"10 seconds", "20 seconds", "30 seconds", "1 minute"}));
  EXPECT_EQ(row(geek.groups, "Prompt timeout").chosen, -1) << "45 seconds is none of the options";
  EXPECT_EQ(row(geek.groups, "Block, then ask again after").chosen, 1);

  in.geek = false;
  const DecisionsLayout simple = decisionsLayout(in);
  EXPECT_TRUE(simple.tiles.empty());
  EXPECT_FALSE(row(simple.verdictSwitch, "Ask me about new apps").on) << "deny shows the switch off";
  EXPECT_EQ(findRow(simple.groups, "Prompt timeout"), nullptr);
  EXPECT_EQ(findRow(simple.groups, "Answer prompts from corvanectl"), nullptr);
  EXPECT_NE(findRow(simple.groups, "Let system services connect"), nullptr);
}

TEST(ModesPane, TheActiveColumnAndTheDefaultWordFollowTheSettings) {
  struct Case {
    bool lock, travel, updateLock;
    ModesColumn column;
  };
  for (const Case& c : std::vector<Case>{{false, false, false, ModesColumn::normal},
                                         {false, true, false, ModesColumn::travel},
                                         {true, false, false, ModesColumn::lock},
                                         {true, true, false, ModesColumn::lock},
                                         {false, false, true, ModesColumn::normal}}) {
    FilterSettings settings;
    settings.networkLock = c.lock;
    settings.travelMode = c.travel;
    if (c.updateLock) settings.updateLockUntil = Date{4'000'000'000};
    EXPECT_EQ(modesTable(settings).active, c.column);
  }
  struct Word {
    Verdict verdict;
    std::string word;
    Tone tone;
    std::string prompts;
  };
  for (const Word& w : std::vector<Word>{{Verdict::allow, "Pass", Tone::Accent, "None"},
                                         {Verdict::deny, "Blocked", Tone::Red, "None"},
                                         {Verdict::ask, "Asked", Tone::Amber, "Shown"}}) {
    FilterSettings settings;
    settings.defaultVerdict = w.verdict;
    const ModesTable table = modesTable(settings);
    ASSERT_EQ(table.rows.size(), 4u);
    EXPECT_EQ(table.rows[1].cells[0].value, w.word);
    EXPECT_EQ(table.rows[1].cells[0].tone, w.tone);
    EXPECT_EQ(table.rows[1].cells[0].note, "your default");
    EXPECT_EQ(table.rows[3].cells[0].value, w.prompts);
  }
}

TEST(TrafficPane, TheMeterCountAndClearButtonFollowTheLog) {
  struct Case {
    std::size_t count, capacity;
    double fill;
    std::string text;
    bool clearable;
  };
  for (const Case& c : std::vector<Case>{{0, 500, 0, "0 of 500", false},
                                         {312, 500, 0.624, "312 of 500", true},
                                         {500, 500, 1, "500 of 500", true},
                                         {600, 500, 1, "600 of 500", true},
                                         {3, 0, 1, "3 of 0", true}}) {
    const auto groups =
        trafficGroups({.measureTraffic = true, .lockSettings = false, .count = c.count, .capacity = c.capacity});
    EXPECT_DOUBLE_EQ(row(groups, "Connections in memory").fill, c.fill) << c.text;
    EXPECT_EQ(row(groups, "Connections in memory").value, c.text);
    EXPECT_EQ(row(groups, "Clear the connection log").buttons.at(0).enabled, c.clearable) << c.text;
  }
  EXPECT_TRUE(row(trafficGroups({.lockSettings = true}), "Measure traffic volume").locked);
  EXPECT_FALSE(row(trafficGroups({}), "Measure traffic volume").locked);
}

TEST(ModulesPane, TheCounterCountsEnabledCatalogueModulesOnly) {
  EXPECT_EQ(modulesCounterText({}), "0 of 12 on");
  EXPECT_EQ(modulesCounterText({"terminalMonitor", "dataBudget", "notAModule"}), "2 of 12 on");
}

TEST(DevicesPane, WithoutMonitoringOnThisSystemEveryRowSaysSo) {
  const auto groups = deviceGroups({.state = std::nullopt, .lockSettings = true, .geek = true});
  for (const char* label : {"Monitor camera and microphone", "Notify me when the camera starts",
                            "Notify me when the microphone starts", "Camera attribution", "History"}) {
    EXPECT_EQ(row(groups, label).value, notAvailableYet) << label;
    EXPECT_EQ(row(groups, label).control, SettingsControl::text) << label;
    EXPECT_FALSE(row(groups, label).locked) << label << ": nothing to lock";
  }
}

TEST(DevicesPane, NotifySwitchesFollowMonitoringAndTheWarningFollowsTheDesktop) {
  DeviceSettingsState state;
  state.monitoring = false;
  state.notifyCamera = true;
  auto groups = deviceGroups({.state = state, .lockSettings = true, .geek = false});
  EXPECT_TRUE(row(groups, "Monitor camera and microphone").locked);
  EXPECT_FALSE(row(groups, "Notify me when the camera starts").enabled);
  EXPECT_TRUE(row(groups, "Notify me when the camera starts").on) << "greyed out, keeping its value";
  EXPECT_FALSE(row(groups, "Notify me when the camera starts").locked);
  EXPECT_EQ(findRow(groups, "Camera attribution"), nullptr);
  EXPECT_EQ(findRow(groups, "Notifications for Corvane are off in the desktop's settings."), nullptr);

  state.monitoring = true;
  state.running = true;
  state.notificationsBlocked = true;
  groups = deviceGroups({.state = state, .lockSettings = false, .geek = true});
  EXPECT_TRUE(row(groups, "Notify me when the microphone starts").enabled);
  EXPECT_EQ(row(groups, "Notifications for Corvane are off in the desktop's settings.").buttons.at(0).title,
            "Open Notification Settings");
  EXPECT_EQ(row(groups, "History").value, "0 of 200 events");
  EXPECT_FALSE(row(groups, "History").buttons.at(0).enabled);
  state.historyCount = 3;
  EXPECT_TRUE(row(deviceGroups({.state = state, .geek = true}), "History").buttons.at(0).enabled);

  struct Case {
    bool running, attribution;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{{false, true, "Monitor stopped"},
                                         {true, true, "Holders read from the kernel"},
                                         {true, false, "Unavailable, camera apps show as unknown"}}) {
    EXPECT_EQ(cameraAttributionText({.running = c.running, .attributionAvailable = c.attribution}), c.text);
  }
}

TEST(AboutPane, TheVersionTextFillsWhatIsMissing) {
  EXPECT_EQ(versionText("1.4.2", "120"), "1.4.2 (120)");
  EXPECT_EQ(versionText("1.4.2", std::nullopt), "1.4.2 (?)");
  EXPECT_EQ(versionText(std::nullopt, "120"), " (120)");
  const auto groups = aboutGroups("1.4.2", "120");
  EXPECT_EQ(row(groups, "Corvane").value, "1.4.2 (120)");
  EXPECT_EQ(row(groups, "Map data").buttons.at(0).title, "Digital Chart of the World");
  EXPECT_EQ(row(groups, "Map data").buttons.at(0).action, "open:https://www.soest.hawaii.edu/pwessel/dcw/");
  const auto& geoData = row(groups, "Geo Location data");
  EXPECT_EQ(geoData.buttons.at(0).action, "open:http://maxmind.com/");
  EXPECT_EQ(geoData.buttons.at(0).title, "GeoLite data by MaxMind");
  // The acknowledgement the data's licence asks for, word for word.
  EXPECT_NE(geoData.help.find("This product includes GeoLite data created by MaxMind, available from "
                              "http://maxmind.com/"),
            std::string::npos);
}

TEST(TerminalMonitor, ThePanelFollowsTheModuleAndTheLink) {
  struct Case {
    bool enabled;
    CLIInstall::Status status;
    std::string title;
    bool linked, linkAgain;
  };
  const std::string relink = "Link it again; the system asks for an administrator password.";
  const std::vector<Case> cases = {
      {true, CLIInstall::Installed{}, "corvanectl is in /usr/local/bin", true, false},
      {true, CLIInstall::NotInstalled{}, "corvanectl is not linked", false, true},
      {true, CLIInstall::Foreign{}, "Another corvanectl is in /usr/local/bin", false, true},
      {true, CLIInstall::Stale{"/opt/old/corvanectl"}, "corvanectl points at another copy of Corvane", false, true},
      {false, CLIInstall::Installed{}, "corvanectl is not linked", false, false},
      {false, CLIInstall::Foreign{}, "corvanectl is not linked", false, false},
  };
  for (const Case& c : cases) {
    const TerminalPanelState state = terminalPanelState(c.status, c.enabled, std::nullopt);
    EXPECT_EQ(state.title, c.title);
    EXPECT_EQ(state.linked, c.linked) << c.title;
    EXPECT_EQ(state.offersLinkAgain, c.linkAgain) << c.title;
    EXPECT_EQ(state.title.find("/opt/old"), std::string::npos) << "the stale target is never shown";
    if (!c.enabled) {
      EXPECT_EQ(state.detail, "Turn the module on to link it.");
    } else if (!c.linked) {
      EXPECT_EQ(state.detail, relink);
    }
  }
  EXPECT_EQ(terminalPanelState(CLIInstall::Installed{}, true, "Cancelled.").error, "Cancelled.")
      << "an earlier error stays with a working link";
}

std::string joined(const TerminalLine& line) {
  std::string text;
  for (const TerminalSegment& segment : line) text += segment.text;
  return text;
}

TEST(TerminalMonitor, TheIllustrationsColumnsLineUp) {
  const auto& lines = terminalIllustration();
  ASSERT_EQ(lines.size(), 8u);
  const std::string header = joined(lines[1]);
  EXPECT_EQ(header.find("DOWN") + 4, 77u);
  EXPECT_EQ(header.find("UP", header.find("DOWN")) + 2, 86u);
  for (std::size_t i = 2; i < 6; ++i) {
    ASSERT_EQ(lines[i].size(), 3u);
    EXPECT_EQ(lines[i][0].text.size(), 61u) << i;
    EXPECT_EQ(lines[i][1].ink, i == 5 ? TerminalInk::red : TerminalInk::blue);
  }
  for (std::size_t i = 2; i < 5; ++i) {
    const std::string text = joined(lines[i]);
    EXPECT_EQ(text.size(), 87u) << "the up rate ends in column 87: " << text;
    EXPECT_EQ(text.substr(72, 5).back(), 's') << "the down rate ends in column 77: " << text;
    EXPECT_EQ(text[76], 's');
  }
  EXPECT_EQ(terminalRowPrefix(24388, "node", "registry.npmjs.org", 443).substr(0, 7), "24388  ");
  EXPECT_EQ(lines[6].size(), 1u);
  EXPECT_EQ(lines[6][0].ink, TerminalInk::amber);
  EXPECT_EQ(joined(lines[7]), " [a] allow   [d] deny   [j/k] move   [q] quit");
}

TEST(SettingsWords, NoTextOfThePanesNamesAnotherSystem) {
  std::vector<std::string> texts;
  const auto add = [&](const std::vector<SettingsGroupSpec>& groups) {
    for (const SettingsGroupSpec& group : groups) {
      texts.push_back(group.title);
      texts.push_back(group.footer);
      for (const SettingsRowSpec& r : group.rows) {
        for (const std::string* text : {&r.label, &r.help, &r.value, &r.pickerLabel}) texts.push_back(*text);
        for (const std::string& option : r.options) texts.push_back(option);
        for (const SettingsButton& button : r.buttons) texts.push_back(button.title);
      }
    }
  };
  for (const bool geek : {false, true}) {
    for (const bool demo : {false, true}) {
      GeneralInputs in = protectedInputs();
      in.geek = geek;
      in.isDemo = demo;
      in.registration = LoginRegistration::requiresApproval;
      in.installedPlace = false;
      add(generalGroups(in));
      in.managedFilter = true;
      add(generalGroups(in));
    }
    const DecisionsLayout layout = decisionsLayout({.geek = geek});
    add(layout.groups);
    add(layout.verdictSwitch);
    add(deviceGroups({.state = DeviceSettingsState{.notificationsBlocked = true}, .geek = geek}));
  }
  add(trafficGroups({}));
  for (const bool inUse : {true, false}) {
    add(encryptedDNSGroups({.resolvedInUse = inUse, .active = true, .installed = true, .notice = {{"x", true}}}));
  }
  add(aboutGroups("1", "2"));
  for (const ModeRowSpec& mode : modeRows()) texts.push_back(mode.help);
  texts.push_back(modesFooter);
  texts.push_back(failModeText);
  texts.push_back(uninstallConfirmMessage);
  texts.push_back(noUpdaterText);
  texts.push_back(terminalPreviewCaption);
  texts.push_back(terminalIllustrationLabel);
  for (const bool enabled : {false, true}) {
    const TerminalPanelState state = terminalPanelState(CLIInstall::Installed{}, enabled, std::nullopt);
    texts.push_back(state.title);
    texts.push_back(state.detail);
  }
  texts.push_back(terminalPanelState(CLIInstall::Foreign{}, true, std::nullopt).detail);
  for (const std::string& text : texts) {
    EXPECT_FALSE(std::regex_search(text, testing::otherSystemsWords())) << text;
  }
}

}  // namespace
}  // namespace corvane
