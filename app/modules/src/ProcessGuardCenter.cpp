#include "corvane/app/modules/ProcessGuardCenter.hpp"
#include "corvane/app/modules/GuardDemo.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

#include <QMetaObject>
#include <algorithm>
#include <string>
#include <tuple>
#include <utility>

namespace corvane {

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

void ProcessGuardCenter::deactivateUnit(std::function<void()> stopped) {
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

GuardSetupStage guardSetupStage(const SystemUnitState& state) {
  switch (state.kind) {
    case SystemUnitState::Case::error: return GuardSetupStage::failed;
    case SystemUnitState::Case::unknown:
    case SystemUnitState::Case::notInstalled: return GuardSetupStage::notInstalled;
    case SystemUnitState::Case::needsApproval: return GuardSetupStage::needsApproval;
    case SystemUnitState::Case::activating: return GuardSetupStage::activating;
    case SystemUnitState::Case::active: return GuardSetupStage::active;
    case SystemUnitState::Case::willActivateAfterReboot: return GuardSetupStage::awaitingReboot;
  }
  return GuardSetupStage::notInstalled;
}

void ProcessGuardCenter::setUnitState(const SystemUnitState& state) {
  if (reported_ && state == unitState_) return;
  unitState_ = state;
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
  using Case = SystemUnitState::Case;
  const std::string name = "Corvane Guard";
  switch (unitState_.kind) {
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
      return GuardHealthIssue{name + " could not start: " + unitState_.message, "Try Again",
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
    unitState_ = SystemUnitState::Case::active;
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
    GuardRule rule = guardProposedRule(event.exec, GuardRule::Action::allow, now, entries_.get());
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

std::optional<DesktopNotification> blockedLaunchNotice(const std::vector<GuardEvent>& refused,
                                                       const DesktopEntryIndex* entries) {
  if (refused.empty()) return std::nullopt;
  DesktopNotification notice;
  notice.identifier = QString::fromStdString(refused.front().id.text());
  notice.thread = QStringLiteral("corvane.guard");
  if (refused.size() == 1) {
    const GuardEvent& event = refused.front();
    notice.title = QString::fromStdString("Blocked " + guardDisplayName(event.exec, entries));
    notice.body =
        QString::fromStdString(std::string(guardReasonLabel(event.reason)) + ". " + displayPath(event.exec.path));
    return notice;
  }
  notice.title = QString::fromStdString("Blocked " + std::to_string(refused.size()) + " programs");
  std::string names;
  for (std::size_t i = 0; i < std::min<std::size_t>(3, refused.size()); ++i) {
    names += (i ? ", " : "") + guardDisplayName(refused[i].exec, entries);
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
  if (auto notice = blockedLaunchNotice(refused, entries_.get())) notifier_->post(*notice, [](bool) {});
}

void ProcessGuardCenter::applyFetchedEvents(const std::vector<GuardEvent>& newestFirst) {
  if (!log_.events.empty() || newestFirst.empty()) return;
  log_.events = newestFirst;
  log_.cutToCapacity();
  Q_EMIT logChanged();
}

}  // namespace corvane
