#include "corvane/app/filtercontrol/ExtensionState.hpp"

namespace corvane {

ExtensionState ExtensionState::error(std::string message, std::optional<int> code) {
  ExtensionState state(Case::error);
  state.message = std::move(message);
  state.code = code;
  return state;
}

bool ExtensionState::operator==(const ExtensionState& other) const {
  return kind == other.kind && (kind != Case::error || (message == other.message && code == other.code));
}

std::string ExtensionState::statusText() const {
  switch (kind) {
    case Case::unknown: return "Extension not checked";
    case Case::notInstalled: return "Extension not installed";
    case Case::needsApproval: return "Approve Corvane with an administrator password";
    case Case::activating: return "Activating extension";
    case Case::active: return "Extension active";
    case Case::willActivateAfterReboot: return "Extension activates after restart";
    case Case::error: return "Extension error: " + message;
  }
  return "Extension not checked";
}

std::string_view text(ExtensionState::Case value) {
  switch (value) {
    case ExtensionState::Case::error: return "error";
    case ExtensionState::Case::unknown: return "unknown";
    case ExtensionState::Case::notInstalled: return "notInstalled";
    case ExtensionState::Case::needsApproval: return "needsApproval";
    case ExtensionState::Case::activating: return "activating";
    case ExtensionState::Case::active: return "active";
    case ExtensionState::Case::willActivateAfterReboot: return "willActivateAfterReboot";
  }
  return "unknown";
}

std::string_view text(ExtensionActivation value) {
  switch (value) {
    case ExtensionActivation::pending: return "pending";
    case ExtensionActivation::completed: return "completed";
    case ExtensionActivation::afterReboot: return "afterReboot";
    case ExtensionActivation::needsApproval: return "needsApproval";
    case ExtensionActivation::failed: return "failed";
  }
  return "pending";
}

}  // namespace corvane
