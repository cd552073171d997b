#include "corvane/app/shell/AppModel.hpp"

#include <utility>

#include "corvane/shared/ruletools/DisplayWording.hpp"
#include "corvane/shared/managed/ManagedSettings.hpp"
#include "corvane/app/shell/EnvironmentSummary.hpp"
#include "corvane/app/shell/FilterCrashWatchLink.hpp"
#include "corvane/app/shell/NoticeAlert.hpp"
#include "corvane/platform/SystemResolverSource.hpp"

namespace corvane {

AppModel::AppModel(Parts parts, bool isDemo, Environment environment, QObject* parent)
    : QObject(parent),
      isDemo_(isDemo),
      environment_(std::move(environment)),
      connectionLog_(std::move(parts.connectionLog)),
      prompts_(std::move(parts.prompts)),
      rules_(std::move(parts.rules)),
      devices_(std::move(parts.devices)),
      trafficFeed_(std::move(parts.trafficFeed)),
      client_(std::move(parts.client)),
      rulesLink_(std::move(parts.rulesLink)),
      controller_(std::move(parts.controller)) {
  const ClockPtr& clock = environment_.clock;

  std::shared_ptr<SystemResolvers> resolvers = environment_.resolvers;
  if (!resolvers) resolvers = std::make_shared<SystemResolvers>(std::make_shared<ResolvConfResolverSource>());
  modules_ = std::make_unique<ModuleManager>(rules_.get(), clock, std::move(resolvers),
                                             environment_.inboundBlockStore.value_or(InboundBlockStore(clock)));
  // The packaged tool only, wherever this copy of the application runs from.
  modules_->setCLIInstaller(std::make_unique<CLIInstaller>(environment_.privilegedCommands));
  lan_ = std::make_unique<LANMonitor>(isDemo_);
  setUpManaged();
  launchAtLogin_ = std::make_unique<LaunchAtLogin>(isDemo_, environment_.defaults, environment_.loginItems);
  launchAtLogin_->applyFirstRunDefault(controller_->bundlePath());
  CrashGuard::Environment guard;
  guard.mainThread = environment_.mainThread;
  guard.clock = environment_.clock;
  guard.defaults = environment_.defaults;
  guard.build = environment_.bundleVersion;
  guard.bootTime = environment_.bootTime;
  guard.quitRecord = environment_.quitRecord;
  guard.activities = environment_.activities;
  guard.report = environment_.report;
  CrashWatchLinkPtr crashWatch;
  if (client_) crashWatch = std::make_shared<FilterCrashWatchLink>(client_.get(), rulesLink_.get());
  crashGuard_ = std::make_unique<CrashGuard>(std::move(crashWatch), rules_.get(), isDemo_, std::move(guard));
  wireCrashGuard();
  crashGuard_->start();
  managed_->start();
  startLANMonitor();
  if (!isDemo_) checkExtensionVersion();
  if (isDemo_) setUpDemo();
  trackProtection();
  reportInspectorProxyFailures();
}

void AppModel::reportInspectorProxyFailures() {
  // The Inspector's proxy is switched as a consequence of settings the filter reported, with no
  // view waiting on it, so a failure is shown where the user sees it at once.
  connect(&rules_->inspectorProxy(), &InspectorProxyController::failed, this, [this](const QString& message) {
    const AlertPresenterPtr alerts = crashGuard_ ? crashGuard_->alerts : nullptr;
    if (!alerts) return;
    alerts->present(inspectorProxyFailureAlert(message.toStdString()), [](std::size_t) {});
  });
}

NoticeAlert AppModel::inspectorProxyFailureAlert(const std::string& sentence) {
  return NoticeAlert{NoticeAlert::Style::warning, "The Inspector was not switched", sentence, {"OK"}};
}

AppModel::~AppModel() {
  if (lanStart_) environment_.mainThread->cancel(*lanStart_);
  if (rules_) rules_->removeSettingsObserver(managed_.get());
}

void AppModel::uninstall(Uninstaller::Completion done) {
  Uninstaller::Parts parts;
  parts.isDemo = isDemo_;
  parts.controller = controller_.get();
  parts.launchAtLogin = launchAtLogin_.get();
  parts.daemonServices = environment_.daemonServices;
  parts.applicationRemoval = environment_.applicationRemoval;
  parts.defaults = environment_.defaults;
  parts.bundlePath = controller_->bundlePath();
  parts.terminate = [self = QPointer<AppModel>(this)] {
    if (self) Q_EMIT self->terminationRequested();
  };
  Uninstaller::run(std::move(parts), std::move(done));
}

void AppModel::setUpManaged() {
  managed_ = std::make_unique<ManagedSettingsCenter>(rules_.get(), environment_.defaults,
                                                     environment_.managedPreferences.value_or(ManagedPreferences()));
  if (isDemo_) return;
  managed_->apply(ManagedSettings::load(managed_->preferences()));
  managed_->settings().logProblems();
  // After the module manager, which observes from its start.
  rules_->addSettingsObserver(managed_.get());
  managed_->enforce();
}

void AppModel::wireCrashGuard() {
  // Each check-in's answer tells the filter controller whether the filter runs; a due re-check is
  // another check-in.
  const QPointer<AppModel> self(this);
  crashGuard_->onStatus = [self](const CrashWatchStatus& status) {
    if (!self) return;
    self->controller_->updateHealth(status.filterRunning, [self] {
      if (self && self->client_) self->crashGuard_->checkIn();
    });
  };
  crashGuard_->environment = [self] { return self ? self->environmentRows() : CrashReport::EnvironmentRows{}; };
  crashGuard_->isManaged = [self] { return self && self->managed_->settings().crashResponse.has_value(); };
  crashGuard_->openSettings = [self] {
    if (!self) return;
    self->setSelectedSection(AppSection::settings);
    self->setSettingsPane(SettingsPane::general);
    Q_EMIT self->settingsWindowRequested();
  };
  crashGuard_->presence = environment_.presence;
}

CrashReport::EnvironmentRows AppModel::environmentRows() const {
  const auto yesNo = [](bool value) { return std::string(value ? "yes" : "no"); };
  CrashReport::EnvironmentRows rows;
  rows.emplace_back("Corvane", applicationVersionText(environment_.shortVersion, environment_.bundleVersion));
  rows.emplace_back("Linux",
                    systemVersionText(environment_.systemRelease ? environment_.systemRelease() : kernelRelease()));
  rows.emplace_back("Hardware", MacModel(environment_.machineFolder).hwModel());
  if (isDemo_) {
    rows.emplace_back("Extension", demoFilterEnabled_ ? "Extension active (demo)" : "Filter disabled (demo)");
  } else {
    rows.emplace_back("Extension", controller_->filterErrorText());
  }
  rows.emplace_back("Protection", std::string(protectionWord(protectionStatus())));
  rows.emplace_back("Filter enabled", yesNo(isDemo_ ? demoFilterEnabled_ : controller_->isFilterEnabled()));
  const std::optional<CrashWatchStatus>& status = crashGuard_->status();
  rows.emplace_back("Filter running",
                    status && status->filterRunning ? yesNo(*status->filterRunning) : std::string("unknown"));
  rows.emplace_back("Filter connected", yesNo(isFilterOn()));
  rows.emplace_back("Filter recognises app", yesNo(!(!isDemo_ && client_ && client_->refusedByFilter())));
  return rows;
}

void AppModel::startLANMonitor() {
  if (isDemo_) {
    lan_->start();
    return;
  }
  const QPointer<AppModel> self(this);
  lanStart_ = environment_.mainThread->scheduleAfter(lanStartDelay, [self] {
    if (!self) return;
    self->lanStart_.reset();
    self->lan_->start();
  });
}

void AppModel::checkExtensionVersion() {
  const std::optional<std::string> stored = environment_.defaults->stringValue(activatedExtensionVersionKey);
  if (stored == environment_.bundleVersion) return;
  (void)environment_.defaults->setString(activatedExtensionVersionKey, environment_.bundleVersion);
  controller_->activate();
}

void AppModel::setUpDemo() {
  const UserDefaults& defaults = *environment_.defaults;
  setProtectedSince(environment_.clock->now() - static_cast<double>(demoProtectedFor.count()));
  demo_ = std::make_unique<DemoEngine>(
      connectionLog_.get(), rules_.get(), prompts_.get(),
      std::make_unique<DemoDevices>(devices_.get(), environment_.mainThread, environment_.clock, environment_.defaults),
      environment_.mainThread, environment_.clock, environment_.defaults, DemoEngine::Generator(environment_.demoSeed));
  demo_->start();
  if (const auto raw = defaults.stringValue(demoSectionKey)) {
    if (const auto section = appSectionFromRaw(*raw)) setSelectedSection(*section);
  }
  if (const auto raw = defaults.stringValue(demoSettingsPaneKey)) {
    if (const auto pane = settingsPaneFromRaw(*raw)) setSettingsPane(*pane);
  }
  if (defaults.boolValue(demoLockKey).value_or(false)) {
    FilterSettings changed = rules_->settings();
    changed.networkLock = true;
    rules_->updateSettings(changed);
  }
  if (defaults.boolValue(demoTravelKey).value_or(false)) {
    FilterSettings changed = rules_->settings();
    changed.travelMode = true;
    rules_->updateSettings(changed);
  }
  if (defaults.boolValue(demoNoPromptKey).value_or(false)) {
    const std::vector<PromptRequest> pending = prompts_->pending();
    for (const PromptRequest& request : pending) prompts_->remove(request.id);
  }
}

// ---- observed properties

namespace {

template <class T, class Signal>
void store(AppModel* model, T& field, T value, Signal signal) {
  if (field == value) return;
  field = std::move(value);
  Q_EMIT(model->*signal)();
}

}  // namespace

void AppModel::setSelectedSection(AppSection section) {
  store(this, selectedSection_, section, &AppModel::selectedSectionChanged);
}
void AppModel::setSettingsPane(SettingsPane pane) { store(this, settingsPane_, pane, &AppModel::settingsPaneChanged); }
void AppModel::setConnectionsSearch(std::string text) {
  store(this, connectionsSearch_, std::move(text), &AppModel::connectionsSearchChanged);
}
void AppModel::setRulesSearch(std::string text) {
  store(this, rulesSearch_, std::move(text), &AppModel::rulesSearchChanged);
}
void AppModel::setLiveUpdatesPaused(bool paused) {
  store(this, liveUpdatesPaused_, paused, &AppModel::liveUpdatesPausedChanged);
}
void AppModel::setPendingConnectionsVerdict(std::optional<Verdict> verdict) {
  store(this, pendingConnectionsVerdict_, verdict, &AppModel::pendingConnectionsVerdictChanged);
}
void AppModel::setPendingRuleReveal(std::optional<Uuid> id) {
  store(this, pendingRuleReveal_, id, &AppModel::pendingRuleRevealChanged);
}
void AppModel::setPendingAppReveal(std::optional<std::string> key) {
  store(this, pendingAppReveal_, std::move(key), &AppModel::pendingAppRevealChanged);
}
void AppModel::setDemoFilterEnabled(bool enabled) {
  store(this, demoFilterEnabled_, enabled, &AppModel::demoFilterEnabledChanged);
}
void AppModel::setProtectedSince(std::optional<Date> moment) {
  store(this, protectedSince_, moment, &AppModel::protectedSinceChanged);
}

// ---- protection

ProtectionStatus AppModel::protectionStatus() const {
  ProtectionInputs inputs;
  inputs.isDemo = isDemo_;
  inputs.demoFilterEnabled = demoFilterEnabled_;
  inputs.filterError = controller_->filterError();
  inputs.extensionState = controller_->extensionState();
  inputs.isFilterEnabled = controller_->isFilterEnabled();
  inputs.health = controller_->health();
  inputs.isFilterOn = isFilterOn();
  inputs.settings = rules_->settings();
  inputs.now = environment_.clock->now();
  return corvane::protectionStatus(inputs);
}

std::string_view AppModel::statusTitle() const {
  return corvane::statusTitle(protectionStatus(), rules_->settings(), environment_.clock->now());
}

bool AppModel::isFilterOn() const {
  if (isDemo_) return demoFilterEnabled_;
  return client_ && client_->isConnected();
}

void AppModel::setProtection(bool on) {
  if (!on && (managed_->settings().filterAlwaysOn || managed_->settings().lockSettings)) return;
  if (isDemo_) {
    setDemoFilterEnabled(on);
    return;
  }
  const QPointer<FilterController> controller(controller_.get());
  environment_.mainThread->post([controller, on] {
    if (controller) controller->setFilterEnabled(on);
  });
}

void AppModel::activateFilterExtension() {
  if (isDemo_) return;
  const ExtensionState::Case state = controller_->extensionState().kind;
  if (controller_->filterError() && state == ExtensionState::Case::active) {
    const QPointer<FilterController> controller(controller_.get());
    environment_.mainThread->post([controller] {
      if (controller) controller->setFilterEnabled(true);
    });
    return;
  }
  if (state == ExtensionState::Case::error) {
    controller_->activate();
  } else {
    controller_->requestProperties();
  }
}

void AppModel::mainWindowAppeared() {
  mainWindowVisible = true;
  if (!environment_.presence) return;
  environment_.presence->setActivationPolicy(ApplicationPresence::Policy::regular);
  if (isDemo_ && environment_.defaults->boolValue(demoNoActivateKey).value_or(false)) {
    environment_.presence->deactivate();
  } else {
    environment_.presence->activate();
  }
}

void AppModel::mainWindowDisappeared() {
  mainWindowVisible = false;
  if (!inspectorWindowVisible && environment_.presence) {
    environment_.presence->setActivationPolicy(ApplicationPresence::Policy::accessory);
  }
}

void AppModel::updateProtectedSince(Date now) {
  if (protectionStatus().holdsProtection()) {
    if (!protectedSince_) setProtectedSince(now);
  } else {
    setProtectedSince(std::nullopt);
  }
}

void AppModel::trackProtection() {
  const auto changed = [this] { protectionInputChanged(); };
  connect(controller_.get(), &FilterController::extensionStateChanged, this, changed);
  connect(controller_.get(), &FilterController::isFilterEnabledChanged, this, changed);
  connect(controller_.get(), &FilterController::filterErrorChanged, this, changed);
  connect(controller_.get(), &FilterController::healthChanged, this, changed);
  connect(rules_.get(), &RulesClient::settingsChanged, this, changed);
  connect(this, &AppModel::demoFilterEnabledChanged, this, changed);
  if (client_) connect(client_.get(), &XPCClient::isConnectedChanged, this, changed);
  trackedStatus_ = protectionStatus();
  updateProtectedSince(environment_.clock->now());
}

void AppModel::protectionInputChanged() {
  // The change handler only schedules: several inputs changing together are looked at once.
  if (protectionRecheckPosted_) return;
  protectionRecheckPosted_ = true;
  const QPointer<AppModel> self(this);
  environment_.mainThread->post([self] {
    if (!self) return;
    self->protectionRecheckPosted_ = false;
    const ProtectionStatus status = self->protectionStatus();
    self->updateProtectedSince(self->environment_.clock->now());
    if (status == self->trackedStatus_) return;
    self->trackedStatus_ = status;
    Q_EMIT self->protectionStatusChanged();
  });
}

// ---- app-wide verdicts and local rule evaluation

AppMatcher AppModel::keyMatcher(const AppIdentity& app) {
  if (app.signingIdentifier) return AppMatcher::signedBy(*app.signingIdentifier, app.teamIdentifier);
  return AppMatcher::path(app.path);
}

bool AppModel::isAppWideRule(const Rule& rule, const AppMatcher& key) {
  const bool keyKind = key.as<AppMatcher::Signed>() || key.as<AppMatcher::Path>();
  return keyKind && rule.app == key && !rule.host && !rule.port && !rule.transport;
}

std::vector<Rule> AppModel::rules(const AppIdentity& app) const {
  std::vector<Rule> found;
  for (const Rule& rule : rules_->rules()) {
    if (rule.app.matches(app)) found.push_back(rule);
  }
  return found;
}

std::optional<Verdict> AppModel::appVerdict(const AppIdentity& app) const {
  const AppMatcher key = keyMatcher(app);
  for (const Rule& rule : rules_->rules()) {
    if (rule.enabled && isAppWideRule(rule, key)) return rule.action;
  }
  return std::nullopt;
}

void AppModel::setAppVerdict(std::optional<Verdict> verdict, const AppIdentity& app) {
  const AppMatcher key = keyMatcher(app);
  std::vector<Rule> kept;
  for (const Rule& rule : rules_->rules()) {
    if (!isAppWideRule(rule, key)) kept.push_back(rule);
  }
  if (verdict) {
    Rule rule;
    rule.id = Uuid::random();
    rule.app = key;
    rule.action = *verdict;
    rule.createdAt = environment_.clock->now();
    rule.enabled = true;
    kept.push_back(std::move(rule));
  }
  rules_->setRules(std::move(kept));
}

std::optional<AppIdentity> AppModel::latestEvent(const AppMatcher& matcher) const {
  for (const FlowEvent& event : connectionLog_->events()) {
    if (matcher.matches(event.app)) return event.app;
  }
  return std::nullopt;
}

void AppModel::showBlockedConnections() {
  setPendingConnectionsVerdict(Verdict::deny);
  setSelectedSection(AppSection::connections);
}

void AppModel::showApps(const AppIdentity& app) {
  std::string key = app.signingIdentifier ? "signed:" + *app.signingIdentifier + "|" + app.teamIdentifier.value_or("")
                                          : "path:" + app.path;
  setPendingAppReveal(std::move(key));
  setSelectedSection(AppSection::apps);
}

void AppModel::revealRule(const Uuid& id) {
  setPendingRuleReveal(id);
  setSelectedSection(AppSection::rules);
}

TieredRuleEngine AppModel::makeRuleEngine() const {
  const FilterSettings settings = rules_->settings();
  RuleEngineSettings shaping;
  shaping.defaultVerdict = settings.defaultVerdict;
  shaping.networkLock = settings.networkLock;
  shaping.travelMode = settings.travelMode;
  shaping.preferExactHost = settings.preferExactHost;
  return corvane::makeRuleEngine(rules_->organizationRules(), rules_->rules(), shaping);
}

bool AppModel::isInspectorActive() const {
  const InspectorSettings& inspector = rules_->settings().inspector;
  return inspector.enabled && !inspector.apps.empty();
}

std::vector<std::string> AppModel::inspectorAppChoices() const {
  std::vector<std::string> names;
  for (const AppMatcher& matcher : rules_->settings().inspector.apps) {
    if (const std::optional<AppIdentity> seen = latestEvent(matcher)) {
      names.push_back(nameWithoutExtension(enclosingBundlePath(seen->path).value_or(seen->path)));
    } else {
      names.push_back(displayName(matcher));
    }
  }
  return names;
}

void AppModel::applicationBecameActive() {}

void AppModel::setManagedCrashResponse(std::optional<CrashResponse> response) {
  ManagedSettings changed = managed_->settings();
  changed.crashResponse = response;
  managed_->apply(std::move(changed));
  if (rules_->hasFilterSettings()) managed_->reapply(rules_->settings());
}

void AppModel::quit(CrashGuard::QuitRequest request) { crashGuard_->quit(request); }

}  // namespace corvane
