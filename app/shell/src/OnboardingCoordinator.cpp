#include "corvane/app/shell/OnboardingCoordinator.hpp"

namespace corvane {

OnboardingCoordinator::OnboardingCoordinator(QObject* parent) : QObject(parent) {}

void OnboardingCoordinator::setPresented(bool presented) {
  if (presented == isPresented_) return;
  isPresented_ = presented;
  Q_EMIT isPresentedChanged();
}

void OnboardingCoordinator::skip() {
  skipped_ = true;
  setPresented(false);
}

void OnboardingCoordinator::evaluate(AppModel& model) {
  evaluate(
      {model.isDemo(), model.protection().protectionStatus().holdsProtection(), model.controller().filterOwnership()},
      *model.environment().defaults);
}

void OnboardingCoordinator::evaluate(const Facts& facts, UserDefaults& defaults) {
  if (facts.isDemo) return;
  if (facts.holdsProtection) {
    if (defaults.boolValue(completedKey) != true) (void)defaults.setBool(completedKey, true);
    setPresented(false);
    return;
  }
  if (facts.ownership == MDMFilterState::appOwned && !defaults.boolValue(completedKey).value_or(false) && !skipped_) {
    setPresented(true);
  }
}

}  // namespace corvane
