#include "corvane/app/onboarding/OnboardingSnapshot.hpp"

namespace corvane {

using Extension = ExtensionState::Case;

bool OnboardingSnapshot::isComplete() const {
  return extensionState.kind == Extension::active && isFilterEnabled && isConnected && !filterError &&
         !needsFailModeChoice;
}

OnboardingPhase OnboardingSnapshot::phase() const {
  using Phase = OnboardingPhase::Case;
  switch (extensionState.kind) {
    case Extension::error: return {Phase::failed, extensionState.message, extensionState.code};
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
  switch (extensionState.kind) {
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
  return extensionState.kind == Extension::error || (extensionState.kind == Extension::active && filterError);
}

bool needsFailModeChoice(bool managedFailMode, bool managedLock, bool hasFilterSettings, bool failModeChosen) {
  if (managedFailMode || managedLock) return false;
  if (!hasFilterSettings) return true;
  return !failModeChosen;
}

}  // namespace corvane
