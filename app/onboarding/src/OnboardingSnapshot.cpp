#include "corvane/app/onboarding/OnboardingSnapshot.hpp"

namespace corvane {

using Extension = SystemUnitState::Case;

bool OnboardingSnapshot::isComplete() const {
  return unitState.kind == Extension::active && isFilterEnabled && isConnected && !filterError && !needsFailModeChoice;
}

OnboardingPhase OnboardingSnapshot::phase() const {
  using Phase = OnboardingPhase::Case;
  switch (unitState.kind) {
    case Extension::error: return {Phase::failed, unitState.message, unitState.code};
    case Extension::unknown: return {Phase::checking, {}};
    case Extension::notInstalled:
    case Extension::needsApproval: return {Phase::action, {}};
    case Extension::activating: return {Phase::waiting, {}};
    case Extension::willActivateAfterReboot: return {Phase::restart, {}};
    case Extension::active: break;
  }
  if (filterError) return {Phase::failed, *filterError};
  if (!isFilterEnabled) return {Phase::allow, {}};
  if (!isConnected) return {Phase::connecting, {}};
  return {Phase::action, {}};
}

OnboardingStep OnboardingSnapshot::step() const {
  switch (unitState.kind) {
    case Extension::needsApproval:
    case Extension::willActivateAfterReboot: return OnboardingStep::approve;
    case Extension::active:
      if (isFilterEnabled && isConnected && !filterError) {
        return needsFailModeChoice ? OnboardingStep::failMode : OnboardingStep::done;
      }
      return OnboardingStep::allow;
    case Extension::unknown:
    case Extension::notInstalled:
    case Extension::activating:
    case Extension::error: break;
  }
  return OnboardingStep::install;
}

bool OnboardingSnapshot::hasProblem() const {
  return unitState.kind == Extension::error || (unitState.kind == Extension::active && filterError);
}

bool needsFailModeChoice(bool managedFailMode, bool managedLock, bool hasFilterSettings, bool failModeChosen) {
  if (managedFailMode || managedLock) return false;
  if (!hasFilterSettings) return true;
  return !failModeChosen;
}

}  // namespace corvane
