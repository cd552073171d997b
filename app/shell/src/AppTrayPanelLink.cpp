#include "corvane/app/shell/AppTrayPanelLink.hpp"

#include "corvane/app/shell/AppOnboarding.hpp"
#include "corvane/app/shell/ShellComposition.hpp"

namespace corvane {

AppTrayPanelLink::AppTrayPanelLink(AppModel& model, InterfaceSettings* interface, QObject* parent)
    : TrayPanelLink(parent), model_(model), interface_(interface) {
  AppProtection& protection = model.protection();
  connect(&protection, &AppProtection::protectionStatusChanged, this, &TrayPanelLink::changed);
  connect(&protection, &AppProtection::demoFilterEnabledChanged, this, &TrayPanelLink::changed);
  connect(&protection, &AppProtection::protectedSinceChanged, this, &TrayPanelLink::changed);
  FilterController& controller = model.centres().controller();
  connect(&controller, &FilterController::isFilterEnabledChanged, this, &TrayPanelLink::changed);
  connect(&controller, &FilterController::filterErrorChanged, this, &TrayPanelLink::changed);
  connect(&controller, &FilterController::unitStateChanged, this, &TrayPanelLink::changed);
  if (XPCClient* client = model.centres().client()) {
    connect(client, &XPCClient::isConnectedChanged, this, &TrayPanelLink::changed);
  }
  if (interface) connect(interface, &InterfaceSettings::modeChanged, this, &TrayPanelLink::changed);
  // The Inspector row follows the filter settings' capture choices.
  connect(&model.centres().rules(), &RulesClient::settingsChanged, this, &TrayPanelLink::changed);
}

PanelStatusInputs AppTrayPanelLink::statusInputs() const {
  const ProtectionStatus status = model_.protection().protectionStatus();
  PanelStatusInputs inputs;
  inputs.status = status.kind;
  inputs.filterErrorText = status.message.empty() ? model_.centres().controller().filterErrorText() : status.message;
  inputs.isDemo = model_.isDemo();
  inputs.demoFilterEnabled = model_.protection().demoFilterEnabled();
  inputs.protectedSince = model_.protection().protectedSince();
  return inputs;
}

std::string AppTrayPanelLink::statusTitle() const { return std::string(model_.protection().statusTitle()); }

bool AppTrayPanelLink::filterEnabled() const {
  return model_.isDemo() ? model_.protection().demoFilterEnabled() : model_.centres().controller().isFilterEnabled();
}

bool AppTrayPanelLink::managedFilter() const {
  return !model_.isDemo() && model_.centres().controller().filterOwnership() == MDMFilterState::managed;
}

SetupFacts AppTrayPanelLink::setupFacts() const {
  SetupFacts facts;
  if (!model_.isDemo()) {
    // The guide's own facts, so the row counts the steps the guide shows (the connected filter's
    // word first).
    const OnboardingSnapshot snapshot = onboardingSnapshot(model_, onboardingSources(model_.centres()));
    facts.extension = snapshot.unitState.kind;
    facts.filterEnabled = snapshot.isFilterEnabled;
    facts.connected = snapshot.isConnected;
    facts.filterError = snapshot.filterError.has_value();
    facts.needsFailModeChoice = snapshot.needsFailModeChoice;
    return facts;
  }
  facts.extension = model_.centres().controller().unitState().kind;
  facts.filterEnabled = model_.centres().controller().isFilterEnabled();
  facts.connected = model_.centres().client() != nullptr && model_.centres().client()->isConnected();
  facts.filterError = model_.centres().controller().filterError().has_value();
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
  XPCClient* client = model_.centres().client();
  if (client && !client->isConnected()) client->reconnectNow();
}

}  // namespace corvane
