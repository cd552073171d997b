#include "corvane/app/shell/ShellComposition.hpp"

namespace corvane {

AppModelLink::Parts modelLinkParts(AppCentres& centres) {
  const AppCentres::Environment& environment = centres.environment();
  return {&centres.rules(), centres.client(), centres.rulesLink(), environment.clock, environment.defaults};
}

OnboardingSources onboardingSources(AppCentres& centres) {
  return {&centres.controller(), &centres.rules(), &centres.managed()};
}

AppOnboarding::Parts onboardingParts(AppCentres& centres) {
  return {onboardingSources(centres), centres.client(), &centres.crashGuard(), centres.environment().defaults};
}

AppTrayPanelLink::Parts trayPanelLinkParts(AppCentres& centres) {
  return {onboardingSources(centres), centres.client(), centres.environment().programEntries};
}

SidebarModel::Parts sidebarParts(AppCentres& centres) {
  const AppCentres::Environment& environment = centres.environment();
  return {&centres.modules(), &centres.prompts(), &centres.rules(),       &centres.devices(), &centres.lan(),
          &centres.managed(), centres.client(),   environment.mainThread, environment.clock};
}

ViewMenuModel::Parts viewMenuParts(AppCentres& centres) { return {&centres.modules(), &centres.managed()}; }

}  // namespace corvane
