#include "corvane/app/shell/CorvaneApp.hpp"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "corvane/app/filtercontrol/FilterEventLinks.hpp"
#include "corvane/app/filtercontrol/FilterInspectorLink.hpp"
#include "corvane/app/filtercontrol/FilterInspectorRuleStateLink.hpp"
#include "corvane/app/filtercontrol/FilterInspectorSessionFeed.hpp"
#include "corvane/app/filtercontrol/FilterPromptLink.hpp"

namespace corvane {

bool CorvaneApp::decideDemo(const UserDefaults& defaults, std::span<const std::string> arguments) {
  if (defaults.boolValue(demoKey).value_or(false)) return true;
  return std::find(arguments.begin(), arguments.end(), demoArgument) != arguments.end();
}

CorvaneApp::CorvaneApp(Environment environment) {
  const SchedulerPtr mainThread = environment.model.mainThread;
  const ClockPtr clock = environment.model.clock;
  const UserDefaultsPtr defaults = environment.model.defaults;

  interface_ = std::make_unique<InterfaceSettings>(defaults);
  isDemo_ = decideDemo(*defaults, environment.arguments);
  if (!isDemo_) {
    reopenAfterUpdate_ = defaults->boolValue(reopenMainWindowKey).value_or(false);
    (void)defaults->remove(reopenMainWindowKey);
  }

  AppCentres::Parts parts;
  parts.connectionLog = std::make_unique<ConnectionLog>(ConnectionLog::defaultCapacity);
  parts.prompts = std::make_unique<PromptCenter>(mainThread, clock);
  parts.rules = std::make_unique<RulesClient>(mainThread, clock, defaults);
  parts.inspectorProxy = std::make_unique<InspectorProxyStep>(mainThread, parts.rules->filterSettings());
  // Demo mode's centre runs simulated; otherwise it watches this computer's camera and microphone.
  parts.devices = isDemo_ ? std::make_unique<DeviceCenter>(clock, true)
                          : std::make_unique<DeviceCenter>(clock, DeviceMonitor::live(clock, mainThread), defaults);
  parts.trafficFeed = std::make_unique<TrafficFeed>();
  if (!isDemo_) {
    const std::optional<std::string_view> version =
        environment.model.buildVersion.empty() ? std::nullopt
                                               : std::optional<std::string_view>(environment.model.buildVersion);
    XPCClient::Settings link =
        environment.filterLink ? *environment.filterLink : XPCClient::Settings::fromEnvironment(version);
    parts.client = std::make_unique<XPCClient>(std::move(link), mainThread);
    XPCClient* client = parts.client.get();
    // Each concern's link to the filter, in the order they act after a registration.
    linkConnectionLog(*client, *parts.connectionLog);
    linkTrafficFeed(*client, *parts.trafficFeed);
    parts.trafficFeed->setWidgetLink(TrafficFeed::defaultWidgetLink(clock));
    parts.rulesLink = std::make_shared<FilterRulesLink>(client, parts.rules.get(), defaults);
    parts.rules->setLink(parts.rulesLink);
    auto inspectorLink = std::make_shared<FilterInspectorLink>(client, parts.rules.get(), parts.rulesLink.get());
    parts.inspectorProxy->controller().setLink(inspectorLink);
    // The proxy controller holds the link for as long as the application runs.
    parts.inspectorFeed = std::make_shared<FilterInspectorSessionFeed>(inspectorLink.get(), mainThread);
    parts.inspectorRuleState = std::make_shared<FilterInspectorRuleStateLink>(inspectorLink.get(), client);
    parts.prompts->setLink(std::make_shared<FilterPromptLink>(client, parts.prompts.get()));
    client->start();
  }
  SystemUnitServicesPtr services = environment.unitServices;
  if (!services) throw std::invalid_argument("The application needs its filter unit services.");
  // The helper daemons are systemd units like the filter's.
  if (!environment.model.daemonServices) environment.model.daemonServices = services;
  parts.controller =
      std::make_unique<FilterController>(std::move(services), clock, mainThread, std::move(environment.programFolder));

  auto model = std::make_unique<AppModel>(std::move(parts), isDemo_, std::move(environment.model));
  if (XPCClient* client = model->centres().client()) client->attach(&model->centres().modules());
  QObject::connect(&model->centres().managed(), &ManagedSettingsCenter::interfaceModeWritten, interface_.get(),
                   &InterfaceSettings::reload);
  // The forced mode holds from the moment it is read, demo mode included, whatever writes the
  // stored one.
  const auto followForcedMode = [interface = interface_.get(), managed = &model->centres().managed()] {
    const std::optional<std::string>& forced = managed->settings().mode;
    interface->setForcedMode(forced ? uiModeFromRaw(*forced) : std::nullopt);
  };
  QObject::connect(&model->centres().managed(), &ManagedSettingsCenter::settingsChanged, interface_.get(),
                   followForcedMode);
  followForcedMode();
  interface_->reload();
  model_ = std::move(model);
}

}  // namespace corvane
