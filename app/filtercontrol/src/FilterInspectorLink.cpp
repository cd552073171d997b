#include "corvane/app/filtercontrol/FilterInspectorLink.hpp"

#include <utility>

namespace corvane {

FilterInspectorLink::FilterInspectorLink(XPCClient* client, RulesClient* rules, FilterRulesLink* rulesLink)
    : client_(client), rules_(rules), rulesLink_(rulesLink) {}

void FilterInspectorLink::load(Done<InspectorSettings> done, Duration timeout) {
  if (!client_ || !client_->isConnected()) {
    done(std::unexpected(Failure::notConnected));
    return;
  }
  client_->service().fetchSettings(timeout, [done](FilterReply<std::optional<FilterSettings>> reply) {
    if (!reply.answered) {
      done(std::unexpected(Failure::noAnswer));
    } else if (!reply.value) {
      done(std::unexpected(Failure::refused));
    } else {
      done(std::move(reply.value->inspector));
    }
  });
}

void FilterInspectorLink::save(const InspectorSettings& configuration, Done<void> done, Duration timeout) {
  QPointer<FilterInspectorLink> self(this);
  // The rules client's copy is changed before a change leaves, so it tells whether the
  // application has moved on from `configuration`; writing it then would undo the newer change.
  const auto superseded = [self, configuration] {
    return self && self->rules_ && !holdsProxyConfiguration(self->rules_->settings().inspector, configuration);
  };
  if (!client_ || !client_->isConnected()) {
    done(std::unexpected(Failure::notConnected));
    return;
  }
  if (superseded()) {
    done(std::unexpected(Failure::superseded));
    return;
  }
  client_->service().fetchSettings(
      timeout, [self, configuration, done, superseded, timeout](FilterReply<std::optional<FilterSettings>> current) {
        if (!current.answered || !self || !self->client_) {
          done(std::unexpected(Failure::noAnswer));
          return;
        }
        if (!current.value) {
          done(std::unexpected(Failure::refused));
          return;
        }
        if (superseded()) {
          done(std::unexpected(Failure::superseded));
          return;
        }
        // As every push of the application: its own general settings, which only it changes, and
        // the filter's Inspector settings, which corvanectl may have changed, with the switch,
        // programs and ports set.
        FilterSettings sent = self->rules_ ? self->rules_->settings() : *current.value;
        sent.inspector = std::move(current.value->inspector);
        sent.inspector.enabled = configuration.enabled;
        if (configuration.enabled) {
          sent.inspector.apps = configuration.apps;
          sent.inspector.ports = configuration.ports;
          sent.inspector.rawPorts = configuration.rawPorts;
        }
        self->client_->service().updateSettings(sent, timeout, [self, done](FilterReply<bool> answer) {
          if (self && self->rulesLink_) self->rulesLink_->refreshSettings();
          if (!answer.answered) {
            done(std::unexpected(Failure::noAnswer));
          } else if (!answer.value) {
            done(std::unexpected(Failure::refused));
          } else {
            done({});
          }
        });
      });
}

void FilterInspectorLink::inspectorCA(std::string action, std::function<void(std::optional<json::Value>)> done,
                                      Duration timeout) {
  using Answer = std::optional<json::Value>;
  if (!client_) {
    if (done) done(std::nullopt);
    return;
  }
  client_->whileRegistered<Answer>(
      [client = client_.data(), timeout, action = std::move(action)](std::function<void(Answer)> deliver) {
        client->service().inspectorCA(action, timeout, [deliver](FilterReply<Answer> reply) {
          if (deliver) deliver(std::move(reply.value));
        });
      },
      std::move(done), std::nullopt);
}

void FilterInspectorLink::fetchInspectorRuleState(std::function<void(std::optional<json::Value>)> done,
                                                  Duration timeout) {
  using Answer = std::optional<json::Value>;
  if (!client_) {
    if (done) done(std::nullopt);
    return;
  }
  client_->whileRegistered<Answer>(
      [client = client_.data(), timeout](std::function<void(Answer)> deliver) {
        client->service().fetchInspectorRuleState(timeout, [deliver](FilterReply<Answer> reply) {
          if (deliver) deliver(std::move(reply.value));
        });
      },
      std::move(done), std::nullopt);
}

void FilterInspectorLink::resolveInspectorPause(const Uuid& id, json::Value decision, std::function<void(bool)> done,
                                                Duration timeout) {
  if (!client_) {
    if (done) done(false);
    return;
  }
  client_->whileRegistered<bool>(
      [client = client_.data(), timeout, id, decision = std::move(decision)](std::function<void(bool)> deliver) {
        client->service().resolveInspectorPause(id, decision, timeout, [deliver](FilterReply<bool> reply) {
          if (deliver) deliver(reply.value);
        });
      },
      std::move(done), false);
}

void FilterInspectorLink::fetchInspectorSessions(std::int64_t cursor, std::int64_t limit, bool bodies,
                                                 std::function<void(std::optional<json::Value>)> done,
                                                 Duration timeout) {
  using Answer = std::optional<json::Value>;
  if (!client_) {
    if (done) done(std::nullopt);
    return;
  }
  client_->whileRegistered<Answer>(
      [client = client_.data(), timeout, cursor, limit, bodies](std::function<void(Answer)> deliver) {
        client->service().fetchInspectorSessions(cursor, limit, bodies, timeout, [deliver](FilterReply<Answer> reply) {
          if (deliver) deliver(std::move(reply.value));
        });
      },
      std::move(done), std::nullopt);
}

}  // namespace corvane
