#include "corvane/app/shell/AppTrayPanelLink.hpp"

#include "corvane/app/shell/AppOnboarding.hpp"

namespace corvane {

AppTrayPanelLink::AppTrayPanelLink(AppModel& model, Parts parts, InterfaceSettings* interface, QObject* parent)
    : TrayPanelLink(parent), model_(model), parts_(std::move(parts)), interface_(interface) {
  AppProtection& protection = model.protection();
  connect(&protection, &AppProtection::protectionStatusChanged, this, &TrayPanelLink::changed);
  connect(&protection, &AppProtection::demoFilterEnabledChanged, this, &TrayPanelLink::changed);
  connect(&protection, &AppProtection::protectedSinceChanged, this, &TrayPanelLink::changed);
  FilterController& controller = *parts_.sources.controller;
  connect(&controller, &FilterController::isFilterEnabledChanged, this, &TrayPanelLink::changed);
  connect(&controller, &FilterController::filterErrorChanged, this, &TrayPanelLink::changed);
  connect(&controller, &FilterController::unitStateChanged, this, &TrayPanelLink::changed);
  if (XPCClient* client = parts_.client) {
    connect(client, &XPCClient::isConnectedChanged, this, &TrayPanelLink::changed);
  }
  if (interface) connect(interface, &InterfaceSettings::modeChanged, this, &TrayPanelLink::changed);
  // The Inspector row follows the filter settings' capture choices.
  connect(parts_.sources.rules, &RulesClient::settingsChanged, this, &TrayPanelLink::changed);
}

PanelStatusInputs AppTrayPanelLink::statusInputs() const {
  const ProtectionStatus status = model_.protection().protectionStatus();
  PanelStatusInputs inputs;
  inputs.status = status.kind;
  inputs.filterErrorText = status.message.empty() ? parts_.sources.controller->filterErrorText() : status.message;
  inputs.isDemo = model_.isDemo();
  inputs.demoFilterEnabled = model_.protection().demoFilterEnabled();
  inputs.protectedSince = model_.protection().protectedSince();
  return inputs;
}

std::string AppTrayPanelLink::statusTitle() const { return std::string(model_.protection().statusTitle()); }

bool AppTrayPanelLink::filterEnabled() const {
  return model_.isDemo() ? model_.protection().demoFilterEnabled() : parts_.sources.controller->isFilterEnabled();
}

bool AppTrayPanelLink::managedFilter() const {
  return !model_.isDemo() && parts_.sources.controller->filterOwnership() == MDMFilterState::managed;
}

SetupFacts AppTrayPanelLink::setupFacts() const {
  SetupFacts facts;
  if (!model_.isDemo()) {
    // The guide's own facts, so the row counts the steps the guide shows (the connected filter's
    // word first).
    const OnboardingSnapshot snapshot = onboardingSnapshot(model_, parts_.sources);
    facts.extension = snapshot.unitState.kind;
    facts.filterEnabled = snapshot.isFilterEnabled;
    facts.connected = snapshot.isConnected;
    facts.filterError = snapshot.filterError.has_value();
    facts.needsFailModeChoice = snapshot.needsFailModeChoice;
    return facts;
  }
  facts.extension = parts_.sources.controller->unitState().kind;
  facts.filterEnabled = parts_.sources.controller->isFilterEnabled();
  facts.connected = parts_.client != nullptr && parts_.client->isConnected();
  facts.filterError = parts_.sources.controller->filterError().has_value();
  return facts;
}

void AppTrayPanelLink::setProtection(bool on) { model_.protection().setProtection(on); }

bool AppTrayPanelLink::geekMode() const { return interface_ ? interface_->mode() == UIMode::geek : geek_; }

void AppTrayPanelLink::setGeekMode(bool geek) {
  if (interface_) {
    interface_->setMode(geek ? UIMode::geek : UIMode::simple);
    return;
  }
  if (geek == geek_) return;
  geek_ = geek;
  Q_EMIT changed();
}

void AppTrayPanelLink::reconnectFilter() {
  XPCClient* client = parts_.client;
  if (client && !client->isConnected()) client->reconnectNow();
}

}  // namespace corvane
