#include "corvane/app/modules/PendingModuleCentres.hpp"
#include "corvane/app/modules/GuardDemo.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

#include <QMetaObject>
#include <algorithm>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>

namespace corvane {

void ModuleActivity::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  activeDidChange();
  Q_EMIT activeChanged();
}

VPNKillSwitchCenter::MonitorFactory VPNKillSwitchCenter::systemMonitor(std::function<NetworkChangeWatcher*()> watcher) {
  return [watcher = std::move(watcher)](std::function<void(VPNPathSnapshot)> deliver) {
    return std::make_unique<VPNTunnelMonitor>(watcher ? watcher() : nullptr, std::move(deliver));
  };
}

VPNKillSwitchCenter::VPNKillSwitchCenter(FilterSettingsState* rules, QObject* parent, MonitorFactory makeMonitor)
    : ModuleActivity(parent), rules_(rules), makeMonitor_(std::move(makeMonitor)) {
  if (rules_) {
    connect(rules_, &FilterSettingsState::settingsReported, this, [this] {
      if (!awaitingReport_) return;
      // The filter's own settings are here again: what changed meanwhile is written now.
      awaitingReport_ = false;
      writeSettings();
    });
  }
}

// The monitor's threads end before the centre does, so no reading is posted to a centre gone.
VPNKillSwitchCenter::~VPNKillSwitchCenter() { monitor_.reset(); }

std::set<std::string> VPNKillSwitchCenter::serverEndpoints() const {
  std::set<std::string> endpoints;
  for (const auto& [uuid, servers] : servers_) endpoints.insert(servers.begin(), servers.end());
  return endpoints;
}

void VPNKillSwitchCenter::switchOff(std::function<void()> off) {
  if (!isBlocking() || !rules_) {
    setActive(false);
    if (off) off();
    return;
  }
  if (turningOff_) return;
  // One change, so a refusal leaves the filter's block and its servers as they were.
  FilterSettings lifted = rules_->settings();
  lifted.killSwitchActive = false;
  lifted.vpnClients = {};
  lifted.vpnServerEndpoints = {};
  turningOff_ = true;
  keptNotice_.reset();
  Q_EMIT tunnelChanged();
  const QPointer<VPNKillSwitchCenter> self(this);
  rules_->changeSettings(lifted, [self, off = std::move(off)](std::optional<std::string> refusal) {
    if (!self) return;
    self->turningOff_ = false;
    if (refusal) {
      self->awaitingReport_ = true;
      self->keptNotice_ =
          "The kill switch stays on and the filter still blocks: turning it off did not go through. " + *refusal;
      Q_EMIT self->tunnelChanged();
      return;
    }
    self->awaitingReport_ = false;
    self->setActive(false);
    if (off) off();
  });
}

void VPNKillSwitchCenter::setKeptNotice(std::optional<std::string> notice) {
  if (notice == keptNotice_) return;
  keptNotice_ = std::move(notice);
  Q_EMIT tunnelChanged();
}

void VPNKillSwitchCenter::activeDidChange() {
  // Off forgets the tunnel and disarms; on starts from not knowing it, so nothing is blocked
  // before a monitor has seen a tunnel up and then gone.
  keptNotice_.reset();
  tunnel_ = VPNTunnelState::unknown;
  interfaceName_.reset();
  hasSeenTunnelUp_ = false;
  servers_.clear();
  if (!isActive()) {
    monitor_.reset();
  } else if (!monitor_ && makeMonitor_) {
    // Readings cross to the main thread as queued calls; Qt drops those left for a centre gone.
    monitor_ = makeMonitor_([this](VPNPathSnapshot snapshot) {
      QMetaObject::invokeMethod(
          this, [this, snapshot = std::move(snapshot)] { apply(snapshot); }, Qt::QueuedConnection);
    });
  }
  writeSettings();
  Q_EMIT tunnelChanged();
}

void VPNKillSwitchCenter::apply(const VPNPathSnapshot& snapshot) {
  if (!isActive()) return;
  const auto before = std::tuple(tunnel_, interfaceName_, networkSatisfied_, servers_, keptNotice_);
  networkSatisfied_ = snapshot.networkSatisfied;
  interfaceName_.reset();
  for (const std::string& name : snapshot.defaultInterfaces)
    interfaceName_ = interfaceName_ ? *interfaceName_ + ", " + name : name;
  if (snapshot.tunnelActive) {
    hasSeenTunnelUp_ = true;
    // Renewed only while a connected profile is known: a tunnel NetworkManager does not hold
    // (one brought up by hand) keeps what was seen.
    if (!snapshot.connectedServers.empty()) servers_ = snapshot.connectedServers;
  }
  if (snapshot.configuredProfiles) {
    std::erase_if(servers_, [&](const auto& entry) {
      return std::find(snapshot.configuredProfiles->begin(), snapshot.configuredProfiles->end(), entry.first) ==
             snapshot.configuredProfiles->end();
    });
  }
  tunnel_ = snapshot.tunnelActive ? VPNTunnelState::up
            : hasSeenTunnelUp_    ? VPNTunnelState::down
                                  : VPNTunnelState::unknown;
  // Back through the tunnel, a switch-off that did not go through no longer holds anything.
  if (tunnel_ != VPNTunnelState::down) keptNotice_.reset();
  writeSettings();
  if (std::tuple(tunnel_, interfaceName_, networkSatisfied_, servers_, keptNotice_) != before) Q_EMIT tunnelChanged();
}

void VPNKillSwitchCenter::writeSettings() {
  // The answer to a switch-off, or the filter's settings after a refusal, come first: written
  // now, the servers would go out beside the refused lifted block and ask again.
  if (!rules_ || turningOff_ || awaitingReport_) return;
  // One change, which the filter takes or refuses whole: the servers dropped ahead of a lift the
  // owner then declines would leave the block with no way for the tunnel to come back.
  FilterSettings changed = rules_->settings();
  // A VPN program's team comes only from the identity manifest, so none is listed here.
  changed.vpnClients = {};
  changed.vpnServerEndpoints = serverEndpoints();
  changed.killSwitchActive = isBlocking();
  if (changed != rules_->settings()) rules_->updateSettings(changed);
}

std::string_view guardModeLabel(GuardMode mode) {
  switch (mode) {
    case GuardMode::off: return "Off";
    case GuardMode::monitor: return "Monitor";
    case GuardMode::protect: return "Protect";
    case GuardMode::lockdown: return "Lockdown";
  }
  return "Monitor";
}

ProcessGuardCenter::ProcessGuardCenter(bool demo, std::filesystem::path configFile, QObject* parent)
    : ModuleActivity(parent), demo_(demo), configFile_(std::move(configFile)) {
  if (!configFile_.empty()) {
    store_ = std::make_unique<GuardConfigFile>(configFile_, Logger("quillot.corvane", "guard"));
    config_ = store_->load(Date::now());
  }
  if (config_.mode == GuardMode::off) config_.mode = GuardMode::monitor;
}

void ProcessGuardCenter::deactivateExtension(std::function<void()> stopped) {
  if (demo_) {
    setActive(false);
    if (stopped) stopped();
    return;
  }
  if (stopped) stopWaiters_.push_back(std::move(stopped));
  // Switching off tells the guard Off and then stops the unit; off already, only the unit is left.
  if (isActive()) {
    setActive(false);
  } else if (!releasing_) {
    Q_EMIT unitStopRequested();
  }
}

void ProcessGuardCenter::guardReleased() {
  if (!releasing_) return;
  releasing_ = false;
  if (!isActive()) {
    Q_EMIT unitStopRequested();
  } else {
    // Switched on again meanwhile: the guard stays, and nobody waits for a stop.
    unitStopFinished();
  }
}

void ProcessGuardCenter::unitStopFinished() {
  std::vector<std::function<void()>> waiters = std::exchange(stopWaiters_, {});
  for (auto& waiter : waiters) waiter();
}

void ProcessGuardCenter::report(GuardSetupStage stage, std::optional<GuardClientState> client, GuardMode mode) {
  const bool same = reported_ && stage == stage_ && client == client_ && mode == config_.mode;
  reported_ = true;
  stage_ = stage;
  client_ = client;
  config_.mode = mode;
  if (!same) Q_EMIT guardChanged();
}

GuardSetupStage guardSetupStage(const ExtensionState& state) {
  switch (state.kind) {
    case ExtensionState::Case::error: return GuardSetupStage::failed;
    case ExtensionState::Case::unknown:
    case ExtensionState::Case::notInstalled: return GuardSetupStage::notInstalled;
    case ExtensionState::Case::needsApproval: return GuardSetupStage::needsApproval;
    case ExtensionState::Case::activating: return GuardSetupStage::activating;
    case ExtensionState::Case::active: return GuardSetupStage::active;
    case ExtensionState::Case::willActivateAfterReboot: return GuardSetupStage::awaitingReboot;
  }
  return GuardSetupStage::notInstalled;
}

void ProcessGuardCenter::setExtensionState(const ExtensionState& state) {
  if (reported_ && state == extensionState_) return;
  extensionState_ = state;
  stage_ = guardSetupStage(state);
  reported_ = true;
  Q_EMIT guardChanged();
}

void ProcessGuardCenter::setConnected(bool connected) {
  if (connected == connected_) return;
  connected_ = connected;
  // A new link starts without a status: the one before may no longer hold.
  if (connected) status_.reset();
  Q_EMIT guardChanged();
}

void ProcessGuardCenter::receiveStatus(const GuardStatus& status) {
  if (status_ == status && client_ == status.client) return;
  status_ = status;
  client_ = status.client;
  everLinked_ = true;
  reported_ = true;
  Q_EMIT guardChanged();
}

void ProcessGuardCenter::takeGuardConfig(GuardConfig config) {
  if (config.mode == GuardMode::off) config.mode = GuardMode::monitor;
  if (config == config_) return;
  const bool modeChanged = config.mode != config_.mode;
  config_ = std::move(config);
  saveConfig();
  if (modeChanged) Q_EMIT guardChanged();
}

std::optional<GuardHealthIssue> ProcessGuardCenter::healthIssue() const {
  using Case = ExtensionState::Case;
  const std::string name = "Corvane Guard";
  switch (extensionState_.kind) {
    case Case::notInstalled:
      return GuardHealthIssue{name + " is not installed yet.", "Install", GuardHealthAction::install, false};
    case Case::needsApproval:
      return GuardHealthIssue{name +
                                  " is installed but switched off. Switching it on asks for the administrator's "
                                  "password.",
                              "Switch On", GuardHealthAction::switchOn, false};
    case Case::willActivateAfterReboot:
      return GuardHealthIssue{name + " starts after you restart this computer.", std::nullopt, std::nullopt, false};
    case Case::error:
      return GuardHealthIssue{name + " could not start: " + extensionState_.message, "Try Again",
                              GuardHealthAction::tryAgain, true};
    case Case::unknown:
    case Case::activating:
    case Case::active: break;
  }
  // Held execs run when the guard is gone: a lost link is a gap in the watch, not a wait.
  if (!connected_ && everLinked_ && isActive()) {
    return GuardHealthIssue{"The link to " + name + " is lost: launches go unchecked until it is back.", std::nullopt,
                            std::nullopt, true};
  }
  if (!status_) {
    if (connected_) return std::nullopt;
    return GuardHealthIssue{"Connecting to " + name + ".", std::nullopt, std::nullopt, false};
  }
  const std::string detail = status_->detail.value_or("");
  switch (status_->client) {
    case GuardClientState::needsFullDiskAccess:
      // Nothing to grant: the guard marked every filesystem it could and names the others.
      return GuardHealthIssue{std::string(guardUnwatchedFilesystems) + ": " + name +
                                  " could not mark them, so programs started there go unchecked. " + detail,
                              std::nullopt, std::nullopt, false};
    case GuardClientState::notEntitled:
      return GuardHealthIssue{"This computer's kernel does not let " + name + " watch programs start. " + detail,
                              std::nullopt, std::nullopt, true};
    case GuardClientState::failed:
      return GuardHealthIssue{name + " failed to start watching. " + detail, std::nullopt, std::nullopt, true};
    case GuardClientState::starting:
    case GuardClientState::running: break;
  }
  // After an unclean stop the guard names the gap in its status.
  if (!detail.empty()) return GuardHealthIssue{detail, std::nullopt, std::nullopt, false};
  return std::nullopt;
}

void ProcessGuardCenter::activeDidChange() {
  // Demo mode plays a guard that is set up and watching; elsewhere only a real guard reports.
  if (demo_ && isActive()) {
    extensionState_ = ExtensionState::Case::active;
    connected_ = true;
    status_ = demoGuardStatus(effectiveMode());
    report(GuardSetupStage::active, GuardClientState::running, effectiveMode());
    // Its sample launches go to the front each time it is switched on, never announced.
    const std::vector<GuardEvent> newestFirst = demoGuardLaunches(Date::now());
    log_.events.insert(log_.events.begin(), newestFirst.begin(), newestFirst.end());
    log_.cutToCapacity();
    Q_EMIT logChanged();
  }
  if (!isActive()) everLinked_ = false;
  // The guard keeps its last mode (Lockdown too) until it is told otherwise or stopped.
  if (!demo_ && !isActive()) {
    releasing_ = true;
    Q_EMIT releaseRequested();
  }
}

void ProcessGuardCenter::clearLog() {
  if (log_.events.empty()) return;
  log_.events.clear();
  Q_EMIT logChanged();
}

void ProcessGuardCenter::saveConfig() {
  // A failure keeps the old file and is logged by the store; the edit stays in force here.
  if (store_) (void)store_->save(config_, Date::now());
  Q_EMIT configChanged();
}

void ProcessGuardCenter::setMode(GuardMode mode) {
  if (mode == GuardMode::off) return;
  const bool changed = mode != config_.mode;
  config_.mode = mode;
  saveConfig();
  if (changed) Q_EMIT guardChanged();
}

namespace {

bool sameIdentity(const GuardRule& a, const GuardRule& b) {
  return a.kind == b.kind && a.value == b.value && a.teamID == b.teamID;
}

}  // namespace

void ProcessGuardCenter::addRule(GuardRule rule) {
  std::erase_if(config_.rules, [&](const GuardRule& other) { return sameIdentity(other, rule); });
  config_.rules.push_back(std::move(rule));
  saveConfig();
}

void ProcessGuardCenter::removeRule(const Uuid& id) {
  std::erase_if(config_.rules, [&](const GuardRule& rule) { return rule.id == id; });
  saveConfig();
}

void ProcessGuardCenter::setRuleEnabled(const Uuid& id, bool enabled) {
  const auto found = std::ranges::find(config_.rules, id, &GuardRule::id);
  if (found == config_.rules.end()) return;
  found->enabled = enabled;
  saveConfig();
}

void ProcessGuardCenter::allowEverythingSeen(Date now) {
  std::set<std::string> met;
  for (const GuardEvent& event : log_.events) {
    if (event.exec.isPlatform || event.exec.teamID == guardOwnTeamID) continue;
    GuardRule rule = guardProposedRule(event.exec, GuardRule::Action::allow, now);
    const std::string key =
        std::string(guardRuleKindRawValue(rule.kind)) + "|" + rule.value + "|" + rule.teamID.value_or("");
    if (!met.insert(key).second) continue;
    if (std::ranges::any_of(config_.rules, [&](const GuardRule& other) { return sameIdentity(other, rule); })) {
      continue;
    }
    config_.rules.push_back(std::move(rule));
  }
  saveConfig();
}

std::optional<DesktopNotification> blockedLaunchNotice(const std::vector<GuardEvent>& refused) {
  if (refused.empty()) return std::nullopt;
  DesktopNotification notice;
  notice.identifier = QString::fromStdString(refused.front().id.text());
  notice.thread = QStringLiteral("corvane.guard");
  if (refused.size() == 1) {
    const GuardEvent& event = refused.front();
    notice.title = QString::fromStdString("Blocked " + guardDisplayName(event.exec));
    notice.body =
        QString::fromStdString(std::string(guardReasonLabel(event.reason)) + ". " + displayPath(event.exec.path));
    return notice;
  }
  notice.title = QString::fromStdString("Blocked " + std::to_string(refused.size()) + " programs");
  std::string names;
  for (std::size_t i = 0; i < std::min<std::size_t>(3, refused.size()); ++i) {
    names += (i ? ", " : "") + guardDisplayName(refused[i].exec);
  }
  notice.body = QString::fromStdString(names);
  return notice;
}

namespace {
constexpr std::string_view notifyBlockedKey = "corvane.guardNotifyBlocked";
}  // namespace

void ProcessGuardCenter::setNotifyBlocked(bool notify) {
  if (defaults_) (void)defaults_->setBool(notifyBlockedKey, notify);
  if (notify == notifyBlocked_) return;
  notifyBlocked_ = notify;
  Q_EMIT notifyBlockedChanged();
}

void ProcessGuardCenter::setDefaults(UserDefaultsPtr defaults) {
  defaults_ = std::move(defaults);
  const bool stored = defaults_ ? defaults_->boolValue(notifyBlockedKey).value_or(true) : true;
  if (stored == notifyBlocked_) return;
  notifyBlocked_ = stored;
  Q_EMIT notifyBlockedChanged();
}

void ProcessGuardCenter::receiveEvents(const std::vector<GuardEvent>& oldestFirst) {
  if (oldestFirst.empty()) return;
  log_.addBatch(oldestFirst);
  Q_EMIT logChanged();
  if (demo_ || !notifyBlocked_ || !notifier_) return;
  std::vector<GuardEvent> refused;
  for (const GuardEvent& event : oldestFirst) {
    if (!event.allowed) refused.push_back(event);
  }
  // A notice the service does not show is not retried.
  if (auto notice = blockedLaunchNotice(refused)) notifier_->post(*notice, [](bool) {});
}

void ProcessGuardCenter::applyFetchedEvents(const std::vector<GuardEvent>& newestFirst) {
  if (!log_.events.empty() || newestFirst.empty()) return;
  log_.events = newestFirst;
  log_.cutToCapacity();
  Q_EMIT logChanged();
}

GeoDatabaseManager::GeoDatabaseManager(std::filesystem::path directory, QObject* parent)
    : GeoDatabaseManager(std::move(directory), GeoSources{}, parent) {}

GeoDatabaseManager::GeoDatabaseManager(std::filesystem::path directory, GeoSources sources, QObject* parent)
    : ModuleActivity(parent), directory_(std::move(directory)), sources_(std::move(sources)) {}

void GeoDatabaseManager::setInstallation(std::optional<GeoInstallation> installation) {
  if (installation == installation_) return;
  installation_ = std::move(installation);
  Q_EMIT installationChanged();
}

void GeoDatabaseManager::activeDidChange() {
  if (isActive()) {
    reload();
    return;
  }
  const bool had = database_.has_value() || problem_.has_value();
  database_.reset();
  problem_.reset();
  if (had) Q_EMIT databaseChanged();
}

void GeoDatabaseManager::reload() {
  setInstallation(debianGeoInstallation(sources_.dpkgStatus));
  if (!isActive()) return;
  auto opened = GeoIPDatabase::open(sources_.paths);
  if (opened) {
    database_ = std::move(*opened);
    problem_.reset();
  } else {
    database_.reset();
    problem_ = opened.error();
  }
  Q_EMIT databaseChanged();
}

void GeoDatabaseManager::removeDatabase(const std::filesystem::path& folder) const {
  if (folder.empty()) return;
  // The package's files belong to dpkg: a folder that holds them, or lies inside theirs, stays.
  const auto normal = [](const std::filesystem::path& path) {
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::weakly_canonical(path, ignored);
    return (absolute.empty() ? path : absolute).lexically_normal();
  };
  const std::filesystem::path target = normal(folder);
  for (const std::filesystem::path& file : {sources_.paths.v4, sources_.paths.v6}) {
    const std::filesystem::path system = normal(file.parent_path());
    const auto within = [](const std::filesystem::path& inner, const std::filesystem::path& outer) {
      const auto relative = inner.lexically_relative(outer);
      return !relative.empty() && *relative.begin() != "..";
    };
    if (within(system, target) || within(target, system)) return;
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace corvane
