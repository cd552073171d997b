// The tray symbol for every status, the View menu's section commands and shortcuts per mode and
// module, the Mode picker, and when the main window opens at launch.

#include "corvane/app/shell/MenuCommands.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using C = ProtectionStatus::Case;

TEST(TraySymbol, APendingPromptComesFirstThenTheStatusDecides) {
  struct Case {
    ProtectionStatus status;
    const char* symbol;
  };
  const Case cases[] = {
      {C::needsApproval, "shield.lefthalf.filled.badge.checkmark"},
      {C::notInstalled, "shield.slash"},
      {C::off, "shield.slash"},
      {C::restartRequired, "shield.lefthalf.filled"},
      {C::connecting, "shield.lefthalf.filled"},
      {C::protected_, "shield.lefthalf.filled"},
      {C::travel, "airplane"},
      {C::locked, "lock.shield.fill"},
      {ProtectionStatus::problem("Anything."), "exclamationmark.shield.fill"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(text(c.status.kind));
    EXPECT_EQ(traySymbol(0, c.status), c.symbol);
    EXPECT_EQ(traySymbol(2, c.status), "shield.lefthalf.filled.badge.checkmark");
  }
}

TEST(ViewMenu, SectionCommandsFollowTheModeAndTheEnabledModulesWithCtrlKeys) {
  const auto shortcuts = [](UIMode mode, const std::set<std::string>& enabled) {
    std::vector<std::pair<std::string, std::string>> listed;
    for (const SectionCommand& command : viewMenuSectionCommands(mode, enabled)) {
      listed.emplace_back(command.title, command.shortcut);
    }
    return listed;
  };
  using List = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(shortcuts(UIMode::simple, {"dnsControl", "inspector"}), (List{{"Overview", "Ctrl+1"},
                                                                          {"Connections", "Ctrl+3"},
                                                                          {"Apps", "Ctrl+4"},
                                                                          {"Rules", "Ctrl+5"},
                                                                          {"Camera & Mic", "Ctrl+6"},
                                                                          {"Settings", "Ctrl+0"}}));
  EXPECT_EQ(shortcuts(UIMode::geek, {}), (List{{"Overview", "Ctrl+1"},
                                               {"Map", "Ctrl+2"},
                                               {"Connections", "Ctrl+3"},
                                               {"Apps", "Ctrl+4"},
                                               {"Rules", "Ctrl+5"},
                                               {"Camera & Mic", "Ctrl+6"},
                                               {"Network", "Ctrl+L"},
                                               {"Settings", "Ctrl+0"}}));
  EXPECT_EQ(shortcuts(UIMode::geek,
                      {"inboundFirewall", "dataBudget", "sceneProfiles", "processGuard", "dnsControl", "inspector"}),
            (List{{"Overview", "Ctrl+1"},
                  {"Map", "Ctrl+2"},
                  {"Connections", "Ctrl+3"},
                  {"Apps", "Ctrl+4"},
                  {"Rules", "Ctrl+5"},
                  {"Camera & Mic", "Ctrl+6"},
                  {"Inbound", "Ctrl+7"},
                  {"Data Budget", "Ctrl+8"},
                  {"Profiles", "Ctrl+9"},
                  {"Processes", "Ctrl+G"},
                  {"DNS", "Ctrl+K"},
                  {"Network", "Ctrl+L"},
                  {"Inspector", "Ctrl+I"},
                  {"Settings", "Ctrl+0"}}));
}

TEST(ViewMenu, AMenuItemsTextKeepsItsAmpersandWhereQtWouldTakeItForAMnemonic) {
  EXPECT_EQ(menuText("Camera & Mic"), "Camera && Mic");
  EXPECT_EQ(menuText("A&&B"), "A&&&&B");
  EXPECT_EQ(menuText("Rules"), "Rules");
  EXPECT_EQ(menuText(""), "");
}

TEST(ViewMenu, TheModePickerIsDisabledWhileAProfileForcesTheModeOrLocksTheSettings) {
  EXPECT_TRUE(modePickerEnabled(ManagedSettings{}));
  ManagedSettings forcedMode;
  forcedMode.mode = "geek";
  EXPECT_FALSE(modePickerEnabled(forcedMode));
  ManagedSettings locked;
  locked.lockSettings = true;
  EXPECT_FALSE(modePickerEnabled(locked));
  ManagedSettings other;
  other.filterAlwaysOn = true;
  EXPECT_TRUE(modePickerEnabled(other));
  EXPECT_EQ(modePickerTitle, "Mode");
  EXPECT_EQ(modePickerItems[0], "Simple");
  EXPECT_EQ(modePickerItems[1], "Geek");
}

TEST(MainWindowAtLaunch, OpensInDemoModeAfterAnUpdateRelaunchAndUntilSetUpIsComplete) {
  struct Case {
    bool demo, reopen, completed, shown;
  };
  const Case cases[] = {
      {false, false, false, true}, {false, false, true, false}, {false, true, true, true},
      {true, false, true, true},   {true, true, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mainWindowShownAtLaunch(c.demo, c.reopen, c.completed), c.shown) << c.demo << c.reopen << c.completed;
  }
}

}  // namespace
}  // namespace corvane
