#include "corvane/app/shell/MenuBarViewModel.hpp"

#include "corvane/app/shell/MenuCommands.hpp"
#include "corvane/app/shell/QtText.hpp"
#include "corvane/app/shell/SidebarContent.hpp"

namespace corvane {

MenuBarViewModel::MenuBarViewModel(AppModel* model, InterfaceSettings* interface, QObject* parent)
    : QObject(parent), model_(model) {
  root_.reset(new AppModelLink(*model));
  link_.reset(new MenuBarPanelLink(*model, interface));
  const AppModel::Environment& environment = model->environment();
  panel_.reset(new MenuPanelModel(
      MenuPanelModel::Parts{link_.get(), root_.get(), &model->connectionLog(), &model->prompts(), &model->devices(),
                            &model->interfaces(), &model->throughput(), environment.mainThread, environment.clock}));
  const bool off = model->protection().protectionStatus().kind == ProtectionStatus::Case::off;
  throughput_.reset(new GeekThroughputPlateModel(&model->throughput(), environment.defaults, off));
  interfaces_.reset(new GeekInterfacesPlateModel(&model->interfaces(), model->isDemo()));
  if (interface) {
    modeSwitch_.reset(new ModeSwitchModel(interface, true));
    connect(&model->managed(), &ManagedSettingsCenter::settingsChanged, this, &MenuBarViewModel::updateModeSwitch);
    updateModeSwitch();
  }

  connect(&model->protection(), &AppProtection::protectionStatusChanged, this, [this] {
    if (model_) {
      throughput_->setProtectionOff(model_->protection().protectionStatus().kind == ProtectionStatus::Case::off);
    }
    Q_EMIT changed();
  });
  connect(&model->prompts(), &PromptCenter::pendingChanged, this, &MenuBarViewModel::changed);
  connect(&model->rules(), &RulesClient::settingsChanged, this, &MenuBarViewModel::changed);
  connect(&model->devices(), &DeviceCenter::usagesChanged, this, &MenuBarViewModel::changed);
  connect(panel_.get(), &MenuPanelModel::pulseChanged, this, &MenuBarViewModel::pulseChanged);
  connect(panel_.get(), &MenuPanelModel::showPromptPosted, this, &MenuBarViewModel::showPromptPosted);
  connect(panel_.get(), &MenuPanelModel::closePanelRequested, this, &MenuBarViewModel::closePanelRequested);
  connect(link_.get(), &MenuBarPanelLink::setupGuideRequested, this, &MenuBarViewModel::setupGuideRequested);
}

MenuBarViewModel::~MenuBarViewModel() { setPanelVisible(false); }

void MenuBarViewModel::updateModeSwitch() {
  // A profile that sets the mode or locks the settings leaves the switch showing, disabled.
  if (modeSwitch_ && model_) modeSwitch_->setEnabled(modePickerEnabled(model_->managed().settings()));
}

void MenuBarViewModel::setPanelVisible(bool visible, bool altHeld) {
  if (!panel_) return;
  if (visible) {
    if (!panel_->panelVisible()) panel_->panelShown(altHeld);
  } else {
    panel_->panelHidden();
  }
}

QString MenuBarViewModel::symbol() const {
  if (!model_) return {};
  return qText(menuBarSymbol(model_->prompts().pending().size(), model_->protection().protectionStatus()));
}

QString MenuBarViewModel::accessibleLabel() const {
  if (!model_) return {};
  QString label = QStringLiteral("Corvane, ") + statusTitle();
  if (model_->devices().isInUse(CaptureDevice::camera)) label += QStringLiteral(", camera in use");
  if (model_->devices().isInUse(CaptureDevice::microphone)) label += QStringLiteral(", microphone in use");
  return label;
}

QString MenuBarViewModel::statusTitle() const { return model_ ? qText(model_->protection().statusTitle()) : QString(); }

QString MenuBarViewModel::statusSymbol() const {
  if (!model_) return {};
  return qText(sidebarStatus({model_->protection().protectionStatus()}).symbol);
}

bool MenuBarViewModel::promptsWaiting() const { return model_ && !model_->prompts().pending().empty(); }

QString MenuBarViewModel::waitingTitle() const { return promptsWaiting() ? panel_->waitingAccessibility() : QString(); }

void MenuBarViewModel::showWaitingPrompts() {
  if (promptsWaiting()) Q_EMIT showPromptPosted();
}

Tone MenuBarViewModel::statusSymbolTone() const {
  if (!model_) return Tone::Primary;
  return sidebarStatus({model_->protection().protectionStatus()}).symbolTone;
}

}  // namespace corvane
