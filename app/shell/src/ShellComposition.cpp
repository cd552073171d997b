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

TrayViewModel::Parts trayParts(AppCentres& centres) {
  const AppCentres::Environment& environment = centres.environment();
  TrayViewModel::Parts parts;
  parts.root = modelLinkParts(centres);
  parts.link = trayPanelLinkParts(centres);
  parts.connectionLog = &centres.connectionLog();
  parts.prompts = &centres.prompts();
  parts.devices = &centres.devices();
  parts.interfaces = &centres.interfaces();
  parts.throughput = &centres.throughput();
  parts.rules = &centres.rules();
  parts.managed = &centres.managed();
  parts.mainThread = environment.mainThread;
  parts.clock = environment.clock;
  parts.defaults = environment.defaults;
  parts.programEntries = environment.programEntries;
  return parts;
}

MainWindowModel::Parts mainWindowParts(AppCentres& centres) {
  const AppCentres::Environment& environment = centres.environment();
  MainWindowModel::Parts parts;
  parts.sidebar = sidebarParts(centres);
  parts.viewMenu = viewMenuParts(centres);
  parts.onboarding = onboardingParts(centres);
  parts.modules = &centres.modules();
  parts.rules = &centres.rules();
  parts.connectionLog = &centres.connectionLog();
  parts.sceneProfiles = &centres.sceneProfiles();
  parts.managed = &centres.managed();
  parts.lan = &centres.lan();
  parts.devices = &centres.devices();
  parts.guardUnit = centres.guardUnit();
  parts.clock = environment.clock;
  parts.defaults = environment.defaults;
  parts.programEntries = environment.programEntries;
  return parts;
}

}  // namespace corvane
