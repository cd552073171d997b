#include "corvane/app/filtercontrol/SystemUnitState.hpp"

namespace corvane {

SystemUnitState SystemUnitState::error(std::string message, std::optional<int> code) {
  SystemUnitState state(Case::error);
  state.message = std::move(message);
  state.code = code;
  return state;
}

bool SystemUnitState::operator==(const SystemUnitState& other) const {
  return kind == other.kind && (kind != Case::error || (message == other.message && code == other.code));
}

std::string SystemUnitState::statusText() const {
  switch (kind) {
    case Case::unknown: return "Filter not checked";
    case Case::notInstalled: return "Filter not installed";
    case Case::needsApproval: return "Approve Corvane with an administrator password";
    case Case::activating: return "Activating filter";
    case Case::active: return "Filter active";
    case Case::willActivateAfterReboot: return "Filter activates after restart";
    case Case::error: return "Filter error: " + message;
  }
  return "Filter not checked";
}

std::string_view text(SystemUnitState::Case value) {
  switch (value) {
    case SystemUnitState::Case::error: return "error";
    case SystemUnitState::Case::unknown: return "unknown";
    case SystemUnitState::Case::notInstalled: return "notInstalled";
    case SystemUnitState::Case::needsApproval: return "needsApproval";
    case SystemUnitState::Case::activating: return "activating";
    case SystemUnitState::Case::active: return "active";
    case SystemUnitState::Case::willActivateAfterReboot: return "willActivateAfterReboot";
  }
  return "unknown";
}

std::string_view text(UnitActivation value) {
  switch (value) {
    case UnitActivation::pending: return "pending";
    case UnitActivation::completed: return "completed";
    case UnitActivation::afterReboot: return "afterReboot";
    case UnitActivation::needsApproval: return "needsApproval";
    case UnitActivation::failed: return "failed";
  }
  return "pending";
}

}  // namespace corvane
