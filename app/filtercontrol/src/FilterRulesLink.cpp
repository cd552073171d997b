#include "corvane/app/filtercontrol/FilterRulesLink.hpp"

#include <utility>

namespace corvane {

FilterRulesLink::FilterRulesLink(XPCClient* client, RulesClient* rules, UserDefaultsPtr defaults)
    : client_(client), rules_(rules), defaults_(std::move(defaults)), log_("quillot.corvane", "xpc") {
  if (!client_) return;
  connect(client_, &XPCClient::registered, this, &FilterRulesLink::registered);
  connect(client_, &XPCClient::rulesReceived, this, [this](const std::vector<Rule>& rules) { adoptRules(rules); });
}

bool FilterRulesLink::hasFilterSettings() const { return rules_ && rules_->hasFilterSettings(); }

void FilterRulesLink::notApplied(const char* message, const SettingsAnswer& done) {
  // A change that does not reach the filter is said, never taken for applied.
  if (rules_) rules_->reportSettingsNotApplied(message);
  if (done) done(std::string(message));
}

void FilterRulesLink::registered() {
  if (!client_) return;
  const std::int64_t generation = client_->generation();
  QPointer<FilterRulesLink> self(this);

  // A rules change made while the filter could not be told goes out instead of being replaced
  // by the filter's older list.
  if (pendingRules_) {
    pushRules(*pendingRules_);
  } else {
    client_->service().fetchRules(client_->pushTimeout(), [self, generation](FilterReply<std::vector<Rule>> reply) {
      if (self && self->client_ && reply.answered && generation == self->client_->generation()) {
        self->adoptRules(std::move(reply.value));
      }
    });
  }

  client_->service().fetchSettings(client_->pushTimeout(),
                                   [self, generation](FilterReply<std::optional<FilterSettings>> reply) {
                                     if (self && reply.answered && reply.value) {
                                       self->adoptFetchedSettings(*reply.value, generation);
                                     }
                                   });
  if (pendingSettings_) pushSettings(pendingSettings_->settings, pendingSettings_->keepFilterInspector);
  if (rules_) rules_->pushOrganizationRules();
}

void FilterRulesLink::adoptFetchedSettings(const FilterSettings& settings, std::int64_t generation) {
  if (!client_ || generation != client_->generation()) return;
  // A settings change still on its way reads the settings back itself once answered.
  if (rules_ && !pendingSettings_) rules_->receiveSettings(settings);
  if (defaults_ && !defaults_->boolValue(trafficDefaultAppliedKey).value_or(false)) {
    (void)defaults_->setBool(trafficDefaultAppliedKey, true);
    if (!settings.measureTraffic && rules_) rules_->setMeasureTraffic(true);
  }
}

void FilterRulesLink::adoptRules(std::vector<Rule> rules) {
  if (!rules_) return;
  rulesKnown_ = true;
  rules_->receiveRules(std::move(rules));
}

// ---------------------------------------------------------------------------------------------
// Requests

void FilterRulesLink::fetchSettings(std::function<void(std::optional<FilterSettings>)> done, Duration timeout) {
  using Answer = std::optional<FilterSettings>;
  if (!client_) {
    if (done) done(std::nullopt);
    return;
  }
  client_->whileRegistered<Answer>(
      [client = client_.data(), timeout](std::function<void(Answer)> deliver) {
        client->service().fetchSettings(timeout, [deliver](FilterReply<Answer> reply) {
          if (deliver) deliver(std::move(reply.value));
        });
      },
      std::move(done), std::nullopt);
}

void FilterRulesLink::addSessionRule(const Rule& rule, std::function<void(bool)> done) {
  if (!client_) {
    if (done) done(false);
    return;
  }
  QPointer<FilterRulesLink> self(this);
  client_->whileRegistered<bool>(
      [self, client = client_.data(), rule](std::function<void(bool)> deliver) {
        client->service().addSessionRule(rule, client->pushTimeout(), [self, deliver](FilterReply<bool> reply) {
          if (!reply.value && self) self->log_.error("filter did not take the rule until restart");
          if (deliver) deliver(reply.value);
        });
      },
      std::move(done), false);
}

void FilterRulesLink::setUpdateLock(std::optional<Date> until, std::function<void(bool)> done, Duration timeout) {
  if (!client_) {
    if (done) done(false);
    return;
  }
  QPointer<FilterRulesLink> self(this);
  client_->whileRegistered<bool>(
      [self, client = client_.data(), until, timeout](std::function<void(bool)> deliver) {
        client->service().fetchSettings(
            timeout, [self, until, timeout, deliver](FilterReply<std::optional<FilterSettings>> fetched) {
              if (!self || !self->client_ || !fetched.answered || !fetched.value) {
                if (deliver) deliver(false);
                return;
              }
              // The lock goes on the filter's own settings, so changes made elsewhere stay.
              FilterSettings settings = std::move(*fetched.value);
              settings.updateLockUntil = until;
              self->client_->service().updateSettings(settings, timeout,
                                                      [self, settings, deliver](FilterReply<bool> applied) {
                                                        if (applied.value && self && self->rules_)
                                                          self->rules_->receiveSettings(settings);
                                                        if (deliver) deliver(applied.value);
                                                      });
            });
      },
      std::move(done), false);
}

// ---------------------------------------------------------------------------------------------
// Pushes

void FilterRulesLink::sendRules(const std::vector<Rule>& rules) { pushRules(rules); }

void FilterRulesLink::sendSettings(const FilterSettings& settings) { pushSettings(settings, true); }

void FilterRulesLink::sendSettingsAnswered(const FilterSettings& settings, SettingsAnswer done) {
  pushSettings(settings, true, std::move(done));
}

void FilterRulesLink::sendInspectorSettings(const FilterSettings& settings) { pushSettings(settings, false); }

void FilterRulesLink::pushRules(const std::vector<Rule>& rules) {
  // Kept until the filter answers, but only when the list was made from the filter's own: a list
  // edited before the filter's rules were ever seen must not replace them.
  if (rulesKnown_) pendingRules_ = rules;
  const std::uint64_t push = ++rulesPushes_;
  if (!client_ || !client_->hasConnection()) return;
  QPointer<FilterRulesLink> self(this);
  client_->service().updateRules(rules, client_->pushTimeout(), [self, push](FilterReply<bool> reply) {
    if (!self || !reply.answered) return;
    if (push == self->rulesPushes_) self->pendingRules_.reset();
    if (reply.value) return;
    self->log_.error("filter refused the rules update");
    // The list shown must be the one in force (a change that weakens protection and was not
    // authorized stays out), unless a later change is already on its way.
    if (push != self->rulesPushes_ || !self->client_) return;
    const std::int64_t generation = self->client_->generation();
    self->client_->service().fetchRules(self->client_->pushTimeout(),
                                        [self, push, generation](FilterReply<std::vector<Rule>> current) {
                                          if (self && self->client_ && current.answered && push == self->rulesPushes_ &&
                                              generation == self->client_->generation()) {
                                            self->adoptRules(std::move(current.value));
                                          }
                                        });
  });
}

void FilterRulesLink::pushSettings(const FilterSettings& settings, bool keepFilterInspector, SettingsAnswer done) {
  // Kept until the filter answers, but only when made on top of the filter's own settings.
  if (hasFilterSettings()) {
    if (pendingSettings_) keepFilterInspector = keepFilterInspector && pendingSettings_->keepFilterInspector;
    pendingSettings_ = PendingSettings{settings, keepFilterInspector};
  }
  const std::uint64_t push = ++settingsPushes_;
  if (!client_ || !client_->hasConnection()) {
    notApplied(hasFilterSettings() ? "The filter is not connected. The change is sent when it connects again."
                                   : "The filter is not connected, so the change did not reach it.",
               done);
    return;
  }
  QPointer<FilterRulesLink> self(this);
  client_->service().fetchSettings(
      client_->pushTimeout(), [self, push, settings, keepFilterInspector,
                               done = std::move(done)](FilterReply<std::optional<FilterSettings>> current) {
        if (!self) {
          if (done) done(std::string("The filter's link closed, so the change did not reach it."));
          return;
        }
        // Without the filter's current settings nothing is sent.
        if (!current.answered || !self->client_ || !self->client_->hasConnection()) {
          self->notApplied("The filter did not answer, so the change did not reach it.", done);
          return;
        }
        FilterSettings sent = settings;
        if (keepFilterInspector && current.value) sent.inspector = current.value->inspector;
        self->client_->service().updateSettings(
            sent, self->client_->pushTimeout(), [self, push, done](FilterReply<bool> answer) {
              if (!self) {
                if (done) done(std::string("The filter's link closed, so the change may not have been applied."));
                return;
              }
              if (answer.answered && push == self->settingsPushes_) self->pendingSettings_.reset();
              if (!answer.answered)
                self->notApplied("The filter did not answer, so the change may not have been applied.", done);
              else if (!answer.value)
                self->notApplied("The filter refused the change.", done);
              else if (done)
                done(std::nullopt);
              self->refreshSettings();
            });
      });
}

void FilterRulesLink::refreshSettings() {
  if (!client_ || !client_->hasConnection()) return;
  QPointer<FilterRulesLink> self(this);
  client_->service().fetchSettings(client_->pushTimeout(), [self](FilterReply<std::optional<FilterSettings>> reply) {
    // A later change still on its way reads back once it is answered.
    if (!self || !reply.value || self->pendingSettings_) return;
    if (self->rules_) self->rules_->receiveSettings(*reply.value);
  });
}

void FilterRulesLink::sendOrganizationRules(const std::vector<Rule>& rules) {
  if (!client_) return;
  const bool sentEmpty = rules.empty();
  QPointer<FilterRulesLink> self(this);
  client_->service().updateOrganizationRules(rules, client_->pushTimeout(), [self, sentEmpty](FilterReply<bool> reply) {
    if (!self || !reply.value || !self->rules_ || !self->defaults_) return;
    if (sentEmpty && self->rules_->organizationRules().empty()) {
      (void)self->defaults_->remove(RulesClient::organizationRulesPushedKey);
    }
  });
}

}  // namespace corvane
