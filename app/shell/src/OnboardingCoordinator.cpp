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
  if (model.isDemo()) return;
  UserDefaults& defaults = *model.environment().defaults;
  if (model.protection().protectionStatus().holdsProtection()) {
    if (defaults.boolValue(completedKey) != true) (void)defaults.setBool(completedKey, true);
    return;
  }
  if (model.controller().filterOwnership() == MDMFilterState::appOwned &&
      !defaults.boolValue(completedKey).value_or(false) && !skipped_) {
    setPresented(true);
  }
}

}  // namespace corvane
