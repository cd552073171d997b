#include "corvane/app/shell/SidebarModel.hpp"

#include <QStringList>

#include "corvane/app/shell/MenuCommands.hpp"
#include "corvane/app/shell/QtText.hpp"

namespace corvane {

using AccessoryKind = SidebarAccessory::Kind;
static_assert(SidebarModel::NoAccessory == static_cast<int>(AccessoryKind::none) &&
              SidebarModel::PillAccessory == static_cast<int>(AccessoryKind::pill) &&
              SidebarModel::SymbolsAccessory == static_cast<int>(AccessoryKind::symbols) &&
              SidebarModel::SquareAccessory == static_cast<int>(AccessoryKind::square));
SidebarModel::SidebarModel(AppModel* model, Parts parts, InterfaceSettings* interface,
                           OnboardingCoordinator* onboarding, QObject* parent)
    : KeyedRowList(parent),
      model_(model),
      parts_(std::move(parts)),
      interface_(interface),
      onboarding_(onboarding),
      modeSwitch_(std::make_unique<ModeSwitchModel>(interface, false)) {
  const auto changed = [this] { scheduleRefresh(); };
  connect(interface, &InterfaceSettings::modeChanged, this, changed);
  connect(parts_.modules, &ModuleManager::activationsChanged, this, changed);
  connect(parts_.prompts, &PromptCenter::pendingChanged, this, changed);
  connect(parts_.rules, &RulesClient::settingsChanged, this, changed);
  connect(parts_.devices, &DeviceCenter::usagesChanged, this, changed);
  connect(parts_.lan, &LANMonitor::newDeviceIDsChanged, this, changed);
  connect(parts_.lan, &LANMonitor::devicesChanged, this, changed);
  connect(parts_.managed, &ManagedSettingsCenter::settingsChanged, this, changed);
  connect(&model->protection(), &AppProtection::protectionStatusChanged, this, changed);
  connect(&model->protection(), &AppProtection::demoFilterEnabledChanged, this, changed);
  if (XPCClient* client = parts_.client) {
    connect(client, &XPCClient::isConnectedChanged, this, changed);
    connect(client, &XPCClient::refusedByFilterChanged, this, changed);
  }
  connect(&model->navigation(), &AppNavigation::selectedSectionChanged, this, [this] {
    Q_EMIT selectedSectionChanged();
    if (!rows().empty()) Q_EMIT dataChanged(index(0), index(rowCount() - 1), {selectedRole});
  });
  refresh();
}

QVariant SidebarModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const SidebarRow& row = rows()[static_cast<std::size_t>(index.row())];
  switch (role) {
    case sectionRole: return qText(rawValue(row.section));
    case titleRole: return qText(row.title);
    case symbolRole: return qText(row.symbol);
    case iconToneRole: return QVariant::fromValue(row.iconTone);
    case groupRole: return qText(rawValue(row.group));
    case accessoryKindRole: return static_cast<int>(row.accessory.kind);
    case accessoryTextRole: return qText(row.accessory.text);
    case accessorySymbolsRole: {
      QStringList symbols;
      for (const std::string& symbol : row.accessory.symbols) symbols.push_back(qText(symbol));
      return symbols;
    }
    case accessoryToneRole: return QVariant::fromValue(row.accessory.tone);
    case accessoryLabelRole: return qText(row.accessory.accessibilityLabel);
    case selectedRole: return model_ && model_->navigation().selectedSection() == row.section;
    default: return {};
  }
}

QHash<int, QByteArray> SidebarModel::roleNames() const {
  return {{sectionRole, "section"},
          {titleRole, "title"},
          {symbolRole, "symbol"},
          {iconToneRole, "iconTone"},
          {groupRole, "group"},
          {accessoryKindRole, "accessoryKind"},
          {accessoryTextRole, "accessoryText"},
          {accessorySymbolsRole, "accessorySymbols"},
          {accessoryToneRole, "accessoryTone"},
          {accessoryLabelRole, "accessoryLabel"},
          {selectedRole, "selected"}};
}

QString SidebarModel::selectedSection() const {
  return model_ ? qText(rawValue(model_->navigation().selectedSection())) : QString();
}
QString SidebarModel::statusTitle() const { return qText(status_.title); }
QString SidebarModel::statusSymbol() const { return qText(status_.symbol); }
QString SidebarModel::statusDetail() const { return qText(status_.detail); }
QString SidebarModel::statusReason() const { return qText(status_.reason); }
QString SidebarModel::statusAccessibilityLabel() const { return qText(status_.accessibilityLabel); }
QString SidebarModel::statusTooltip() const { return qText(sidebarStatusTooltip); }

QString SidebarModel::groupHeader(const QString& group) const {
  for (SidebarGroup candidate : {SidebarGroup::modules, SidebarGroup::developer}) {
    if (group == qText(rawValue(candidate))) return qText(*header(candidate));
  }
  return {};
}

void SidebarModel::select(const QString& section) {
  const std::optional<AppSection> chosen = appSectionFromRaw(section.toStdString());
  if (chosen && model_) model_->navigation().pickSection(*chosen);
}

void SidebarModel::openGuide() {
  if (onboarding_) onboarding_->setPresented(true);
}

void SidebarModel::flush() {
  if (refreshPosted_) refresh();
}

void SidebarModel::scheduleRefresh() {
  if (refreshPosted_ || !model_) return;
  refreshPosted_ = true;
  const QPointer<SidebarModel> self(this);
  parts_.mainThread->post([self] {
    if (self && self->refreshPosted_) self->refresh();
  });
}

void SidebarModel::refresh() {
  refreshPosted_ = false;
  if (!model_ || !interface_) return;
  AppModel& model = *model_;
  SidebarInputs inputs;
  inputs.mode = interface_->mode();
  inputs.enabledModules = parts_.modules->activations().enabled;
  inputs.pendingPrompts = parts_.prompts->pending().size();
  inputs.settings = parts_.rules->settings();
  inputs.now = parts_.clock->now();
  inputs.cameraInUse = parts_.devices->isInUse(CaptureDevice::camera);
  inputs.microphoneInUse = parts_.devices->isInUse(CaptureDevice::microphone);
  inputs.hasNewDeviceIDs = !parts_.lan->newDeviceIDs().empty();
  inputs.newDeviceCount = parts_.lan->newDevices().size();
  inputs.inspectorActive = model.verdicts().isInspectorActive();
  inputs.status = model.protection().protectionStatus();
  replaceRows(sidebarRows(inputs));

  SidebarStatusInputs statusInputs;
  statusInputs.status = inputs.status;
  statusInputs.isDemo = model.isDemo();
  statusInputs.hasClient = parts_.client != nullptr;
  statusInputs.refusedByFilter = parts_.client && parts_.client->refusedByFilter();
  statusInputs.isFilterOn = model.protection().isFilterOn();
  SidebarStatusContent status = sidebarStatus(statusInputs);
  if (status != status_) {
    status_ = std::move(status);
    Q_EMIT statusChanged();
  }
  modeSwitch_->setEnabled(modePickerEnabled(parts_.managed->settings()));
}

}  // namespace corvane
