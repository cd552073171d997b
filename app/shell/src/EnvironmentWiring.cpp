#include "corvane/app/shell/EnvironmentWiring.hpp"

#include "corvane/app/shell/AppModelLink.hpp"
#include "corvane/app/shell/ShellComposition.hpp"

namespace corvane {

AppRulesEnvironment::Parts rulesEnvironmentParts(AppModel& model, InterfaceSettings* interface) {
  AppCentres& centres = model.centres();
  const AppCentres::Environment& environment = centres.environment();
  AppRulesEnvironment::Parts parts;
  parts.rules = &centres.rules();
  parts.connectionLog = &centres.connectionLog();
  parts.managed = &centres.managed();
  parts.navigation = &model.navigation();
  parts.interface = interface;
  parts.bannerLink = std::make_unique<AppModelLink>(model, modelLinkParts(model.centres()));
  parts.clock = environment.clock;
  parts.defaults = environment.defaults;
  parts.programEntries = environment.programEntries;
  parts.isDemo = model.isDemo();
  return parts;
}

AppConnectionsEnvironment::Parts connectionsEnvironmentParts(AppModel& model, InterfaceSettings* interface,
                                                             RulesEnvironment* rules) {
  AppCentres& centres = model.centres();
  const AppCentres::Environment& environment = centres.environment();
  AppConnectionsEnvironment::Parts parts;
  parts.connectionLog = &centres.connectionLog();
  parts.rules = &centres.rules();
  parts.verdicts = &model.verdicts();
  parts.navigation = &model.navigation();
  parts.interface = interface;
  parts.crashGuard = &centres.crashGuard();
  parts.rulesEnvironment = rules;
  parts.rootLink = std::make_unique<AppModelLink>(model, modelLinkParts(model.centres()));
  parts.clock = environment.clock;
  parts.defaults = environment.defaults;
  parts.programEntries = environment.programEntries;
  return parts;
}

AppMapEnvironment::Parts mapEnvironmentParts(AppModel& model, std::shared_ptr<const OUIDatabase> makers) {
  AppCentres& centres = model.centres();
  const AppCentres::Environment& environment = centres.environment();
  AppMapEnvironment::Parts parts;
  parts.connectionLog = &centres.connectionLog();
  parts.prompts = &centres.prompts();
  parts.lan = &centres.lan();
  parts.interfaces = &centres.interfaces();
  parts.geo = &centres.modules().geo();
  parts.navigation = &model.navigation();
  parts.link = std::make_unique<AppModelLink>(model, modelLinkParts(model.centres()));
  parts.defaults = environment.defaults;
  parts.programEntries = environment.programEntries;
  parts.makers = std::move(makers);
  parts.isDemo = model.isDemo();
  return parts;
}

AppInspectorEnvironment::Parts inspectorEnvironmentParts(AppModel& model, CodeIdentitySourcePtr identities) {
  AppCentres& centres = model.centres();
  const AppCentres::Environment& environment = centres.environment();
  AppInspectorEnvironment::Parts parts;
  parts.rules = &centres.rules();
  parts.connectionLog = &centres.connectionLog();
  parts.inspectorStore = &centres.inspectorStore();
  parts.verdicts = &model.verdicts();
  parts.modules = &centres.modules();
  parts.openInspectorWindow = [root = &model] { root->openInspectorWindow(); };
  parts.mainThread = environment.mainThread;
  parts.programEntries = environment.programEntries;
  parts.identities = std::move(identities);
  return parts;
}

AppOverviewEnvironment::Parts overviewEnvironmentParts(AppModel& model, InterfaceSettings* interface,
                                                       OnboardingCoordinator* onboarding) {
  AppCentres& centres = model.centres();
  const AppCentres::Environment& environment = centres.environment();
  AppOverviewEnvironment::Parts parts;
  parts.connectionLog = &centres.connectionLog();
  parts.prompts = &centres.prompts();
  parts.throughput = &centres.throughput();
  parts.rules = &centres.rules();
  parts.controller = &centres.controller();
  parts.devices = &centres.devices();
  parts.protection = &model.protection();
  parts.navigation = &model.navigation();
  parts.verdicts = &model.verdicts();
  parts.interface = interface;
  parts.onboarding = onboarding;
  parts.bannerLink = std::make_unique<AppModelLink>(model, modelLinkParts(model.centres()));
  parts.clock = environment.clock;
  parts.mainThread = environment.mainThread;
  parts.defaults = environment.defaults;
  parts.programEntries = environment.programEntries;
  parts.isDemo = model.isDemo();
  return parts;
}

AppSettingsEnvironment::Parts settingsEnvironmentParts(AppModel& model, InterfaceSettings* interface,
                                                       OnboardingCoordinator* onboarding) {
  AppCentres& centres = model.centres();
  const AppCentres::Environment& environment = centres.environment();
  AppSettingsEnvironment::Parts parts;
  parts.rules = &centres.rules();
  parts.connectionLog = &centres.connectionLog();
  parts.managed = &centres.managed();
  parts.modules = &centres.modules();
  parts.controller = &centres.controller();
  parts.client = centres.client();
  parts.launchAtLogin = &centres.launchAtLogin();
  parts.crashGuard = &centres.crashGuard();
  parts.devices = &centres.devices();
  parts.protection = &model.protection();
  parts.navigation = &model.navigation();
  parts.interface = interface;
  parts.onboarding = onboarding;
  parts.uninstall = [root = &model](Uninstaller::Completion done) { root->uninstall(std::move(done)); };
  parts.mainThread = environment.mainThread;
  parts.defaults = environment.defaults;
  parts.privilegedCommands = environment.privilegedCommands;
  parts.shortVersion = environment.shortVersion;
  parts.buildVersion = environment.buildVersion;
  parts.isDemo = model.isDemo();
  return parts;
}

}  // namespace corvane
