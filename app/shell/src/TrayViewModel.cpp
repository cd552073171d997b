#include "corvane/app/shell/TrayViewModel.hpp"

#include "corvane/app/shell/MenuCommands.hpp"
#include "corvane/app/shell/QtText.hpp"
#include "corvane/app/shell/SidebarContent.hpp"

namespace corvane {

TrayViewModel::TrayViewModel(AppModel* model, Parts parts, InterfaceSettings* interface, QObject* parent)
    : QObject(parent), model_(model), prompts_(parts.prompts), devices_(parts.devices), managed_(parts.managed) {
  root_.reset(new AppModelLink(*model, std::move(parts.root)));
  link_.reset(new AppTrayPanelLink(*model, std::move(parts.link), interface));
  panel_.reset(new TrayPanelModel(TrayPanelModel::Parts{link_.get(), root_.get(), parts.connectionLog, parts.prompts,
                                                        parts.devices, parts.interfaces, parts.throughput,
                                                        parts.mainThread, parts.clock, parts.programEntries}));
  const bool off = model->protection().protectionStatus().kind == ProtectionStatus::Case::off;
  throughput_.reset(new GeekThroughputPlateModel(parts.throughput, parts.defaults, off));
  interfaces_.reset(new GeekInterfacesPlateModel(parts.interfaces, model->isDemo()));
  if (interface) {
    modeSwitch_.reset(new ModeSwitchModel(interface, true));
    connect(managed_, &ManagedSettingsCenter::settingsChanged, this, &TrayViewModel::updateModeSwitch);
    updateModeSwitch();
  }

  connect(&model->protection(), &AppProtection::protectionStatusChanged, this, [this] {
    if (model_) {
      throughput_->setProtectionOff(model_->protection().protectionStatus().kind == ProtectionStatus::Case::off);
    }
    Q_EMIT changed();
  });
  connect(prompts_, &PromptCenter::pendingChanged, this, &TrayViewModel::changed);
  connect(parts.rules, &RulesClient::settingsChanged, this, &TrayViewModel::changed);
  connect(devices_, &DeviceCenter::usagesChanged, this, &TrayViewModel::changed);
  connect(panel_.get(), &TrayPanelModel::pulseChanged, this, &TrayViewModel::pulseChanged);
  connect(panel_.get(), &TrayPanelModel::showPromptPosted, this, &TrayViewModel::showPromptPosted);
  connect(panel_.get(), &TrayPanelModel::closePanelRequested, this, &TrayViewModel::closePanelRequested);
  connect(link_.get(), &AppTrayPanelLink::setupGuideRequested, this, &TrayViewModel::setupGuideRequested);
}

TrayViewModel::~TrayViewModel() { setPanelVisible(false); }

void TrayViewModel::updateModeSwitch() {
  // A profile that sets the mode or locks the settings leaves the switch showing, disabled.
  if (modeSwitch_ && model_) modeSwitch_->setEnabled(modePickerEnabled(managed_->settings()));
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
  return qText(traySymbol(prompts_->pending().size(), model_->protection().protectionStatus()));
}

QString TrayViewModel::accessibleLabel() const {
  if (!model_) return {};
  QString label = QStringLiteral("Corvane, ") + statusTitle();
  if (devices_->isInUse(CaptureDevice::camera)) label += QStringLiteral(", camera in use");
  if (devices_->isInUse(CaptureDevice::microphone)) label += QStringLiteral(", microphone in use");
  return label;
}

QString TrayViewModel::statusTitle() const { return model_ ? qText(model_->protection().statusTitle()) : QString(); }

QString TrayViewModel::statusSymbol() const {
  if (!model_) return {};
  return qText(sidebarStatus({model_->protection().protectionStatus()}).symbol);
}

bool TrayViewModel::promptsWaiting() const { return model_ && !prompts_->pending().empty(); }

QString TrayViewModel::waitingTitle() const { return promptsWaiting() ? panel_->waitingAccessibility() : QString(); }

void TrayViewModel::showWaitingPrompts() {
  if (promptsWaiting()) Q_EMIT showPromptPosted();
}

Tone TrayViewModel::statusSymbolTone() const {
  if (!model_) return Tone::Primary;
  return sidebarStatus({model_->protection().protectionStatus()}).symbolTone;
}

}  // namespace corvane
