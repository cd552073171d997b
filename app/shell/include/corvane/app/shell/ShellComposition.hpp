#pragma once
// What the shell's models are handed of the centres, picked out here once for the program's
// composition (and the tests, which build the same): the models themselves never reach into the
// root object for a centre. The root state they read (navigation, protection, verdicts) they take
// from the root model. Main thread.

#include "corvane/app/shell/AppCentres.hpp"
#include "corvane/app/shell/AppModelLink.hpp"
#include "corvane/app/shell/AppOnboarding.hpp"
#include "corvane/app/shell/AppTrayPanelLink.hpp"
#include "corvane/app/shell/MainWindowModel.hpp"
#include "corvane/app/shell/SidebarModel.hpp"
#include "corvane/app/shell/TrayViewModel.hpp"
#include "corvane/app/shell/ViewMenuModel.hpp"

namespace corvane {

AppModelLink::Parts modelLinkParts(AppCentres& centres);
OnboardingSources onboardingSources(AppCentres& centres);
AppOnboarding::Parts onboardingParts(AppCentres& centres);
AppTrayPanelLink::Parts trayPanelLinkParts(AppCentres& centres);
SidebarModel::Parts sidebarParts(AppCentres& centres);
ViewMenuModel::Parts viewMenuParts(AppCentres& centres);
TrayViewModel::Parts trayParts(AppCentres& centres);
MainWindowModel::Parts mainWindowParts(AppCentres& centres);

}  // namespace corvane
