#include "corvane/app/shell/MainWindowModel.hpp"
#include "corvane/app/kit/SystemSettings.hpp"
#include "corvane/app/shell/EnvironmentWiring.hpp"
#include "corvane/app/shell/QtText.hpp"

#include <algorithm>

namespace corvane {
std::string guideSentence(const ProtectionStatus& status) {
  using Case = ProtectionStatus::Case;
  switch (status.kind) {
    case Case::problem: return status.message;
    case Case::notInstalled:
      return "The filter's service is not installed. Install the Corvane package, then turn protection on.";
    case Case::needsApproval: return "Approve Corvane's filter with an administrator's password to turn protection on.";
    case Case::restartRequired: return "Restart this computer to finish turning protection on.";
    case Case::off: return "Protection is off. Turn it on so Corvane asks before programs connect.";
    case Case::connecting: return "Corvane is waiting for its filter to answer.";
    case Case::protected_:
    case Case::travel:
    case Case::locked: return "Corvane protects this computer.";
  }
  return "Corvane is waiting for its filter to answer.";
}

namespace {

// What the Apps section reads of the root model and the window's centres.
AppAppsEnvironment::Parts appsParts(AppModel& model, const MainWindowModel::Parts& parts, InterfaceSettings* interface,
                                    RulesEnvironment* rules) {
  return {parts.connectionLog, parts.rules,    &model.verdicts(),    &model.navigation(), interface, rules,
          parts.clock,         parts.defaults, parts.programEntries, model.isDemo()};
}

}  // namespace

MainWindowModel::MainWindowModel(AppModel* model, Parts parts, InterfaceSettings* interface,
                                 OnboardingCoordinator* onboarding, QObject* parent)
    : QObject(parent),
      model_(model),
      interface_(interface),
      onboarding_(onboarding),
      modules_(parts.modules),
      sidebar_(std::make_unique<SidebarModel>(model, std::move(parts.sidebar), interface, onboarding)),
      viewMenu_(std::make_unique<ViewMenuModel>(model, parts.viewMenu, interface)),
      rulesEnvironment_(std::make_unique<AppRulesEnvironment>(rulesEnvironmentParts(*model, interface))),
      rules_(std::make_unique<RulesViewModel>(rulesEnvironment_.get())),
      connectionsEnvironment_(std::make_unique<AppConnectionsEnvironment>(
          connectionsEnvironmentParts(*model, interface, rulesEnvironment_.get()))),
      connections_(std::make_unique<ConnectionsViewModel>(connectionsEnvironment_.get())),
      appsEnvironment_(
          std::make_unique<AppAppsEnvironment>(appsParts(*model, parts, interface, rulesEnvironment_.get()))),
      apps_(std::make_unique<AppsViewModel>(appsEnvironment_.get())),
      overviewEnvironment_(
          std::make_unique<AppOverviewEnvironment>(overviewEnvironmentParts(*model, interface, onboarding))),
      overview_(std::make_unique<OverviewViewModel>(overviewEnvironment_.get())),
      modulesCatalog_(
          std::make_unique<ModulesCatalogModel>(parts.modules, &parts.rules->filterSettings(), parts.sceneProfiles)),
      managedSettings_(std::make_unique<ManagedSettingsSectionModel>(parts.managed)),
      sceneProfiles_(std::make_unique<SceneProfilesSectionModel>(parts.sceneProfiles, parts.modules,
                                                                 &parts.rules->filterSettings())),
      settingsEnvironment_(
          std::make_unique<AppSettingsEnvironment>(settingsEnvironmentParts(*model, interface, onboarding))),
      settings_(std::make_unique<SettingsViewModel>(settingsEnvironment_.get())),
      inspectorEnvironment_(std::make_unique<AppInspectorEnvironment>(inspectorEnvironmentParts(*model))),
      inspector_(std::make_unique<InspectorStatusPanelModel>(inspectorEnvironment_.get())) {
  onboardingLink_ = std::make_unique<AppOnboarding>(model, std::move(parts.onboarding), interface, onboarding,
                                                    [this] { Q_EMIT openInstalledRequested(); });
  const auto placed = [this] {
    Q_EMIT guidePresentedChanged();
    Q_EMIT windowTitleChanged();
  };
  connect(onboarding, &OnboardingCoordinator::isPresentedChanged, this, placed);
  connect(onboarding, &OnboardingCoordinator::isBesideSectionChanged, this, placed);
  // A section picked while the guide is on screen is shown, the guide going on beside it.
  connect(&model->navigation(), &AppNavigation::sectionPicked, this, [this] {
    if (onboarding_) onboarding_->showBesideSection();
  });
  connect(&model->navigation(), &AppNavigation::selectedSectionChanged, this, &MainWindowModel::windowTitleChanged);
  connect(&model->navigation(), &AppNavigation::selectedSectionChanged, this, &MainWindowModel::sectionViewChanged);
  connect(interface, &InterfaceSettings::modeChanged, this, [this] {
    Q_EMIT modeChanged();
    enforceVisibleSection();
  });
  connect(interface, &InterfaceSettings::styleChanged, this, &MainWindowModel::uiStyleChanged);
  connect(parts.modules, &ModuleManager::activationsChanged, this, &MainWindowModel::enforceVisibleSection);
  // The guide's link evaluates on each change of the guide's sources (the protection status and
  // the ownership among them).
  connect(&model->protection(), &AppProtection::protectionStatusChanged, this, &MainWindowModel::guideTextChanged);
  setUpDataBudget(parts.rules, parts.clock);
  // The tracker blocker's page in the module catalogue's detail.
  blocklistDetail_ = std::make_unique<BlocklistDetailModel>(&parts.modules->blocklist());
  // The Inbound section, and the inbound firewall's page in the catalogue, which leads to it.
  inbound_ = std::make_unique<InboundSectionModel>(parts.modules, parts.clock);
  inboundDetail_ = std::make_unique<InboundFirewallDetailModel>(parts.modules);
  const auto followMode = [this] { inboundDetail_->setGeekMode(interface_->mode() == UIMode::geek); };
  followMode();
  connect(interface, &InterfaceSettings::modeChanged, inboundDetail_.get(), followMode);
  connect(inboundDetail_.get(), &InboundFirewallDetailModel::openRequested, this, [this] {
    if (model_->navigation().selectedSection() != AppSection::inbound)
      model_->navigation().setSelectedSection(AppSection::inbound);
  });
  modulesCatalog_->setInboundDetail(inboundDetail_.get());
  // The DNS section, over the module manager's DNS centre, in the window's mode.
  dns_ = std::make_unique<DNSSectionModel>(&parts.modules->dns(), parts.clock);
  const auto dnsMode = [this] { dns_->setGeekMode(interface_->mode() == UIMode::geek); };
  dnsMode();
  connect(interface, &InterfaceSettings::modeChanged, dns_.get(), dnsMode);
  // The Network section, over the LAN monitor, with the makers of ieee-data's registry.
  const std::shared_ptr<const OUIDatabase> makers = OUIDatabase::load();
  network_ = std::make_unique<NetworkSectionModel>(parts.lan, makers);
  deviceViews_ = std::make_unique<AppDeviceViewsEnvironment>(
      AppDeviceViewsEnvironment::Parts{parts.devices, parts.clock, &model->navigation(), interface});
  devices_ = std::make_unique<DevicesSectionModel>(deviceViews_.get());
  // The Processes section, over the process guard centre; its banner's button enables the unit.
  ProcessGuardSectionModel::Environment guard;
  guard.clock = parts.clock;
  guard.defaults = parts.defaults;
  guard.installed = [manager = QPointer<ModuleManager>(parts.modules)] {
    return manager && manager->isInstalled(ModuleID::processGuard);
  };
  // The unit lives as long as the root model, whose pointer tells when it is gone.
  guard.activate = [model = QPointer<AppModel>(model), unit = parts.guardUnit] {
    if (model && unit) unit->activate();
  };
  processGuard_ = std::make_unique<ProcessGuardSectionModel>(&parts.modules->processGuard(), std::move(guard));
  connect(parts.modules, &ModuleManager::activationsChanged, processGuard_.get(), &ProcessGuardSectionModel::flush);
  if (ProcessGuardDetailModel* page = modulesCatalog_->processGuardPanel()) {
    page->setActivate([model = QPointer<AppModel>(model), unit = parts.guardUnit] {
      if (model && unit) unit->activate();
    });
    connect(page, &ProcessGuardDetailModel::openRequested, this, [this] {
      if (model_->navigation().selectedSection() != AppSection::processGuard)
        model_->navigation().setSelectedSection(AppSection::processGuard);
    });
  }
  // The Map section, over the log, the prompts and the GeoIP module.
  mapEnvironment_ = std::make_unique<AppMapEnvironment>(mapEnvironmentParts(*model, makers));
  map_ = std::make_unique<MapSectionModel>(mapEnvironment_.get());
}

void MainWindowModel::setUpDataBudget(RulesClient* rules, ClockPtr clock) {
  dataBudgetEnvironment_ = std::make_unique<DataBudgetViewEnvironment>();
  DataBudgetViewEnvironment* environment = dataBudgetEnvironment_.get();
  const auto follow = [this, environment, rules] {
    environment->setMeasuring(rules->settings().measureTraffic);
    environment->setGeek(interface_->mode() == UIMode::geek);
  };
  follow();
  connect(rules, &RulesClient::settingsChanged, environment, follow);
  connect(interface_, &InterfaceSettings::modeChanged, environment, follow);
  environment->turnOnMeasuring = [rules] { rules->setMeasureTraffic(true); };
  environment->openNotificationSettings = [] {
    SystemSettings(settingsDesktopFrom(qEnvironmentVariable("XDG_CURRENT_DESKTOP")))
        .open(SystemSettingsPane::notifications);
  };
  environment->openSection = [navigation = &model_->navigation()] {
    if (navigation->selectedSection() != AppSection::dataBudget) navigation->setSelectedSection(AppSection::dataBudget);
  };
  if (DataBudgetCenter* center = modules_->dataBudget()) {
    dataBudget_ = std::make_unique<DataBudgetSectionModel>(center, environment, std::move(clock));
    dataBudgetDetail_ = std::make_unique<DataBudgetDetailModel>(center, environment);
  }
}

bool MainWindowModel::guidePresented() const { return onboarding_ && onboarding_->isPresented(); }
bool MainWindowModel::guideBesideSection() const { return onboarding_ && onboarding_->isBesideSection(); }

QString MainWindowModel::windowTitle() const { return guideInSectionPlace() ? guideTitle() : sectionTitle(); }

QString MainWindowModel::selectedSection() const {
  return model_ ? qText(rawValue(model_->navigation().selectedSection())) : QString();
}

MainWindowModel::SectionView MainWindowModel::viewFor(AppSection section, bool hasDataBudget) {
  switch (section) {
    case AppSection::overview: return OverviewSection;
    case AppSection::connections: return ConnectionsSection;
    case AppSection::apps: return AppsSection;
    case AppSection::rules: return RulesSection;
    case AppSection::inbound: return InboundSection;
    case AppSection::dataBudget: return hasDataBudget ? DataBudgetSection : PlaceholderSection;
    case AppSection::sceneProfiles: return SceneProfilesSection;
    case AppSection::inspector: return InspectorSection;
    case AppSection::settings: return SettingsSection;
    case AppSection::dns: return DNSSection;
    case AppSection::network: return NetworkSection;
    case AppSection::devices: return DevicesSection;
    case AppSection::map: return MapSection;
    case AppSection::processGuard: return ProcessGuardSection;
  }
  return PlaceholderSection;
}

MainWindowModel::SectionView MainWindowModel::sectionView() const {
  return model_ ? viewFor(model_->navigation().selectedSection(), dataBudget_ != nullptr) : PlaceholderSection;
}

QString MainWindowModel::sectionTitle() const {
  return model_ ? qText(title(model_->navigation().selectedSection())) : QString();
}
QString MainWindowModel::sectionEmptyStateText() const { return qText(sectionEmptyState); }
QString MainWindowModel::guideTitle() const { return qText(mainWindowTitle); }
QString MainWindowModel::guideHeading() const { return qText(corvane::guideHeading); }
QString MainWindowModel::guideText() const {
  return model_ ? qText(guideSentence(model_->protection().protectionStatus())) : QString();
}
QString MainWindowModel::guideCloseTitle() const { return qText(corvane::guideCloseTitle); }

void MainWindowModel::dismissGuide() {
  if (onboarding_) onboarding_->skipForNow();
}
QString MainWindowModel::mode() const { return interface_ ? qText(rawValue(interface_->mode())) : QString(); }
bool MainWindowModel::geekMode() const { return interface_ && interface_->mode() == UIMode::geek; }

void MainWindowModel::openSceneProfiles() {
  if (model_ && model_->navigation().selectedSection() != AppSection::sceneProfiles)
    model_->navigation().setSelectedSection(AppSection::sceneProfiles);
}

QString MainWindowModel::uiStyle() const { return interface_ ? qText(rawValue(interface_->style())) : QString(); }

void MainWindowModel::appeared() {
  if (!model_) return;
  model_->mainWindowAppeared();
  evaluateGuide();
}

void MainWindowModel::disappeared() {
  if (model_) model_->mainWindowDisappeared();
}

void MainWindowModel::enforceVisibleSection() {
  if (!model_ || !interface_) return;
  const std::vector<AppSection> visible = visibleSections(interface_->mode(), modules_->activations().enabled, true);
  if (std::find(visible.begin(), visible.end(), model_->navigation().selectedSection()) != visible.end()) return;
  model_->navigation().setSelectedSection(AppSection::overview);
}

void MainWindowModel::evaluateGuide() {
  if (onboardingLink_) onboardingLink_->refresh();
}

}  // namespace corvane
