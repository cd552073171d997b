#include "corvane/app/shell/MenuCommands.hpp"

#include <cctype>

namespace corvane {

std::string_view traySymbol(std::size_t pendingPrompts, const ProtectionStatus& status) {
  if (pendingPrompts > 0) return "shield.lefthalf.filled.badge.checkmark";
  switch (status.kind) {
    case ProtectionStatus::Case::needsApproval: return "shield.lefthalf.filled.badge.checkmark";
    case ProtectionStatus::Case::notInstalled:
    case ProtectionStatus::Case::off: return "shield.slash";
    case ProtectionStatus::Case::restartRequired:
    case ProtectionStatus::Case::connecting:
    case ProtectionStatus::Case::protected_: return "shield.lefthalf.filled";
    case ProtectionStatus::Case::travel: return "airplane";
    case ProtectionStatus::Case::locked: return "lock.shield.fill";
    case ProtectionStatus::Case::problem: return "exclamationmark.shield.fill";
  }
  return "exclamationmark.shield.fill";
}

std::string sectionShortcut(AppSection section) {
  return "Ctrl+" + std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(keyEquivalent(section)))));
}

std::vector<SectionCommand> viewMenuSectionCommands(UIMode mode, const std::set<std::string>& enabled) {
  std::vector<SectionCommand> commands;
  for (AppSection section : visibleSections(mode, enabled, true)) {
    commands.push_back({section, std::string(title(section)), sectionShortcut(section)});
  }
  return commands;
}

bool modePickerEnabled(const ManagedSettings& managed) { return !managed.mode && !managed.lockSettings; }

bool mainWindowShownAtLaunch(bool isDemo, bool reopenAfterUpdate, bool onboardingCompleted) {
  return isDemo || reopenAfterUpdate || !onboardingCompleted;
}

std::string menuText(std::string_view title) {
  std::string text;
  for (const char c : title) {
    if (c == '&') text += '&';
    text += c;
  }
  return text;
}

}  // namespace corvane
