#include "corvane/app/shell/ProtectionInputs.hpp"

#include <utility>

namespace corvane {
namespace {

using Case = ProtectionStatus::Case;

bool updateLockHolds(const FilterSettings& settings, Date now) {
  return settings.updateLockUntil && *settings.updateLockUntil > now;
}

}  // namespace

bool filterSaysItRuns(const ProtectionInputs& in) {
  return !in.isDemo && in.isFilterOn && in.filterReportsRunning == true;
}

bool filteringSwitchedOn(const ProtectionInputs& in) {
  // A configuration switched off is the user's (or an organisation's) choice and shows at once; a
  // missing one is the filter's default, which the filter reports.
  return in.isDemo ? in.demoFilterEnabled : (in.isFilterEnabled || (filterSaysItRuns(in) && !in.hasConfiguration));
}

ProtectionStatus protectionStatus(const ProtectionInputs& in) {
  // The filter knows best whether it filters: connected and saying it runs, neither the look-up
  // nor the configuration file (which the filter may read differently) overrules it.
  if (!in.isDemo && !filterSaysItRuns(in)) {
    if (in.filterError) return ProtectionStatus::problem(*in.filterError);
    if (in.lookupError) return ProtectionStatus::problem(*in.lookupError);
    switch (in.unitState.kind) {
      case SystemUnitState::Case::error: return ProtectionStatus::problem(in.unitState.message);
      case SystemUnitState::Case::notInstalled: return Case::notInstalled;
      case SystemUnitState::Case::needsApproval: return Case::needsApproval;
      case SystemUnitState::Case::activating: return Case::connecting;
      case SystemUnitState::Case::willActivateAfterReboot: return Case::restartRequired;
      case SystemUnitState::Case::unknown:
      case SystemUnitState::Case::active: break;
    }
  }
  if (!filteringSwitchedOn(in)) return Case::off;
  if (!in.isFilterOn) return Case::connecting;
  if (!in.isDemo) {
    switch (in.health) {
      case FilterHealth::Verdict::starting:
      case FilterHealth::Verdict::repair: return Case::connecting;
      case FilterHealth::Verdict::failed: return ProtectionStatus::problem(ProtectionStatus::filterNotRunningText);
      case FilterHealth::Verdict::running: break;
    }
  }
  if (in.settings.networkLock) return Case::locked;
  if (updateLockHolds(in.settings, in.now)) return Case::locked;
  return in.settings.travelMode ? Case::travel : Case::protected_;
}

std::string_view statusTitle(const ProtectionStatus& status, const FilterSettings& settings, Date now) {
  switch (status.kind) {
    case Case::notInstalled:
    case Case::off: return "Off";
    case Case::needsApproval: return "Needs approval";
    case Case::restartRequired: return "Restart needed";
    case Case::connecting: return "Connecting";
    case Case::protected_: return "Protected";
    case Case::travel: return "Travel Mode";
    case Case::locked: return updateLockHolds(settings, now) && !settings.networkLock ? "Updating" : "Network Lock";
    case Case::problem: return "Problem";
  }
  return "Problem";
}

std::string_view text(ProtectionStatus::Case value) {
  switch (value) {
    case Case::problem: return "problem";
    case Case::notInstalled: return "notInstalled";
    case Case::needsApproval: return "needsApproval";
    case Case::restartRequired: return "restartRequired";
    case Case::off: return "off";
    case Case::connecting: return "connecting";
    case Case::protected_: return "protected";
    case Case::travel: return "travel";
    case Case::locked: return "locked";
  }
  return "problem";
}

}  // namespace corvane
