#pragma once
// What the areas' environments read, taken off the root model and its centres: the composition's
// one reading of them for these adapters, so that the environments themselves see only what they
// are handed. An environment that lends the kit a root-model link gets a fresh one of its own from
// each call. Main thread.

#include <memory>

#include "corvane/app/lan/OUIDatabase.hpp"
#include "corvane/app/onboarding/OnboardingCoordinator.hpp"
#include "corvane/app/rules/RulesEnvironment.hpp"
#include "corvane/app/shell/AppConnectionsEnvironment.hpp"
#include "corvane/app/shell/AppInspectorEnvironment.hpp"
#include "corvane/app/shell/AppMapEnvironment.hpp"
#include "corvane/app/shell/AppModel.hpp"
#include "corvane/app/shell/AppOverviewEnvironment.hpp"
#include "corvane/app/shell/AppRulesEnvironment.hpp"
#include "corvane/app/shell/AppSettingsEnvironment.hpp"
#include "corvane/app/shell/InterfaceSettings.hpp"
#include "corvane/platform/CodeIdentity.hpp"

namespace corvane {

AppRulesEnvironment::Parts rulesEnvironmentParts(AppModel& model, InterfaceSettings* interface);
// `rules`: the rules views' environment, which a connection's rule editor is made with.
AppConnectionsEnvironment::Parts connectionsEnvironmentParts(AppModel& model, InterfaceSettings* interface,
                                                             RulesEnvironment* rules);
// `makers`: the makers of ieee-data's registry; none: devices are not named by them.
AppMapEnvironment::Parts mapEnvironmentParts(AppModel& model, std::shared_ptr<const OUIDatabase> makers = nullptr);
// `identities` reads a picked program; none: this machine's (the identity manifest and dpkg).
AppInspectorEnvironment::Parts inspectorEnvironmentParts(AppModel& model, CodeIdentitySourcePtr identities = nullptr);
AppOverviewEnvironment::Parts overviewEnvironmentParts(AppModel& model, InterfaceSettings* interface,
                                                       OnboardingCoordinator* onboarding);
AppSettingsEnvironment::Parts settingsEnvironmentParts(AppModel& model, InterfaceSettings* interface,
                                                       OnboardingCoordinator* onboarding);

}  // namespace corvane
