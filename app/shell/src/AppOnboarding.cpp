#include "corvane/app/shell/AppOnboarding.hpp"

#include "corvane/app/filtercontrol/InstallPlace.hpp"
#include "corvane/app/shell/AppSection.hpp"
#include "corvane/app/shell/CrashGuard.hpp"

namespace corvane {

OnboardingSnapshot onboardingSnapshot(AppModel& model, const OnboardingSources& sources) {
  OnboardingSnapshot snapshot;
  if (model.isDemo()) {
    snapshot.unitState = SystemUnitState::Case::active;
    snapshot.isFilterEnabled = model.protection().demoFilterEnabled();
    snapshot.isConnected = model.protection().isFilterOn();
    return snapshot;
  }
  const FilterController& controller = *sources.controller;
  const ProtectionInputs protection = model.protection().protectionInputs();
  snapshot.isConnected = protection.isFilterOn;
  if (filterSaysItRuns(protection)) {
    // The connected filter says it filters, as the status believes: its install and start steps
    // are done whatever systemd said of its unit (started another way, or not to be asked) and
    // whatever an earlier start reported.
    snapshot.unitState = SystemUnitState::Case::active;
    snapshot.isFilterEnabled = filteringSwitchedOn(protection);
    if (!snapshot.isFilterEnabled) snapshot.filterError = controller.filterError();
  } else {
    snapshot.unitState = controller.unitState();
    // systemd could not be asked: that, not a missing package, is what the guide has to say.
    if (controller.lookupError() && snapshot.unitState.kind == SystemUnitState::Case::notInstalled) {
      snapshot.unitState = SystemUnitState::error(*controller.lookupError());
    }
    snapshot.isFilterEnabled = controller.isFilterEnabled();
    snapshot.filterError = controller.filterError();
  }
  const ManagedSettings& managed = sources.managed->settings();
  snapshot.needsFailModeChoice =
      needsFailModeChoice(managed.crashResponse.has_value(), managed.lockSettings, sources.rules->hasFilterSettings(),
                          sources.rules->settings().crashResponseChoice != CrashResponseChoice::unset);
  return snapshot;
}

void evaluateOnboarding(OnboardingCoordinator& coordinator, AppModel& model, const AppOnboarding::Parts& parts) {
  if (!parts.defaults) return;
  const QPointer<AppModel> target(&model);
  coordinator.evaluate(
      {model.isDemo(), onboardingSnapshot(model, parts.sources), parts.sources.controller->filterOwnership()},
      *parts.defaults, [target] {
        if (target) target->protection().setProtection(true);
      });
}

AppOnboarding::AppOnboarding(AppModel* model, Parts parts, InterfaceSettings* interface,
                             OnboardingCoordinator* coordinator, OpenInstalled openInstalled, QObject* parent)
    : QObject(parent), model_(model), parts_(std::move(parts)), interface_(interface), coordinator_(coordinator) {
  OnboardingViewModel::Actions actions;
  actions.activate = [this] {
    if (model_) parts_.sources.controller->activate();
  };
  actions.recheck = [this] {
    if (model_) model_->protection().activateFilterUnit();
  };
  actions.enableProtection = [this] {
    if (model_) model_->protection().setProtection(true);
  };
  // The one fail-mode sequence: the settings, the heartbeat for the new mode, then a check-in.
  actions.chooseFailMode = [this](const std::string& value) {
    if (!model_) return;
    parts_.sources.rules->setCrashResponse(value == "block" ? CrashResponse::block : CrashResponse::keepOpen);
    parts_.crashGuard->startHeartbeat();
    parts_.crashGuard->checkIn();
  };
  actions.setMode = [this](const std::string& value) {
    if (!interface_) return;
    if (const std::optional<UIMode> mode = uiModeFromRaw(value)) interface_->setMode(*mode);
  };
  actions.openInstalled = std::move(openInstalled);
  actions.finish = [this] {
    if (model_ && coordinator_ && parts_.defaults) coordinator_->finish(*parts_.defaults);
  };
  guide_ = std::make_unique<OnboardingViewModel>(coordinator, std::move(actions));
  if (!model) return;
  guide_->setDemo(model->isDemo());
  guide_->setRunsElsewhere(InstallPlace::needsMove(parts_.sources.controller->programFolder()));
  if (interface) {
    guide_->setStoredMode(QString::fromUtf8(rawValue(interface->mode()).data()));
    connect(interface, &InterfaceSettings::modeChanged, this,
            [this] { guide_->setStoredMode(QString::fromUtf8(rawValue(interface_->mode()).data())); });
  }
  FilterController* controller = parts_.sources.controller;
  for (auto signal : {&FilterController::unitStateChanged, &FilterController::isFilterEnabledChanged,
                      &FilterController::filterErrorChanged, &FilterController::filterOwnershipChanged,
                      &FilterController::lookupErrorChanged, &FilterController::filterReportsRunningChanged,
                      &FilterController::hasConfigurationChanged}) {
    connect(controller, signal, this, &AppOnboarding::refresh);
  }
  connect(&model->protection(), &AppProtection::protectionStatusChanged, this, &AppOnboarding::refresh);
  if (parts_.client) connect(parts_.client, &XPCClient::isConnectedChanged, this, &AppOnboarding::refresh);
  connect(&model->protection(), &AppProtection::demoFilterEnabledChanged, this, &AppOnboarding::refresh);
  connect(parts_.sources.rules, &RulesClient::settingsChanged, this, &AppOnboarding::refresh);
  connect(parts_.sources.rules, &RulesClient::hasFilterSettingsChanged, this, &AppOnboarding::refresh);
  connect(parts_.sources.managed, &ManagedSettingsCenter::settingsChanged, this, &AppOnboarding::refresh);
  guide_->setSnapshot(onboardingSnapshot(*model, parts_.sources));
}

void AppOnboarding::refresh() {
  if (!model_ || refreshing_) return;
  // Switching protection on from an evaluation changes the sources again: one pass at a time.
  refreshing_ = true;
  guide_->setSnapshot(onboardingSnapshot(*model_, parts_.sources));
  if (coordinator_) evaluateOnboarding(*coordinator_, *model_, parts_);
  refreshing_ = false;
}

}  // namespace corvane
