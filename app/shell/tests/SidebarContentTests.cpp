// The sidebar's rows in their groups for each mode and set of modules, each row's live indicator
// and icon colour, and the status button's texts, symbols and colours for every status.

#include "corvane/app/shell/SidebarContent.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using S = AppSection;
using G = SidebarGroup;
using Kind = SidebarAccessory::Kind;
using C = ProtectionStatus::Case;

constexpr Date now{800000000};

std::vector<std::pair<std::string, G>> listing(const SidebarInputs& inputs) {
  std::vector<std::pair<std::string, G>> rows;
  for (const SidebarRow& row : sidebarRows(inputs)) rows.emplace_back(row.title, row.group);
  return rows;
}

const SidebarRow& rowOf(const std::vector<SidebarRow>& rows, S section) {
  for (const SidebarRow& row : rows) {
    if (row.section == section) return row;
  }
  throw std::runtime_error("row not listed");
}

SidebarInputs inputs(UIMode mode = UIMode::geek) {
  SidebarInputs in;
  in.mode = mode;
  in.now = now;
  in.status = C::protected_;
  return in;
}

TEST(SidebarRows, GroupsForEachModeAndSetOfModules) {
  using L = std::vector<std::pair<std::string, G>>;
  EXPECT_EQ(listing(inputs(UIMode::simple)), (L{{"Overview", G::first},
                                                {"Connections", G::first},
                                                {"Apps", G::first},
                                                {"Rules", G::first},
                                                {"Camera & Mic", G::first},
                                                {"Settings", G::last}}));
  EXPECT_EQ(listing(inputs()), (L{{"Overview", G::first},
                                  {"Map", G::first},
                                  {"Connections", G::first},
                                  {"Apps", G::first},
                                  {"Rules", G::first},
                                  {"Camera & Mic", G::first},
                                  {"Network", G::first},
                                  {"Settings", G::last}}));
  SidebarInputs every = inputs();
  every.enabledModules = {"trackerBlocker", "inboundFirewall", "vpnKillSwitch",   "wifiGuard",
                          "dataBudget",     "sceneProfiles",   "terminalMonitor", "processGuard",
                          "dnsControl",     "throttle",        "geoLocation",     "inspector"};
  EXPECT_EQ(listing(every), (L{{"Overview", G::first},
                               {"Map", G::first},
                               {"Connections", G::first},
                               {"Apps", G::first},
                               {"Rules", G::first},
                               {"Camera & Mic", G::first},
                               {"Network", G::first},
                               {"Inbound", G::modules},
                               {"Data Budget", G::modules},
                               {"Profiles", G::modules},
                               {"Processes", G::modules},
                               {"DNS", G::modules},
                               {"Inspector", G::developer},
                               {"Settings", G::last}}));
  SidebarInputs inspectorOnly = inputs();
  inspectorOnly.enabledModules = {"inspector"};
  const std::vector<SidebarRow> rows = sidebarRows(inspectorOnly);
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const SidebarRow& r) { return r.group == G::modules; }), 0);
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const SidebarRow& r) { return r.section == S::inspector; }), 1);
  EXPECT_EQ(header(G::modules), "Modules");
  EXPECT_EQ(header(G::developer), "Developer");
  EXPECT_FALSE(header(G::first));
  EXPECT_FALSE(header(G::last));
}

TEST(SidebarRows, LiveIndicators) {
  struct Case {
    const char* what;
    std::function<void(SidebarInputs&)> change;
    S section;
    SidebarAccessory expected;
  };
  const Case cases[] = {
      {"no prompt", [](SidebarInputs&) {}, S::overview, {}},
      {"three prompts",
       [](SidebarInputs& in) { in.pendingPrompts = 3; },
       S::overview,
       {Kind::pill, "3", {}, Tone::Amber, "3 waiting for a decision"}},
      {"network lock",
       [](SidebarInputs& in) { in.settings.networkLock = true; },
       S::rules,
       {Kind::symbols, "", {"lock.fill"}, Tone::Red, "Network Lock on"}},
      {"travel mode",
       [](SidebarInputs& in) { in.settings.travelMode = true; },
       S::rules,
       {Kind::symbols, "", {"airplane"}, Tone::Amber, "Travel Mode on"}},
      {"travel mode and an update lock ahead",
       [](SidebarInputs& in) {
         in.settings.travelMode = true;
         in.settings.updateLockUntil = now + 60;
       },
       S::rules,
       {Kind::symbols, "", {"lock.fill"}, Tone::Red, "Network paused for the update"}},
      {"network lock and an update lock ahead",
       [](SidebarInputs& in) {
         in.settings.networkLock = true;
         in.settings.updateLockUntil = now + 60;
       },
       S::rules,
       {Kind::symbols, "", {"lock.fill"}, Tone::Red, "Network paused for the update"}},
      {"an update lock that passed", [](SidebarInputs& in) { in.settings.updateLockUntil = now - 1; }, S::rules, {}},
      {"microphone only",
       [](SidebarInputs& in) { in.microphoneInUse = true; },
       S::devices,
       {Kind::symbols, "", {"mic.fill"}, Tone::Amber, "microphone in use"}},
      {"camera and microphone",
       [](SidebarInputs& in) {
         in.cameraInUse = true;
         in.microphoneInUse = true;
       },
       S::devices,
       {Kind::symbols, "", {"camera.fill", "mic.fill"}, Tone::Amber, "camera and microphone in use"}},
      {"new devices",
       [](SidebarInputs& in) {
         in.hasNewDeviceIDs = true;
         in.newDeviceCount = 2;
       },
       S::network,
       {Kind::pill, "2", {}, Tone::Amber, "2 new on the network"}},
      {"new ids, none listed",
       [](SidebarInputs& in) { in.hasNewDeviceIDs = true; },
       S::network,
       {Kind::pill, "0", {}, Tone::Amber, "0 new on the network"}},
      {"Inspector capturing",
       [](SidebarInputs& in) {
         in.enabledModules = {"inspector"};
         in.inspectorActive = true;
       },
       S::inspector,
       {Kind::square, "", {}, Tone::Amber, "Inspector is capturing"}},
      {"prompts show on the overview only", [](SidebarInputs& in) { in.pendingPrompts = 3; }, S::connections, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SidebarInputs in = inputs();
    c.change(in);
    EXPECT_EQ(rowOf(sidebarRows(in), c.section).accessory, c.expected);
  }
  EXPECT_EQ(deviceUseLabel(true, false), "camera in use");
}

TEST(SidebarRows, OnlyTheOverviewIconTakesTheStatusColour) {
  SidebarInputs in = inputs();
  for (const auto& [status, tone] : std::vector<std::pair<ProtectionStatus, Tone>>{{C::protected_, Tone::Accent},
                                                                                   {C::off, Tone::Secondary},
                                                                                   {C::travel, Tone::Amber},
                                                                                   {C::locked, Tone::Red}}) {
    in.status = status;
    const std::vector<SidebarRow> rows = sidebarRows(in);
    EXPECT_EQ(rowOf(rows, S::overview).iconTone, tone) << text(status.kind);
    EXPECT_EQ(rowOf(rows, S::rules).iconTone, Tone::Accent);
  }
}

TEST(SidebarStatus, TitleSymbolAndColoursForEveryStatus) {
  struct Case {
    ProtectionStatus status;
    const char* title;
    const char* symbol;
    Tone symbolTone;
    Tone titleTone;
  };
  const Case cases[] = {
      {C::notInstalled, "Off", "shield.slash", Tone::Secondary, Tone::Secondary},
      {C::off, "Off", "shield.slash", Tone::Secondary, Tone::Secondary},
      {C::needsApproval, "Needs approval", "shield.lefthalf.filled.badge.checkmark", Tone::Amber, Tone::Amber},
      {C::restartRequired, "Restart needed", "shield.lefthalf.filled", Tone::Amber, Tone::Amber},
      {C::connecting, "Connecting", "shield.lefthalf.filled", Tone::Secondary, Tone::Secondary},
      {C::protected_, "Protected", "shield.lefthalf.filled", Tone::Accent, Tone::Primary},
      {C::travel, "Travel Mode", "airplane", Tone::Amber, Tone::Primary},
      {C::locked, "Network Lock", "lock.shield.fill", Tone::Red, Tone::Primary},
      {ProtectionStatus::problem("The reason, said here."), "Problem", "exclamationmark.shield.fill", Tone::Red,
       Tone::Red},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(text(c.status.kind));
    const SidebarStatusContent content = sidebarStatus({c.status, false, true, false, true});
    EXPECT_EQ(content.title, c.title);
    EXPECT_EQ(content.symbol, c.symbol);
    EXPECT_EQ(content.symbolTone, c.symbolTone);
    EXPECT_EQ(content.titleTone, c.titleTone);
    // A problem says its reason (never "Problem" alone); no other status has one.
    EXPECT_EQ(content.accessibilityLabel.find("The reason, said here.") != std::string::npos,
              c.status.kind == C::problem);
    EXPECT_EQ(content.reason.empty(), c.status.kind != C::problem);
  }
}

TEST(SidebarStatus, DetailLineAndAccessibilityLabel) {
  struct Case {
    const char* what;
    SidebarStatusInputs in;
    const char* detail;
    Tone tone;
  };
  const Case cases[] = {
      {"refused by the filter",
       {C::connecting, false, true, true, true},
       "Filter does not recognise this app",
       Tone::Amber},
      {"connected", {C::protected_, false, true, false, true}, "Filter connected", Tone::Secondary},
      {"not connected", {C::connecting, false, true, false, false}, "Filter not connected", Tone::Secondary},
      {"no client", {C::connecting, false, false, true, false}, "Filter not connected", Tone::Secondary},
      {"demo never says refused", {C::protected_, true, true, true, true}, "Filter connected", Tone::Secondary},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SidebarStatusContent content = sidebarStatus(c.in);
    EXPECT_EQ(content.detail, c.detail);
    EXPECT_EQ(content.detailTone, c.tone);
  }
  EXPECT_EQ(sidebarStatus({C::protected_, false, true, false, true}).accessibilityLabel,
            "Protected, filter connected. Opens the setup guide.");
  EXPECT_EQ(sidebarStatusTooltip, "Open the setup guide");
}

TEST(SidebarStatus, AProblemSaysItsReason) {
  const std::string why =
      "Could not ask systemd whether the filter runs: System has not been booted with systemd as init system (PID 1).";
  const SidebarStatusContent problem = sidebarStatus({ProtectionStatus::problem(why), false, true, false, true});
  EXPECT_EQ(problem.title, "Problem");
  EXPECT_EQ(problem.reason, why) << "never \"Problem\" alone";
  EXPECT_EQ(problem.accessibilityLabel, "Problem, filter connected. " + why + " Opens the setup guide.");
  EXPECT_EQ(sidebarStatus({C::protected_, false, true, false, true}).reason, "") << "only a problem has one";
}

}  // namespace
}  // namespace corvane
