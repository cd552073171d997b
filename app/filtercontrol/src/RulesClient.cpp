#include "corvane/app/filtercontrol/RulesClient.hpp"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace corvane {

RulesClient::RulesClient(SchedulerPtr mainThread, ClockPtr clock, UserDefaultsPtr defaults, QObject* parent)
    : QObject(parent),
      mainThread_(std::move(mainThread)),
      clock_(std::move(clock)),
      defaults_(std::move(defaults)),
      logger_("quillot.corvane", "xpc") {
  connect(this, &RulesClient::rulesChanged, &rulesFace_, &RulesState::rulesChanged);
  connect(this, &RulesClient::sessionRuleNotAdded, &rulesFace_, &RulesState::sessionRuleNotAdded);
  connect(this, &RulesClient::settingsChanged, &settingsFace_, &FilterSettingsState::settingsChanged);
  connect(this, &RulesClient::hasFilterSettingsChanged, &settingsFace_, &FilterSettingsState::hasFilterSettingsChanged);
  connect(this, &RulesClient::settingsReported, &settingsFace_, &FilterSettingsState::settingsReported);
  connect(this, &RulesClient::settingsNotApplied, &settingsFace_, &FilterSettingsState::settingsNotApplied);
  connect(this, &RulesClient::organizationRulesChanged, &organizationFace_,
          &OrganizationRulesState::organizationRulesChanged);
  connect(this, &RulesClient::pendingCrashResponseChanged, &crashFace_,
          &CrashResponseState::pendingCrashResponseChanged);
}

RulesClient::~RulesClient() = default;

void RulesClient::setLink(RulesLinkPtr link) { link_ = std::move(link); }

void RulesClient::addSettingsObserver(FilterSettingsObserver* observer) {
  if (observer && std::ranges::find(observers_, observer) == observers_.end()) observers_.push_back(observer);
}

void RulesClient::removeSettingsObserver(FilterSettingsObserver* observer) { std::erase(observers_, observer); }

// ---- comparing setters

void RulesClient::storeRules(std::vector<Rule> rules) {
  if (rules == rules_) {
    rules_ = std::move(rules);
    return;
  }
  rules_ = std::move(rules);
  Q_EMIT rulesChanged();
}

void RulesClient::storeSettings(const FilterSettings& settings) {
  if (settings == settings_) return;
  settings_ = settings;
  Q_EMIT settingsChanged();
}

void RulesClient::storeHasFilterSettings(bool value) {
  if (value == hasFilterSettings_) return;
  hasFilterSettings_ = value;
  Q_EMIT hasFilterSettingsChanged();
}

void RulesClient::storePendingCrashResponse(std::optional<CrashResponse> response) {
  if (response == pendingCrashResponse_) return;
  pendingCrashResponse_ = response;
  Q_EMIT pendingCrashResponseChanged();
}

void RulesClient::setOrganizationRules(std::vector<Rule> rules) {
  if (rules == organizationRules_) {
    organizationRules_ = std::move(rules);
    return;
  }
  organizationRules_ = std::move(rules);
  Q_EMIT organizationRulesChanged();
}

// ---- rules

void RulesClient::setRules(std::vector<Rule> rules) {
  storeRules(std::move(rules));
  if (const RulesLinkPtr link = link_) {
    const std::vector<Rule> sent = rules_;  // the link may hand rules back before it returns
    link->sendRules(sent);
  }
}

void RulesClient::updateRule(const Rule& rule) {
  std::vector<Rule> updated = rules_;
  for (Rule& held : updated) {
    if (held.id == rule.id) held = rule;
  }
  setRules(std::move(updated));
}

void RulesClient::removeRule(const Uuid& id) {
  std::vector<Rule> kept;
  kept.reserve(rules_.size());
  std::copy_if(rules_.begin(), rules_.end(), std::back_inserter(kept), [&](const Rule& rule) { return rule.id != id; });
  setRules(std::move(kept));
}

void RulesClient::receiveRules(std::vector<Rule> rules) { storeRules(std::move(rules)); }

void RulesClient::addSessionRule(const Rule& rule) {
  const RulesLinkPtr link = link_;
  if (!link) return;
  QPointer<RulesClient> self(this);
  link->addSessionRule(rule, [self](bool taken) {
    // Said, never taken for applied: the user believes the program is decided for this run.
    if (!taken && self) {
      Q_EMIT self->sessionRuleNotAdded(
          QStringLiteral("The decision until restart did not reach the filter, so it is not in force."));
    }
  });
}

// ---- settings

void RulesClient::sendSettings() {
  if (const RulesLinkPtr link = link_) {
    const FilterSettings sent = settings_;
    link->sendSettings(sent);
  }
}

bool RulesClient::storeAndSendIfChanged(const FilterSettings& changed) {
  if (changed == settings_) return false;
  updateSettings(changed);
  return true;
}

void RulesClient::updateSettings(const FilterSettings& settings) {
  storeSettings(settings);
  sendSettings();
}

void RulesClient::changeSettings(const FilterSettings& settings, RulesLink::SettingsAnswer done) {
  storeSettings(settings);
  if (const RulesLinkPtr link = link_) {
    const FilterSettings sent = settings_;
    link->sendSettingsAnswered(sent, std::move(done));
    return;
  }
  if (done) done(std::nullopt);
}

bool RulesClient::applyInspector(const InspectorSettings& inspector) {
  FilterSettings changed = settings_;
  changed.inspector = inspector;
  storeSettings(changed);
  if (const RulesLinkPtr link = link_) {
    const FilterSettings sent = settings_;
    link->sendInspectorSettings(sent);
  }
  return true;
}

void RulesClient::setPromptTimeout(double seconds) {
  // NaN or an infinity could not travel as JSON: the settings could no longer be sent at all.
  if (!std::isfinite(seconds)) {
    logger_.error("a prompt time-out that is not a finite number was ignored");
    return;
  }
  FilterSettings changed = settings_;
  changed.promptTimeout = std::max(seconds, minimumPromptTimeout);
  updateSettings(changed);
}

void RulesClient::setReAskInterval(double seconds) {
  if (!std::isfinite(seconds)) {
    logger_.error("a re-ask interval that is not a finite number was ignored");
    return;
  }
  FilterSettings changed = settings_;
  changed.reAskInterval = std::max(seconds, minimumReAskInterval);
  updateSettings(changed);
}

namespace {

// Sets one Boolean field of a copy of `settings`.
FilterSettings withFlag(const FilterSettings& settings, bool FilterSettings::*field, bool value) {
  FilterSettings changed = settings;
  changed.*field = value;
  return changed;
}

}  // namespace

void RulesClient::setMeasureTraffic(bool value) {
  updateSettings(withFlag(settings_, &FilterSettings::measureTraffic, value));
}

void RulesClient::setPreferExactHost(bool value) {
  updateSettings(withFlag(settings_, &FilterSettings::preferExactHost, value));
}

void RulesClient::setAllowSystemPrograms(bool value) {
  updateSettings(withFlag(settings_, &FilterSettings::allowSystemPrograms, value));
}

void RulesClient::setAnswerPromptsFromCLI(bool value) {
  updateSettings(withFlag(settings_, &FilterSettings::answerPromptsFromCLI, value));
}

void RulesClient::setInspectorFromCLI(bool value) {
  updateSettings(withFlag(settings_, &FilterSettings::inspectorFromCLI, value));
}

void RulesClient::setKillSwitchActive(bool value) {
  storeAndSendIfChanged(withFlag(settings_, &FilterSettings::killSwitchActive, value));
}

void RulesClient::setVPNClients(std::set<VPNClient> clients) {
  FilterSettings changed = settings_;
  changed.vpnClients = std::move(clients);
  storeAndSendIfChanged(changed);
}

void RulesClient::setVPNServerEndpoints(std::set<std::string> endpoints) {
  FilterSettings changed = settings_;
  changed.vpnServerEndpoints = std::move(endpoints);
  storeAndSendIfChanged(changed);
}

void RulesClient::setCrashResponseChoice(CrashResponseChoice choice) {
  FilterSettings changed = settings_;
  changed.crashResponseChoice = choice;
  storeAndSendIfChanged(changed);
}

void RulesClient::applyManagedCrashResponse(CrashResponse response) {
  FilterSettings changed = settings_;
  changed.crashResponse = response;
  storeAndSendIfChanged(changed);
}

void RulesClient::setCrashResponse(CrashResponse response) {
  if (!hasFilterSettings_) {
    storePendingCrashResponse(response);
    return;
  }
  if (std::optional<FilterSettings> changed = settings_.choosingCrashResponse(response)) {
    updateSettings(*changed);
  }
}

void RulesClient::receiveSettings(const FilterSettings& received) {
  storeSettings(received);
  storeHasFilterSettings(true);
  if (pendingCrashResponse_) {
    const CrashResponse pending = *pendingCrashResponse_;
    storePendingCrashResponse(std::nullopt);
    if (std::optional<FilterSettings> changed = received.choosingCrashResponse(pending)) {
      updateSettings(*changed);
    }
  }
  Q_EMIT settingsReported(received);
  // A copy: an observer may take itself off while it is told.
  const std::vector<FilterSettingsObserver*> observers = observers_;
  for (FilterSettingsObserver* observer : observers) {
    if (std::ranges::find(observers_, observer) != observers_.end()) observer->filterSettingsReported(received);
  }
}

// ---- organisation rules

void RulesClient::pushOrganizationRules() {
  if (!organizationRules_.empty()) {
    if (auto stored = defaults_->setBool(organizationRulesPushedKey, true); !stored) {
      // The rules still go out; only a later emptied list might then not be sent.
      logger_.error("the organisation rules flag could not be stored: " + stored.error().message);
    }
  } else if (!defaults_->boolValue(organizationRulesPushedKey).value_or(false)) {
    return;
  }
  if (const RulesLinkPtr link = link_) {
    const std::vector<Rule> sent = organizationRules_;
    link->sendOrganizationRules(sent);
  }
}

bool RulesClient::isNetworkRestricted() const {
  if (settings_.networkLock || settings_.travelMode) return true;
  return settings_.updateLockUntil && *settings_.updateLockUntil > clock_->now();
}

void RulesClient::reportSettingsNotApplied(const std::string& message) {
  logger_.error("settings not applied: " + message);
  Q_EMIT settingsNotApplied(QString::fromStdString(message));
}

}  // namespace corvane
