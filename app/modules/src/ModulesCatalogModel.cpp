#include "corvane/app/modules/ModulesCatalogModel.hpp"

#include "corvane/app/kit/SystemSettings.hpp"

#include "corvane/app/modules/ModulePanelModels.hpp"

#include <QVariantMap>
#include <algorithm>
#include <type_traits>
#include <utility>
#include <variant>

namespace corvane {
namespace {

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QVariantMap fact(const QString& title, const QString& value) {
  return QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("value"), value}};
}

}  // namespace

Tone dotTone(std::optional<Tone> tone) { return tone.value_or(Tone::Secondary); }

QVariant ModuleRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const Row& row = rows()[static_cast<std::size_t>(index.row())];
  switch (role) {
    case IdRole: return q(rawValue(row.id));
    case NameRole: return row.name;
    case SymbolRole: return row.symbol;
    case StatusRole: return row.status;
    case ToneRole: return QVariant::fromValue(dotTone(row.tone));
    case DotShownRole: return row.tone.has_value();
    case ControlRole: return row.control;
    case ButtonTitleRole: return row.buttonTitle;
    case OnRole: return row.on;
    case SelectedRole: return row.selected;
    case ControlKindRole: return row.controlKind;
    case FillRole: return QVariant::fromValue(row.selected ? Tone::Selection : Tone::Clear);
    case SymbolToneRole: return QVariant::fromValue(row.on ? Tone::Accent : Tone::Tertiary);
    default: return {};
  }
}

QHash<int, QByteArray> ModuleRowsModel::roleNames() const {
  return {{IdRole, "moduleId"},
          {NameRole, "name"},
          {SymbolRole, "symbol"},
          {StatusRole, "status"},
          {ToneRole, "tone"},
          {ControlRole, "control"},
          {ButtonTitleRole, "buttonTitle"},
          {OnRole, "on"},
          {SelectedRole, "selected"},
          {ControlKindRole, "controlKind"},
          {DotShownRole, "dotShown"},
          {FillRole, "fill"},
          {SymbolToneRole, "symbolTone"}};
}

QString ModuleRowsModel::controlName(Control control) {
  switch (control) {
    case InstallControl: return QStringLiteral("install");
    case SwitchControl: return QStringLiteral("switch");
    case SoonControl: return QStringLiteral("soon");
  }
  return {};
}

ModulesCatalogModel::ModulesCatalogModel(ModuleManager* modules, FilterSettingsState* rules,
                                         SceneProfilesManager* profiles, QObject* parent)
    : QObject(parent), modules_(modules), rules_(rules), profiles_(profiles), rows_(this) {
  const auto update = [this] { refresh(); };
  if (modules_) {
    connect(modules_, &ModuleManager::activationsChanged, this, update);
    connect(modules_, &ModuleManager::inboundBlocksChanged, this, update);
    connect(&modules_->blocklist(), &BlocklistCenter::mergedCountChanged, this, update);
    connect(&modules_->blocklist(), &BlocklistCenter::rowsChanged, this, update);
    connect(&modules_->dns().helper(), &DNSHelperClient::stateChanged, this, update);
    connect(&modules_->processGuard(), &ProcessGuardCenter::guardChanged, this, update);
    connect(&modules_->wifiGuard(), &WifiGuardCenter::networksChanged, this, update);
    connect(&modules_->throttle(), &ThrottleCenter::configChanged, this, update);
    connect(&modules_->vpnKillSwitch(), &VPNKillSwitchCenter::tunnelChanged, this, update);
    connect(&modules_->geo(), &GeoDatabaseManager::databaseChanged, this, update);
    connect(&modules_->throttle().helper(), &ThrottleHelperClient::stateChanged, this, update);
  }
  QPointer<ModuleManager> manager = modules_;
  processGuardPanel_ = new ProcessGuardDetailModel(
      modules_ ? &modules_->processGuard() : nullptr,
      [manager] { return manager && manager->isInstalled(ModuleID::processGuard); }, this);
  processGuardPanel_->setGeekMode(geekMode_);
  wifiGuardPanel_ = new WifiGuardDetailModel(
      modules_ ? &modules_->wifiGuard() : nullptr, rules_,
      [] {
        SystemSettings(settingsDesktopFrom(qEnvironmentVariable("XDG_CURRENT_DESKTOP")))
            .open(SystemSettingsPane::notifications);
      },
      this);
  throttlePanel_ = new ThrottleDetailModel(
      modules_ ? &modules_->throttle() : nullptr,
      [manager] { return manager ? manager->recentConnections() : std::vector<FlowEvent>{}; }, this);
  killSwitchPanel_ = new VPNKillSwitchDetailModel(
      modules_ ? &modules_->vpnKillSwitch() : nullptr,
      [manager] {
        if (manager) manager->setEnabled(ModuleID::vpnKillSwitch, false);
      },
      this);
  if (modules_) {
    connect(modules_, &ModuleManager::activationsChanged, processGuardPanel_, &ProcessGuardDetailModel::refresh);
  }
  if (rules_) connect(rules_, &FilterSettingsState::settingsChanged, this, update);
  if (profiles_) connect(profiles_, &SceneProfilesManager::profilesChanged, this, update);
  refresh();
}

ModuleStatusLine ModulesCatalogModel::statusLine(ModuleID id) const {
  ModuleStatusInputs in;
  if (modules_) {
    ModuleManager& m = *modules_;
    in.installed = m.isInstalled(id);
    in.enabled = m.isOn(id);
    // The count the blocklist's own page heads with, so the two never disagree.
    in.blocklistDomains = m.blocklist().mergedCount();
    const auto& lists = m.blocklist().rows();
    in.blocklistUpdating = std::any_of(lists.begin(), lists.end(), [](const auto& row) { return row.updating; });
    in.inboundBlocks = m.inboundBlocks().entries.size();
    in.killSwitchBlocking = m.vpnKillSwitch().isBlocking();
    in.killSwitchTunnelUp = killSwitchPhase(m.vpnKillSwitch()) == VPNKillSwitchPhase::up;
    in.killSwitchInterface = m.vpnKillSwitch().interfaceName();
    if (m.geo().database() && m.geo().installation()) in.geoVersion = m.geo().installation()->version;
    in.geoProblem = m.geo().problem();
    const ThrottleCenter& throttle = m.throttle();
    in.shaperEnabled = throttle.helper().state().kind == ThrottleHelperClient::State::Kind::enabled;
    if (throttle.config().cap.inForce()) in.throttleCap = throttle.config().cap.rate.label();
    in.throttleLimits = throttle.config().activeRules().size();
    const WifiGuardCenter& wifi = m.wifiGuard();
    using Network = ModuleStatusInputs::Network;
    in.wifiNetwork = !wifi.currentNetwork()                             ? Network::none
                     : wifi.currentNetwork()->kind != NetworkKind::wifi ? Network::notWifi
                     : wifi.isGuarding()                                ? Network::untrusted
                                                                        : Network::trusted;
    if (m.processGuard().hasGuard()) {
      in.guardChain = m.processGuard().healthChain(true);
      in.guardMode = guardModeLabel(m.processGuard().effectiveMode());
    }
    if (CLIInstaller* cli = m.cliInstaller()) {
      using Link = ModuleStatusInputs::CLILink;
      in.cliLink = std::visit(
          [](const auto& status) {
            using S = std::decay_t<decltype(status)>;
            if constexpr (std::is_same_v<S, CLIInstall::Installed>) return Link::linked;
            if constexpr (std::is_same_v<S, CLIInstall::Foreign>) return Link::foreign;
            if constexpr (std::is_same_v<S, CLIInstall::Stale>) return Link::stale;
            return Link::notLinked;
          },
          cli->status());
      in.cliError = cli->lastError();
    }
    using Helper = ModuleStatusInputs::Helper;
    switch (m.dns().helper().state().kind) {
      case DNSHelperClient::State::Kind::enabled: in.dnsHelper = Helper::enabled; break;
      case DNSHelperClient::State::Kind::requiresApproval: in.dnsHelper = Helper::requiresApproval; break;
      case DNSHelperClient::State::Kind::unavailable: in.dnsHelper = Helper::unavailable; break;
      case DNSHelperClient::State::Kind::notRegistered: in.dnsHelper = Helper::notRegistered; break;
    }
  }
  if (rules_) {
    in.measureTraffic = rules_->settings().measureTraffic;
    in.inspectorOn = rules_->settings().inspector.enabled;
    in.inspectorApps = rules_->settings().inspector.apps.size();
  }
  if (dataBudgetLine) in.dataBudgetLine = dataBudgetLine();
  if (profiles_) {
    if (auto active = profiles_->activeProfile()) in.profileInEffect = active->name;
  }
  return moduleStatusLine(ModuleManifest::manifest(id), in);
}

void ModulesCatalogModel::refresh() {
  std::vector<ModuleRowsModel::Row> rows;
  for (const ModuleManifest& m : ModuleManifest::all()) {
    const ModuleStatusLine line = statusLine(m.id);
    ModuleRowsModel::Row row{m.id, q(m.name), q(m.symbol), q(line.text), line.tone, {}, {}, false, false};
    const bool installed = modules_ && modules_->isInstalled(m.id);
    row.controlKind = m.availability != ModuleManifest::Availability::available ? ModuleRowsModel::SoonControl
                      : installed                                               ? ModuleRowsModel::SwitchControl
                                                                                : ModuleRowsModel::InstallControl;
    row.control = ModuleRowsModel::controlName(static_cast<ModuleRowsModel::Control>(row.controlKind));
    row.buttonTitle = q(installTitle(m));
    row.on = modules_ && modules_->isOn(m.id);
    row.selected = m.id == selected_;
    rows.push_back(std::move(row));
  }
  rows_.replaceRows(std::move(rows));
  Q_EMIT changed();
}

QString ModulesCatalogModel::paneSubtitle() const {
  return QStringLiteral(
      "Build Corvane out of the parts you need. Each module can be installed, switched off and "
      "removed on its own.");
}

int ModulesCatalogModel::selectedIndex() const {
  const auto& all = ModuleManifest::all();
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].id == selected_) return static_cast<int>(i);
  }
  return 0;
}

QString ModulesCatalogModel::detailName() const { return q(ModuleManifest::manifest(selected_).name); }
QString ModulesCatalogModel::detailSymbol() const { return q(ModuleManifest::manifest(selected_).symbol); }
QString ModulesCatalogModel::detailSummary() const { return q(ModuleManifest::manifest(selected_).summary); }
QString ModulesCatalogModel::detailStatus() const { return q(statusLine(selected_).text); }
Tone ModulesCatalogModel::detailTone() const { return statusLine(selected_).tone.value_or(Tone::Secondary); }
bool ModulesCatalogModel::detailDotShown() const { return statusLine(selected_).tone.has_value(); }

QVariantList ModulesCatalogModel::detailFacts() const {
  QVariantList facts;
  facts.append(fact(QStringLiteral("Sidebar tab"), q(moduleSidebarTabFact(selected_))));
  facts.append(fact(QStringLiteral("Profiles"), q(moduleProfilesFact(selected_))));
  facts.append(fact(QStringLiteral("Needs"), q(moduleNeeds(selected_))));
  return facts;
}

QString ModulesCatalogModel::detailExplanation() const {
  // The Inspector's panel says itself what installing does.
  if (selected_ == ModuleID::inspector) return {};
  if (!detailInstalled()) return q(moduleNotInstalledText(ModuleManifest::manifest(selected_)));
  return {};
}

QString ModulesCatalogModel::detailOffNotice() const {
  if (!detailInstalled() || detailOn()) return {};
  return q(moduleOffNotice(ModuleManifest::manifest(selected_)).value_or(std::string()));
}

QString ModulesCatalogModel::dataBudgetFallback() const {
  if (dataBudgetLine || !detailOn() || selected_ != ModuleID::dataBudget) return {};
  return QStringLiteral(
      "Set a monthly budget for an app on metered networks; Corvane warns you when it runs "
      "over. The budgets appear here once traffic is measured.");
}

ModulesCatalogModel::Panel ModulesCatalogModel::panel() const {
  switch (selected_) {
    case ModuleID::inspector:
      if (!detailInstalled()) return InspectorMissingPanel;
      return detailOn() ? InspectorOnPanel : InspectorOffPanel;
    // The terminal monitor's panel holds the link, so it shows installed, on or off.
    case ModuleID::terminalMonitor: return detailInstalled() ? TerminalPanel : NoPanel;
    default: break;
  }
  // Every other module shows its own page only while on: off, the pane says so instead.
  if (!detailOn()) return NoPanel;
  switch (selected_) {
    case ModuleID::dataBudget: return DataBudgetPanel;
    case ModuleID::trackerBlocker: return BlocklistPanel;
    case ModuleID::inboundFirewall: return InboundPanel;
    case ModuleID::sceneProfiles: return ProfilesPanel;
    case ModuleID::processGuard: return ProcessGuardPanel;
    case ModuleID::wifiGuard: return WifiGuardPanel;
    case ModuleID::throttle: return ThrottlePanel;
    case ModuleID::vpnKillSwitch: return KillSwitchPanel;
    default: return NoPanel;
  }
}

QString ModulesCatalogModel::detailPanel() const {
  switch (panel()) {
    case DataBudgetPanel: return QStringLiteral("dataBudget");
    case BlocklistPanel: return QStringLiteral("blocklist");
    case InboundPanel: return QStringLiteral("inbound");
    case InspectorMissingPanel:
    case InspectorOffPanel:
    case InspectorOnPanel: return QStringLiteral("inspector");
    case ProfilesPanel: return QStringLiteral("profiles");
    case TerminalPanel: return QStringLiteral("terminal");
    case ProcessGuardPanel: return QStringLiteral("processGuard");
    case WifiGuardPanel: return QStringLiteral("wifiGuard");
    case ThrottlePanel: return QStringLiteral("throttle");
    case KillSwitchPanel: return QStringLiteral("killSwitch");
    case NoPanel: return {};
  }
  return {};
}

QString ModulesCatalogModel::inspectorState() const {
  if (!modules_ || !modules_->isInstalled(ModuleID::inspector)) return QStringLiteral("missing");
  return modules_->isOn(ModuleID::inspector) ? QStringLiteral("on") : QStringLiteral("off");
}

QString ModulesCatalogModel::inspectorMissingText() const {
  return QStringLiteral(
      "Its code already ships inside Corvane. Installing turns the module on and adds the Inspector "
      "tab in Geek mode.");
}

bool ModulesCatalogModel::profileInEffect() const { return profiles_ && profiles_->activeProfile().has_value(); }

QString ModulesCatalogModel::profileInEffectTitle() const {
  if (profiles_) {
    if (auto active = profiles_->activeProfile()) return q(active->name) + QStringLiteral(" in effect");
  }
  return QStringLiteral("Custom setup, no profile in effect");
}

QString ModulesCatalogModel::profileInEffectSymbol() const {
  if (profiles_) {
    if (auto active = profiles_->activeProfile()) return q(active->symbol);
  }
  return QStringLiteral("slider.horizontal.3");
}

QString ModulesCatalogModel::profilesNote() const {
  return QStringLiteral(
      "A profile sets the default, the Blocklist, the Inbound Firewall and Data Budget in one click.");
}

void ModulesCatalogModel::setGeekMode(bool geek) {
  // The guard's page leads to the Processes section, a Geek-mode one.
  if (processGuardPanel_) processGuardPanel_->setGeekMode(geek);
  if (geek == geekMode_) return;
  geekMode_ = geek;
  Q_EMIT changed();
}

void ModulesCatalogModel::openProfiles() {
  if (geekMode_) Q_EMIT openProfilesRequested();
}

ModuleRowsModel::Control ModulesCatalogModel::detailControlKind() const {
  const ModuleManifest& m = ModuleManifest::manifest(selected_);
  if (m.availability != ModuleManifest::Availability::available) return ModuleRowsModel::SoonControl;
  return detailInstalled() ? ModuleRowsModel::SwitchControl : ModuleRowsModel::InstallControl;
}

QString ModulesCatalogModel::detailControl() const { return ModuleRowsModel::controlName(detailControlKind()); }

QString ModulesCatalogModel::detailButtonTitle() const { return q(installTitle(ModuleManifest::manifest(selected_))); }

QString ModulesCatalogModel::removeTitle() const { return QStringLiteral("Remove Module..."); }

QString ModulesCatalogModel::removeNote() const {
  return QStringLiteral(
      "Removing a module turns it off and takes it out of this list of installed modules. It can be installed "
      "again at any time.");
}

QString ModulesCatalogModel::confirmTitle() const { return QStringLiteral("Remove ") + detailName() + u'?'; }

QString ModulesCatalogModel::confirmMessage() const { return q(moduleRemovalMessage(selected_)); }

QString ModulesCatalogModel::consentMessage() const {
  return QStringLiteral(
      "Corvane installs a small helper service that runs with administrator rights, which you "
      "approve with your password. The helper may edit /etc/hosts, choose this computer's DNS "
      "servers and watch for changes to them. Nothing else.");
}

void ModulesCatalogModel::select(const QString& id) {
  const std::optional<ModuleID> found = moduleIDFromRaw(id.toStdString());
  if (!found || *found == selected_) return;
  selected_ = *found;
  confirmingRemoval_ = false;
  lastError_.clear();
  refresh();
}

void ModulesCatalogModel::turnOn(const QString& id) {
  const std::optional<ModuleID> found = moduleIDFromRaw(id.toStdString());
  if (!found || !modules_) return;
  if (*found == ModuleID::dnsControl && !(dnsHelperInstalled && dnsHelperInstalled())) {
    selected_ = *found;
    askingConsent_ = true;
    refresh();
    return;
  }
  if (modules_->isInstalled(*found)) {
    modules_->setEnabled(*found, true);
  } else {
    modules_->install(*found);
  }
}

void ModulesCatalogModel::turnOff(const QString& id) {
  const std::optional<ModuleID> found = moduleIDFromRaw(id.toStdString());
  if (found && modules_) modules_->setEnabled(*found, false);
}

void ModulesCatalogModel::askRemoval() {
  if (!detailInstalled() || confirmingRemoval_) return;
  confirmingRemoval_ = true;
  Q_EMIT changed();
}

void ModulesCatalogModel::confirmRemoval() {
  if (!confirmingRemoval_) return;
  confirmingRemoval_ = false;
  if (modules_) modules_->remove(selected_);
  refresh();
}

void ModulesCatalogModel::cancelRemoval() {
  if (!confirmingRemoval_) return;
  confirmingRemoval_ = false;
  Q_EMIT changed();
}

void ModulesCatalogModel::confirmConsent() {
  if (!askingConsent_) return;
  askingConsent_ = false;
  lastError_.clear();
  // The module is on either way; the helper's failure shows under its row until it lands.
  const std::optional<std::string> failure =
      installDNSHelper ? installDNSHelper()
                       : std::optional<std::string>("This copy of Corvane cannot use its DNS helper yet.");
  if (failure) lastError_ = q(*failure);
  if (modules_) {
    if (modules_->isInstalled(ModuleID::dnsControl)) {
      modules_->setEnabled(ModuleID::dnsControl, true);
    } else {
      modules_->install(ModuleID::dnsControl);
    }
  }
  refresh();
}

void ModulesCatalogModel::cancelConsent() {
  if (!askingConsent_) return;
  askingConsent_ = false;
  Q_EMIT changed();
}

}  // namespace corvane
