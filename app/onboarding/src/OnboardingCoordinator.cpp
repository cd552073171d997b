#include "corvane/app/onboarding/OnboardingCoordinator.hpp"

namespace corvane {
namespace {

bool completed(const UserDefaults& defaults) {
  return defaults.boolValue(OnboardingCoordinator::completedKey).value_or(false);
}

}  // namespace

OnboardingCoordinator::OnboardingCoordinator(QObject* parent) : QObject(parent) {}

void OnboardingCoordinator::setPresented(bool presented) {
  const bool wasBeside = isBesideSection();
  besideSection_ = false;
  if (presented != isPresented_) {
    isPresented_ = presented;
    Q_EMIT isPresentedChanged();
  }
  if (wasBeside) Q_EMIT isBesideSectionChanged();
}

void OnboardingCoordinator::showBesideSection() {
  if (!isPresented_ || besideSection_) return;
  besideSection_ = true;
  Q_EMIT isBesideSectionChanged();
}

void OnboardingCoordinator::setRequestedFilterEnable() {
  if (requestedFilterEnable_) return;
  requestedFilterEnable_ = true;
  Q_EMIT requestedFilterEnableChanged();
}

void OnboardingCoordinator::skipForNow() {
  if (!skipped_) {
    skipped_ = true;
    Q_EMIT skippedThisSessionChanged();
  }
  setPresented(false);
}

void OnboardingCoordinator::finish(UserDefaults& defaults) {
  (void)defaults.setBool(completedKey, true);
  setPresented(false);
}

void OnboardingCoordinator::evaluate(const Facts& facts, UserDefaults& defaults,
                                     const std::function<void()>& enableProtection) {
  if (facts.isDemo) return;
  const OnboardingSnapshot& snapshot = facts.snapshot;
  if (snapshot.isComplete()) {
    if (!completed(defaults)) (void)defaults.setBool(completedKey, true);
    return;
  }
  // An organisation's configuration, or one not looked at yet: the guide has nothing to set up.
  if (facts.ownership != MDMFilterState::appOwned) return;
  // Never while the filter's state is unknown: a guide that flashes up at every start would be
  // wrong for a computer already set up.
  const bool known = snapshot.unitState.kind != SystemUnitState::Case::unknown;
  if (!completed(defaults) && !skipped_ && !isPresented_ && known) setPresented(true);
  // Switching on by itself, once per run.
  if (completed(defaults) || skipped_ || requestedFilterEnable_) return;
  if (snapshot.unitState.kind != SystemUnitState::Case::active || snapshot.isFilterEnabled || snapshot.filterError)
    return;
  setRequestedFilterEnable();
  if (enableProtection) enableProtection();
}

}  // namespace corvane
