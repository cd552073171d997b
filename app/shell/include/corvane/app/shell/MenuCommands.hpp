#pragma once
// What the scenes and the menu bar show, as pure values: the tray label's symbol, the View menu's
// section commands with their shortcuts (Command as Ctrl), the Mode picker, and whether the main
// window opens at launch.

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/app/shell/AppSection.hpp"
#include "corvane/app/shell/ProtectionInputs.hpp"
#include "corvane/shared/managed/ManagedSettings.hpp"

namespace corvane {

struct SectionCommand {
  AppSection section;
  std::string title;
  // In Qt's portable form: "Ctrl+1", "Ctrl+G".
  std::string shortcut;
  bool operator==(const SectionCommand&) const = default;
};

// The symbol of the tray label: a pending prompt first, then by the protection status.
std::string_view traySymbol(std::size_t pendingPrompts, const ProtectionStatus& status);

// "Ctrl+" and the section's key, a letter in capitals.
std::string sectionShortcut(AppSection section);
// One command per visible section (the Inspector included), in section order.
std::vector<SectionCommand> viewMenuSectionCommands(UIMode mode, const std::set<std::string>& enabled);

// A menu item's text as Qt reads it: "&" marks the key of a mnemonic, so a literal one is doubled
// ("Camera & Mic" would otherwise show as "Camera _Mic").
std::string menuText(std::string_view title);

inline constexpr std::string_view viewMenuTitle = "View";
// The window's application menu, with the one way out besides the tray.
inline constexpr std::string_view applicationMenuTitle = "Corvane";
inline constexpr std::string_view quitTitle = "Quit Corvane";
inline constexpr std::string_view quitShortcut = "Ctrl+Q";
inline constexpr std::string_view modePickerTitle = "Mode";
inline constexpr std::string_view modePickerItems[] = {"Simple", "Geek"};
// Disabled while a profile forces the mode or locks the settings.
bool modePickerEnabled(const ManagedSettings& managed);

// The main window opens at launch in demo mode, after an update relaunch, and until set-up is
// complete.
bool mainWindowShownAtLaunch(bool isDemo, bool reopenAfterUpdate, bool onboardingCompleted);

}  // namespace corvane
