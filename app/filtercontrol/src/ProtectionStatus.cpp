#include "corvane/app/filtercontrol/ProtectionStatus.hpp"

#include <utility>

namespace corvane {

using Case = ProtectionStatus::Case;

ProtectionStatus ProtectionStatus::problem(std::string message) {
  return ProtectionStatus(Case::problem, std::move(message));
}

bool ProtectionStatus::setUpUnfinished() const { return setupUnfinished(kind); }

bool ProtectionStatus::judgesTraffic() const { return corvane::judgesTraffic(kind); }

bool setupUnfinished(Case status) {
  return status == Case::problem || status == Case::notInstalled || status == Case::needsApproval ||
         status == Case::restartRequired;
}

bool judgesTraffic(Case status) {
  return status == Case::protected_ || status == Case::travel || status == Case::locked;
}

}  // namespace corvane
