#include "corvane/app/shell/AppProtection.hpp"

#include <utility>

namespace corvane {

AppProtection::AppProtection(Inputs inputs, std::optional<Date> demoProtectedSince, QObject* parent)
    : QObject(parent),
      inputs_(std::move(inputs)),
      controller_(inputs_.controller),
      client_(inputs_.client),
      rules_(inputs_.rules),
      protectedSince_(inputs_.isDemo ? demoProtectedSince : std::nullopt) {
  track();
}

void AppProtection::setDemoFilterEnabled(bool enabled) {
  if (demoFilterEnabled_ == enabled) return;
  demoFilterEnabled_ = enabled;
  Q_EMIT demoFilterEnabledChanged();
}

void AppProtection::setProtectedSince(std::optional<Date> moment) {
  if (protectedSince_ == moment) return;
  protectedSince_ = moment;
  Q_EMIT protectedSinceChanged();
}

ProtectionStatus AppProtection::protectionStatus() const { return corvane::protectionStatus(protectionInputs()); }

ProtectionInputs AppProtection::protectionInputs() const {
  ProtectionInputs inputs;
  inputs.isDemo = inputs_.isDemo;
  inputs.demoFilterEnabled = demoFilterEnabled_;
  if (controller_) {
    inputs.filterError = controller_->filterError();
    inputs.lookupError = controller_->lookupError();
    inputs.hasConfiguration = controller_->hasConfiguration();
    inputs.filterReportsRunning = controller_->filterReportsRunning();
    inputs.unitState = controller_->unitState();
    inputs.isFilterEnabled = controller_->isFilterEnabled();
    inputs.health = controller_->health();
  }
  inputs.isFilterOn = isFilterOn();
  if (rules_) inputs.settings = rules_->settings();
  inputs.now = inputs_.clock->now();
  return inputs;
}

std::string_view AppProtection::statusTitle() const {
  return corvane::statusTitle(protectionStatus(), rules_ ? rules_->settings() : FilterSettings{}, inputs_.clock->now());
}

bool AppProtection::isFilterOn() const {
  if (inputs_.isDemo) return demoFilterEnabled_;
  return client_ && client_->isConnected();
}

void AppProtection::setProtection(bool on) {
  if (!on && inputs_.offForbidden && inputs_.offForbidden()) return;
  if (inputs_.isDemo) {
    setDemoFilterEnabled(on);
    return;
  }
  const QPointer<FilterController> controller = controller_;
  inputs_.mainThread->post([controller, on] {
    if (controller) controller->setFilterEnabled(on);
  });
}

void AppProtection::activateFilterUnit() {
  if (inputs_.isDemo || !controller_) return;
  const SystemUnitState::Case state = controller_->unitState().kind;
  if (controller_->filterError() && state == SystemUnitState::Case::active) {
    const QPointer<FilterController> controller = controller_;
    inputs_.mainThread->post([controller] {
      if (controller) controller->setFilterEnabled(true);
    });
    return;
  }
  if (state == SystemUnitState::Case::error) {
    controller_->activate();
  } else {
    controller_->requestProperties();
  }
}

void AppProtection::updateProtectedSince(Date now) {
  if (protectionStatus().judgesTraffic()) {
    if (!protectedSince_) setProtectedSince(now);
  } else {
    setProtectedSince(std::nullopt);
  }
}

void AppProtection::track() {
  const auto changed = [this] { inputChanged(); };
  if (controller_) {
    connect(controller_, &FilterController::unitStateChanged, this, changed);
    connect(controller_, &FilterController::isFilterEnabledChanged, this, changed);
    connect(controller_, &FilterController::filterErrorChanged, this, changed);
    connect(controller_, &FilterController::healthChanged, this, changed);
    connect(controller_, &FilterController::lookupErrorChanged, this, changed);
    connect(controller_, &FilterController::filterReportsRunningChanged, this, changed);
    connect(controller_, &FilterController::hasConfigurationChanged, this, changed);
  }
  if (rules_) connect(rules_, &FilterSettingsState::settingsChanged, this, changed);
  connect(this, &AppProtection::demoFilterEnabledChanged, this, changed);
  if (client_) connect(client_, &XPCClient::isConnectedChanged, this, changed);
  trackedStatus_ = protectionStatus();
  updateProtectedSince(inputs_.clock->now());
}

void AppProtection::inputChanged() {
  // The change handler only schedules: several inputs changing together are looked at once.
  if (recheckPosted_) return;
  recheckPosted_ = true;
  const QPointer<AppProtection> self(this);
  inputs_.mainThread->post([self] {
    if (!self) return;
    self->recheckPosted_ = false;
    const ProtectionStatus status = self->protectionStatus();
    self->updateProtectedSince(self->inputs_.clock->now());
    if (status == self->trackedStatus_) return;
    self->trackedStatus_ = status;
    Q_EMIT self->protectionStatusChanged();
  });
}

}  // namespace corvane
