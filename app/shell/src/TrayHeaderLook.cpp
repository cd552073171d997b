#include "corvane/app/shell/TrayHeaderLook.hpp"

namespace corvane {

TrayHeaderLook trayHeaderLook(ProtectionStatus::Case status) {
  switch (status) {
    case ProtectionStatus::Case::notInstalled: return {"shield.slash", Tone::Secondary, Tone::Secondary};
    case ProtectionStatus::Case::needsApproval:
      return {"shield.lefthalf.filled.badge.checkmark", Tone::Amber, Tone::Amber};
    case ProtectionStatus::Case::restartRequired: return {"shield.lefthalf.filled", Tone::Amber, Tone::Amber};
    case ProtectionStatus::Case::off: return {"shield.slash", Tone::Secondary, Tone::Secondary};
    case ProtectionStatus::Case::connecting: return {"shield.lefthalf.filled", Tone::Secondary, Tone::Secondary};
    case ProtectionStatus::Case::protected_: return {"shield.lefthalf.filled", Tone::Accent, Tone::Accent};
    case ProtectionStatus::Case::travel: return {"airplane", Tone::Amber, Tone::Amber};
    case ProtectionStatus::Case::locked: return {"lock.shield.fill", Tone::Red, Tone::Red};
    case ProtectionStatus::Case::problem: return {"exclamationmark.shield.fill", Tone::Red, Tone::Red};
  }
  return {};
}

std::string trayWaitingText(std::int64_t waiting, bool geek) {
  if (waiting <= 0) return {};
  return geek ? std::to_string(waiting) + " waiting" : std::to_string(waiting);
}

std::string trayWaitingAccessibility(std::int64_t waiting) {
  if (waiting <= 0) return {};
  return std::to_string(waiting) + " waiting for a decision. Show the prompt.";
}

}  // namespace corvane
