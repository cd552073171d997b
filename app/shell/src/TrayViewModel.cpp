#include "corvane/app/shell/TrayViewModel.hpp"

#include "corvane/app/shell/MenuCommands.hpp"
#include "corvane/app/shell/QtText.hpp"
#include "corvane/app/shell/ShellComposition.hpp"
#include "corvane/app/shell/SidebarContent.hpp"

namespace corvane {

TrayViewModel::TrayViewModel(AppModel* model, InterfaceSettings* interface, QObject* parent)
    : QObject(parent), model_(model) {
  root_.reset(new AppModelLink(*model, modelLinkParts(model->centres())));
  link_.reset(new AppTrayPanelLink(*model, trayPanelLinkParts(model->centres()), interface));
  const AppCentres::Environment& environment = model->centres().environment();
  panel_.reset(new TrayPanelModel(
      TrayPanelModel::Parts{link_.get(), root_.get(), &model->centres().connectionLog(), &model->centres().prompts(),
                            &model->centres().devices(), &model->centres().interfaces(), &model->centres().throughput(),
                            environment.mainThread, environment.clock, environment.programEntries}));
  const bool off = model->protection().protectionStatus().kind == ProtectionStatus::Case::off;
  throughput_.reset(new GeekThroughputPlateModel(&model->centres().throughput(), environment.defaults, off));
  interfaces_.reset(new GeekInterfacesPlateModel(&model->centres().interfaces(), model->isDemo()));
  if (interface) {
    modeSwitch_.reset(new ModeSwitchModel(interface, true));
    connect(&model->centres().managed(), &ManagedSettingsCenter::settingsChanged, this,
            &TrayViewModel::updateModeSwitch);
    updateModeSwitch();
  }

  connect(&model->protection(), &AppProtection::protectionStatusChanged, this, [this] {
    if (model_) {
      throughput_->setProtectionOff(model_->protection().protectionStatus().kind == ProtectionStatus::Case::off);
    }
    Q_EMIT changed();
  });
  connect(&model->centres().prompts(), &PromptCenter::pendingChanged, this, &TrayViewModel::changed);
  connect(&model->centres().rules(), &RulesClient::settingsChanged, this, &TrayViewModel::changed);
  connect(&model->centres().devices(), &DeviceCenter::usagesChanged, this, &TrayViewModel::changed);
  connect(panel_.get(), &TrayPanelModel::pulseChanged, this, &TrayViewModel::pulseChanged);
  connect(panel_.get(), &TrayPanelModel::showPromptPosted, this, &TrayViewModel::showPromptPosted);
  connect(panel_.get(), &TrayPanelModel::closePanelRequested, this, &TrayViewModel::closePanelRequested);
  connect(link_.get(), &AppTrayPanelLink::setupGuideRequested, this, &TrayViewModel::setupGuideRequested);
}

TrayViewModel::~TrayViewModel() { setPanelVisible(false); }

void TrayViewModel::updateModeSwitch() {
  // A profile that sets the mode or locks the settings leaves the switch showing, disabled.
  if (modeSwitch_ && model_) modeSwitch_->setEnabled(modePickerEnabled(model_->centres().managed().settings()));
}

void TrayViewModel::setPanelVisible(bool visible, bool altHeld) {
  if (!panel_) return;
  if (visible) {
    if (!panel_->panelVisible()) panel_->panelShown(altHeld);
  } else {
    panel_->panelHidden();
  }
}

QString TrayViewModel::symbol() const {
  if (!model_) return {};
  return qText(traySymbol(model_->centres().prompts().pending().size(), model_->protection().protectionStatus()));
}

QString TrayViewModel::accessibleLabel() const {
  if (!model_) return {};
  QString label = QStringLiteral("Corvane, ") + statusTitle();
  if (model_->centres().devices().isInUse(CaptureDevice::camera)) label += QStringLiteral(", camera in use");
  if (model_->centres().devices().isInUse(CaptureDevice::microphone)) label += QStringLiteral(", microphone in use");
  return label;
}

QString TrayViewModel::statusTitle() const { return model_ ? qText(model_->protection().statusTitle()) : QString(); }

QString TrayViewModel::statusSymbol() const {
  if (!model_) return {};
  return qText(sidebarStatus({model_->protection().protectionStatus()}).symbol);
}

bool TrayViewModel::promptsWaiting() const { return model_ && !model_->centres().prompts().pending().empty(); }

QString TrayViewModel::waitingTitle() const { return promptsWaiting() ? panel_->waitingAccessibility() : QString(); }

void TrayViewModel::showWaitingPrompts() {
  if (promptsWaiting()) Q_EMIT showPromptPosted();
}

Tone TrayViewModel::statusSymbolTone() const {
  if (!model_) return Tone::Primary;
  return sidebarStatus({model_->protection().protectionStatus()}).symbolTone;
}

}  // namespace corvane
