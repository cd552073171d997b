#include "corvane/app/filtercontrol/XPCClient.hpp"

#include <fcntl.h>

#include <cstdlib>
#include <utility>

#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/platform/IpcFileHandle.hpp"

namespace corvane {

namespace {

std::string delayText(XPCClient::Duration delay) {
  const auto milliseconds = delay.count();
  if (milliseconds % 1000 == 0) return std::to_string(milliseconds / 1000) + " s";
  return std::to_string(static_cast<double>(milliseconds) / 1000.0) + " s";
}

// What the application's callers are given: the answer, or absent for no answer.
template <class T>
std::optional<T> answerOf(FilterReply<T> reply) {
  if (!reply.answered) return std::nullopt;
  return std::move(reply.value);
}

// The proxy controller's way to the filter: this client's settings requests.
class FilterInspectorProxyLink final : public InspectorProxyLink {
 public:
  explicit FilterInspectorProxyLink(XPCClient* client) : client_(client) {}

  void load(Done<InspectorSettings> done) override {
    if (!client_) {
      done(std::unexpected(Failure::notConnected));
      return;
    }
    client_->loadInspectorProxy(std::move(done));
  }
  void save(const InspectorSettings& configuration, Done<void> done) override {
    if (!client_) {
      done(std::unexpected(Failure::notConnected));
      return;
    }
    client_->saveInspectorProxy(configuration, std::move(done));
  }

 private:
  QPointer<XPCClient> client_;
};

}  // namespace

XPCClient::Settings XPCClient::Settings::fromEnvironment(std::optional<std::string_view> bundleVersion) {
  Settings settings;
  settings.serviceNames = filterServiceNameCandidates(bundleVersion);
  std::filesystem::path executable{std::string(installedFilterExecutable)};
  if (const char* configured = std::getenv("CORVANE_APP_FILTER_EXECUTABLE"); configured && *configured == '/') {
    executable = configured;
  }
  settings.serverPolicy = IpcPeerPolicy::rootServer(executable);
  if (auto ownUser = IpcPeerPolicy::ownUserServerFromEnvironment("CORVANE_APP_TRUST_UID")) settings.serverPolicy = *ownUser;
  return settings;
}

XPCClient::XPCClient(ConnectionLog* connectionLog, Settings settings, SchedulerPtr mainThread, ClockPtr clock,
                     UserDefaultsPtr defaults, TrafficFeed* trafficFeed, QObject* parent)
    : QObject(parent),
      connectionLog_(connectionLog),
      settings_(std::move(settings)),
      mainThread_(std::move(mainThread)),
      clock_(std::move(clock)),
      defaults_(std::move(defaults)),
      trafficFeed_(trafficFeed),
      log_("quillot.corvane", "xpc") {
  FilterServiceClient::Settings link;
  link.role = XPCClientRole::app;
  link.serviceNames = settings_.serviceNames;
  link.serverPolicy = settings_.serverPolicy;
  link.registerTimeout = settings_.registerTimeout;
  // Every callback lands on the main thread.
  link.scheduler = mainThread_;
  link.label = "corvane.xpc";
  client_ = std::make_unique<FilterServiceClient>(std::move(link), handlers());
}

XPCClient::~XPCClient() { client_.reset(); }

FilterServiceClient::Handlers XPCClient::handlers() {
  FilterServiceClient::Handlers handlers;
  handlers.state = [this](FilterLinkState state) { linkChanged(state); };
  handlers.note = [this](const FilterServiceClient::Note& note) { noted(note); };
  handlers.flow = [this](FlowEvent flow) { EventReceiver::flowEvent(*this, flow); };
  handlers.prompt = [this](PromptRequest request) { EventReceiver::promptRequest(*this, request); };
  handlers.rulesChanged = [this](std::vector<Rule> rules) { EventReceiver::rulesChanged(*this, std::move(rules)); };
  handlers.traffic = [this](TrafficSnapshot snapshot) { EventReceiver::trafficSnapshot(*this, snapshot); };
  handlers.dns = [this](DNSActivity activity) { EventReceiver::dnsActivity(*this, activity); };
  return handlers;
}

void XPCClient::setIsConnected(bool value) {
  if (isConnected_ == value) return;
  isConnected_ = value;
  Q_EMIT isConnectedChanged();
}

void XPCClient::setRefusedByFilter(bool value) {
  if (refusedByFilter_ == value) return;
  refusedByFilter_ = value;
  Q_EMIT refusedByFilterChanged();
}

bool XPCClient::hasFilterSettings() const { return rulesClient_ && rulesClient_->hasFilterSettings(); }

// ---------------------------------------------------------------------------------------------
// Wiring

void XPCClient::attach(PromptCenter* promptCenter, RulesClient* rulesClient) {
  promptCenter_ = promptCenter;
  rulesClient_ = rulesClient;
  QPointer<XPCClient> self(this);
  if (promptCenter_) {
    promptCenter_->setResponder([self](const Uuid& id, const PromptDecision& decision) {
      if (self) self->respondToPrompt(id, decision);
    });
  }
  if (rulesClient_) {
    rulesClient_->sender = [self](const std::vector<Rule>& rules) {
      if (self) self->updateRules(rules);
    };
    rulesClient_->settingsSender = [self](const FilterSettings& settings) {
      if (self) self->updateSettings(settings, true);
    };
    rulesClient_->inspectorSender = [self](const FilterSettings& settings) {
      if (self) self->updateSettings(settings, false);
    };
    rulesClient_->organizationSender = [self](const std::vector<Rule>& rules) {
      if (self) self->updateOrganizationRules(rules);
    };
    rulesClient_->sessionSender = [self](const Rule& rule, std::function<void(bool)> done) {
      if (self) {
        self->addSessionRule(rule, std::move(done));
      } else if (done) {
        done(false);
      }
    };
    rulesClient_->inspectorProxy().setLink(std::make_shared<FilterInspectorProxyLink>(this));
  }
}

void XPCClient::attach(LinkedModules* modules) {
  modules_ = modules;
  if (!modules_) return;
  QPointer<XPCClient> self(this);
  LinkedModules::Senders senders;
  senders.tracker = [self](const std::vector<std::string>& domains) {
    if (self) self->updateTrackerList(domains);
  };
  senders.index = [self](const std::filesystem::path& file, const std::string& sha256, std::int64_t hashCount) {
    if (self) self->updateBlocklistIndex(file, sha256, hashCount);
  };
  senders.inbound = [self](const std::vector<InboundBlockList::Entry>& entries) {
    if (self) self->updateInboundBlocks(entries);
  };
  modules_->installSenders(std::move(senders));
  if (isConnected_) sendModuleState();
}

// What the modules give the filter: the blocklist's lists and the inbound blocks.
void XPCClient::sendModuleState() {
  if (!modules_) return;
  modules_->resendBlocklist();
  if (modules_) updateInboundBlocks(modules_->inboundBlocks().entries);
}

// ---------------------------------------------------------------------------------------------
// The connection

void XPCClient::start() { client_->start(); }

void XPCClient::reconnectNow() { client_->retryNow(); }

void XPCClient::linkChanged(FilterLinkState state) {
  if (state == FilterLinkState::up) {
    setIsConnected(true);
    log_.info("registered with filter extension");
    afterRegister();
    return;
  }
  setIsConnected(false);
  // A connection replaced on purpose is no drop: the traffic shown stays until one.
  if (state == FilterLinkState::connecting) return;
  if (trafficFeed_ && !(trafficFeed_->latest() == TrafficSnapshot::empty())) {
    trafficFeed_->publish(TrafficSnapshot::empty());
  }
}

void XPCClient::noted(const FilterServiceClient::Note& note) {
  using Kind = FilterServiceClient::Note::Kind;
  switch (note.kind) {
    case Kind::attemptFailed: log_.debug("connecting to " + note.service + " failed: " + note.message); return;
    case Kind::tryingNext: log_.info("trying " + note.service); return;
    case Kind::waiting: log_.info("reconnecting in " + delayText(note.delay)); return;
    case Kind::callFailed: log_.error("filter call failed: " + note.message); return;
    case Kind::opened:
    case Kind::registration:
    case Kind::closed: return;
  }
}

void XPCClient::afterRegister() {
  const std::int64_t generation = this->generation();

  // A rules change made while the filter could not be told goes out instead of being replaced
  // by the filter's older list.
  if (pendingRules_) {
    updateRules(*pendingRules_);
  } else {
    client_->fetchRules(settings_.pushTimeout, [this, generation](FilterReply<std::vector<Rule>> reply) {
      if (reply.answered && generation == this->generation()) adoptRules(std::move(reply.value));
    });
  }

  client_->fetchSettings(settings_.pushTimeout, [this, generation](FilterReply<std::optional<FilterSettings>> reply) {
    if (reply.answered && reply.value) adoptFetchedSettings(*reply.value, generation);
  });
  if (pendingSettings_) updateSettings(pendingSettings_->settings, pendingSettings_->keepFilterInspector);

  sendModuleState();
  if (rulesClient_) rulesClient_->pushOrganizationRules();
  if (onConnected) onConnected();
}

void XPCClient::adoptFetchedSettings(const FilterSettings& settings, std::int64_t generation) {
  if (generation != this->generation()) return;
  // A settings change still on its way reads the settings back itself once answered.
  if (rulesClient_ && !pendingSettings_) rulesClient_->receiveSettings(settings);
  if (defaults_ && !defaults_->boolValue(trafficDefaultAppliedKey).value_or(false)) {
    (void)defaults_->setBool(trafficDefaultAppliedKey, true);
    if (!settings.measureTraffic && rulesClient_) rulesClient_->setMeasureTraffic(true);
  }
}

void XPCClient::adoptRules(std::vector<Rule> rules) {
  if (!rulesClient_) return;
  rulesKnown_ = true;
  rulesClient_->receiveRules(std::move(rules));
}

void XPCClient::noteCheckIn(bool emptyReply, std::int64_t generation) {
  if (generation != this->generation()) return;
  if (!emptyReply) {
    setRefusedByFilter(false);
    retriedAfterRefusal_ = false;
    return;
  }
  if (!refusedByFilter_) {
    log_.fault("the filter did not recognise this app at check-in; its rules and settings are not applied");
    setRefusedByFilter(true);
  }
  if (!retriedAfterRefusal_) {
    retriedAfterRefusal_ = true;
    client_->reconnect();
  }
}

// ---------------------------------------------------------------------------------------------
// Requests

template <class T, class Call>
void XPCClient::whileRegistered(Call call, std::function<void(T)> done, T noAnswer) {
  if (!isConnected_) {
    if (done) done(std::move(noAnswer));
    return;
  }
  call(std::move(done));
}

void XPCClient::appCheckIn(std::function<void(std::optional<CrashWatchStatus>)> done, Duration timeout) {
  using Status = std::optional<CrashWatchStatus>;
  whileRegistered<Status>(
      [this, timeout](std::function<void(Status)> deliver) {
        const std::int64_t generation = this->generation();
        client_->appCheckIn(timeout, [this, generation, deliver](FilterReply<Status> reply) {
          if (reply.answered) noteCheckIn(!reply.value.has_value(), generation);
          if (deliver) deliver(std::move(reply.value));
        });
      },
      std::move(done), std::nullopt);
}

void XPCClient::fetchSettings(std::function<void(std::optional<FilterSettings>)> done, Duration timeout) {
  using Answer = std::optional<FilterSettings>;
  whileRegistered<Answer>(
      [this, timeout](std::function<void(Answer)> deliver) {
        client_->fetchSettings(timeout, [deliver](FilterReply<Answer> reply) {
          if (deliver) deliver(std::move(reply.value));
        });
      },
      std::move(done), std::nullopt);
}

void XPCClient::fetchFilterVersion(std::function<void(std::optional<std::string>)> done, Duration timeout) {
  using Answer = std::optional<std::string>;
  whileRegistered<Answer>(
      [this, timeout](std::function<void(Answer)> deliver) {
        client_->fetchFilterVersion(timeout, [deliver](FilterReply<std::string> reply) {
          if (deliver) deliver(answerOf(std::move(reply)));
        });
      },
      std::move(done), std::nullopt);
}

void XPCClient::inspectorCA(std::string action, std::function<void(std::optional<json::Value>)> done,
                            Duration timeout) {
  using Answer = std::optional<json::Value>;
  whileRegistered<Answer>(
      [this, timeout, action = std::move(action)](std::function<void(Answer)> deliver) {
        client_->inspectorCA(action, timeout, [deliver](FilterReply<Answer> reply) {
          if (deliver) deliver(std::move(reply.value));
        });
      },
      std::move(done), std::nullopt);
}

void XPCClient::fetchInspectorRuleState(std::function<void(std::optional<json::Value>)> done, Duration timeout) {
  using Answer = std::optional<json::Value>;
  whileRegistered<Answer>(
      [this, timeout](std::function<void(Answer)> deliver) {
        client_->fetchInspectorRuleState(timeout, [deliver](FilterReply<Answer> reply) {
          if (deliver) deliver(std::move(reply.value));
        });
      },
      std::move(done), std::nullopt);
}

void XPCClient::resolveInspectorPause(const Uuid& id, json::Value decision, std::function<void(bool)> done,
                                      Duration timeout) {
  whileRegistered<bool>(
      [this, timeout, id, decision = std::move(decision)](std::function<void(bool)> deliver) {
        client_->resolveInspectorPause(id, decision, timeout, [deliver](FilterReply<bool> reply) {
          if (deliver) deliver(reply.value);
        });
      },
      std::move(done), false);
}

void XPCClient::addSessionRule(const Rule& rule, std::function<void(bool)> done) {
  whileRegistered<bool>(
      [this, rule](std::function<void(bool)> deliver) {
        client_->addSessionRule(rule, settings_.pushTimeout, [this, deliver](FilterReply<bool> reply) {
          if (!reply.value) log_.error("filter did not take the rule until restart");
          if (deliver) deliver(reply.value);
        });
      },
      std::move(done), false);
}

void XPCClient::fetchInspectorSessions(std::int64_t cursor, std::int64_t limit, bool bodies,
                                       std::function<void(std::optional<json::Value>)> done, Duration timeout) {
  using Answer = std::optional<json::Value>;
  whileRegistered<Answer>(
      [this, timeout, cursor, limit, bodies](std::function<void(Answer)> deliver) {
        client_->fetchInspectorSessions(cursor, limit, bodies, timeout, [deliver](FilterReply<Answer> reply) {
          if (deliver) deliver(std::move(reply.value));
        });
      },
      std::move(done), std::nullopt);
}

void XPCClient::setUpdateLock(std::optional<Date> until, std::function<void(bool)> done, Duration timeout) {
  whileRegistered<bool>(
      [this, until, timeout](std::function<void(bool)> deliver) {
        client_->fetchSettings(timeout, [this, until, timeout, deliver](FilterReply<std::optional<FilterSettings>> fetched) {
          if (!fetched.answered || !fetched.value) {
            if (deliver) deliver(false);
            return;
          }
          // The lock goes on the filter's own settings, so changes made elsewhere stay.
          FilterSettings settings = std::move(*fetched.value);
          settings.updateLockUntil = until;
          client_->updateSettings(settings, timeout, [this, settings, deliver](FilterReply<bool> applied) {
            if (applied.value && rulesClient_) rulesClient_->receiveSettings(settings);
            if (deliver) deliver(applied.value);
          });
        });
      },
      std::move(done), false);
}

void XPCClient::loadInspectorProxy(InspectorProxyLink::Done<InspectorSettings> done, Duration timeout) {
  using Failure = InspectorProxyLink::Failure;
  if (!isConnected_) {
    done(std::unexpected(Failure::notConnected));
    return;
  }
  client_->fetchSettings(timeout, [done](FilterReply<std::optional<FilterSettings>> reply) {
    if (!reply.answered) {
      done(std::unexpected(Failure::noAnswer));
    } else if (!reply.value) {
      done(std::unexpected(Failure::refused));
    } else {
      done(std::move(reply.value->inspector));
    }
  });
}

void XPCClient::saveInspectorProxy(const InspectorSettings& configuration, InspectorProxyLink::Done<void> done,
                                   Duration timeout) {
  using Failure = InspectorProxyLink::Failure;
  // The rules client's copy is changed before a change leaves, so it tells whether the
  // application has moved on from `configuration`; writing it then would undo the newer change.
  const auto superseded = [this, configuration] {
    return rulesClient_ && !holdsProxyConfiguration(rulesClient_->settings().inspector, configuration);
  };
  if (!isConnected_) {
    done(std::unexpected(Failure::notConnected));
    return;
  }
  if (superseded()) {
    done(std::unexpected(Failure::superseded));
    return;
  }
  client_->fetchSettings(timeout, [this, configuration, done, superseded,
                                   timeout](FilterReply<std::optional<FilterSettings>> current) {
    if (!current.answered) {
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
    FilterSettings sent = rulesClient_ ? rulesClient_->settings() : *current.value;
    sent.inspector = std::move(current.value->inspector);
    sent.inspector.enabled = configuration.enabled;
    if (configuration.enabled) {
      sent.inspector.apps = configuration.apps;
      sent.inspector.ports = configuration.ports;
      sent.inspector.rawPorts = configuration.rawPorts;
    }
    client_->updateSettings(sent, timeout, [this, done](FilterReply<bool> answer) {
      refreshSettings();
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

void XPCClient::appGoodbye(Duration timeout) {
  if (isConnected_) client_->appGoodbye(timeout);
}

void XPCClient::updateBlocklistIndex(const std::filesystem::path& file, const std::string& sha256,
                                     std::int64_t expectedCount) {
  if (!client_->hasConnection()) return;
  auto handle = std::make_shared<IpcFileHandle>(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!handle->valid()) {
    log_.error("blocklist index not readable at " + escapedForLog(file.string()));
    return;
  }
  client_->updateBlocklistIndex(handle->get(), sha256, blocklistIndexTimeout,
                                [this, handle, expectedCount](FilterReply<std::int64_t> reply) {
                                  handle->reset();
                                  reportBlocklistReply(answerOf(std::move(reply)), expectedCount);
                                });
}

void XPCClient::reportBlocklistReply(std::optional<std::int64_t> answer, std::int64_t expectedCount) {
  if (!answer) {
    log_.error("filter did not confirm the blocklist index");
  } else if (*answer < 0) {
    log_.error("filter refused the blocklist index");
  } else if (*answer == expectedCount) {
    log_.info("filter mapped " + std::to_string(*answer) + " blocklist hashes");
  } else {
    log_.error("filter mapped " + std::to_string(*answer) + " blocklist hashes, expected " +
               std::to_string(expectedCount));
  }
}

// ---------------------------------------------------------------------------------------------
// Pushes

void XPCClient::respondToPrompt(const Uuid& promptId, const PromptDecision& decision) {
  client_->respondToPrompt(promptId, decision);
}

void XPCClient::updateRules(const std::vector<Rule>& rules) {
  // Kept until the filter answers, but only when the list was made from the filter's own: a list
  // edited before the filter's rules were ever seen must not replace them.
  if (rulesKnown_) pendingRules_ = rules;
  const std::uint64_t push = ++rulesPushes_;
  if (!client_->hasConnection()) return;
  client_->updateRules(rules, settings_.pushTimeout, [this, push](FilterReply<bool> reply) {
    if (!reply.answered) return;
    if (push == rulesPushes_) pendingRules_.reset();
    if (reply.value) return;
    log_.error("filter refused the rules update");
    // The list shown must be the one in force (a change that weakens protection and was not
    // authorized stays out), unless a later change is already on its way.
    if (push != rulesPushes_) return;
    const std::int64_t generation = this->generation();
    client_->fetchRules(settings_.pushTimeout, [this, push, generation](FilterReply<std::vector<Rule>> current) {
      if (current.answered && push == rulesPushes_ && generation == this->generation()) {
        adoptRules(std::move(current.value));
      }
    });
  });
}

void XPCClient::updateSettings(const FilterSettings& settings, bool keepFilterInspector) {
  // Kept until the filter answers, but only when made on top of the filter's own settings.
  if (hasFilterSettings()) {
    if (pendingSettings_) keepFilterInspector = keepFilterInspector && pendingSettings_->keepFilterInspector;
    pendingSettings_ = PendingSettings{settings, keepFilterInspector};
  }
  const std::uint64_t push = ++settingsPushes_;
  // A change that does not reach the filter is said, never taken for applied.
  const auto notApplied = [this](const char* message) {
    if (rulesClient_) rulesClient_->reportSettingsNotApplied(message);
  };
  if (!client_->hasConnection()) {
    notApplied(hasFilterSettings() ? "The filter is not connected. The change is sent when it connects again."
                                   : "The filter is not connected, so the change did not reach it.");
    return;
  }
  client_->fetchSettings(settings_.pushTimeout, [this, push, settings, keepFilterInspector, notApplied](
                                                    FilterReply<std::optional<FilterSettings>> current) {
    // Without the filter's current settings nothing is sent.
    if (!current.answered || !client_->hasConnection()) {
      notApplied("The filter did not answer, so the change did not reach it.");
      return;
    }
    FilterSettings sent = settings;
    if (keepFilterInspector && current.value) sent.inspector = current.value->inspector;
    client_->updateSettings(sent, settings_.pushTimeout, [this, push, notApplied](FilterReply<bool> answer) {
      if (answer.answered && push == settingsPushes_) pendingSettings_.reset();
      if (!answer.answered) notApplied("The filter did not answer, so the change may not have been applied.");
      else if (!answer.value) notApplied("The filter refused the change.");
      refreshSettings();
    });
  });
}

void XPCClient::refreshSettings() {
  if (!client_->hasConnection()) return;
  client_->fetchSettings(settings_.pushTimeout, [this](FilterReply<std::optional<FilterSettings>> reply) {
    // A later change still on its way reads back once it is answered.
    if (!reply.value || pendingSettings_) return;
    if (rulesClient_) rulesClient_->receiveSettings(*reply.value);
  });
}

void XPCClient::updateOrganizationRules(const std::vector<Rule>& rules) {
  const bool sentEmpty = rules.empty();
  client_->updateOrganizationRules(rules, settings_.pushTimeout, [this, sentEmpty](FilterReply<bool> reply) {
    if (!reply.value || !rulesClient_ || !defaults_) return;
    if (sentEmpty && rulesClient_->organizationRules().empty()) {
      (void)defaults_->remove(RulesClient::organizationRulesPushedKey);
    }
  });
}

void XPCClient::updateTrackerList(const std::vector<std::string>& domains) {
  client_->updateTrackerList(domains, settings_.pushTimeout, nullptr);
}

void XPCClient::updateInboundBlocks(const std::vector<InboundBlockList::Entry>& entries) {
  client_->updateInboundBlocks(entries, settings_.pushTimeout, nullptr);
}

}  // namespace corvane
