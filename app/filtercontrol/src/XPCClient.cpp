#include "corvane/app/filtercontrol/XPCClient.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "corvane/shared/protocol/Frame.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"

namespace corvane {

namespace {

std::string delayText(XPCClient::Duration delay) {
  const auto milliseconds = delay.count();
  if (milliseconds % 1000 == 0) return std::to_string(milliseconds / 1000) + " s";
  return std::to_string(static_cast<double>(milliseconds) / 1000.0) + " s";
}

bool isTrue(const IpcRequester::Outcome& outcome) {
  return outcome.kind == IpcRequester::Outcome::Kind::replied && outcome.reply.is_boolean() &&
         outcome.reply.get<bool>();
}

// The record a reply holds, or none when it does not decode.
template <class Record>
std::optional<Record> decoded(const json::Value& reply) {
  json::Result<Record> record = json::from<Record>(reply);
  if (!record) return std::nullopt;
  return std::move(*record);
}

std::optional<FilterSettings> decodeSettings(const IpcRequester::Outcome& outcome) {
  if (outcome.kind != IpcRequester::Outcome::Kind::replied) return std::nullopt;
  return decoded<FilterSettings>(outcome.reply);
}

std::optional<json::Value> encodeRules(const std::vector<Rule>& rules) {
  json::Result<json::Value> encoded =
      json::encode([&] { return json::writeRecords(rules, json::DateForm::referenceSeconds); });
  if (!encoded) return std::nullopt;
  return std::move(*encoded);
}

// An Inspector record travels whole: any JSON object is one.
std::optional<json::Value> wholeRecord(const json::Value& reply) {
  if (!reply.is_object()) return std::nullopt;
  return reply;
}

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

// One connection, as the main thread holds it. The socket is absent when connecting failed
// outright; the drop that follows is then handled like any other.
struct XPCClient::Channel {
  std::int64_t generation = 0;
  IpcConnectionPtr connection;
  std::shared_ptr<IpcRequester> requester;
};

XPCClient::XPCClient(ConnectionLog* connectionLog, Settings settings, SchedulerPtr mainThread, ClockPtr clock,
                     UserDefaultsPtr defaults, TrafficFeed* trafficFeed, QObject* parent)
    : QObject(parent),
      connectionLog_(connectionLog),
      settings_(std::move(settings)),
      mainThread_(std::move(mainThread)),
      clock_(std::move(clock)),
      defaults_(std::move(defaults)),
      trafficFeed_(trafficFeed),
      log_("quillot.corvane", "xpc"),
      loop_("corvane.xpc"),
      ipcClient_(loop_, settings_.serverPolicy) {
  if (settings_.serviceNames.empty()) settings_.serviceNames = filterServiceNameCandidates(std::nullopt);
}

XPCClient::~XPCClient() {
  if (reconnectTimer_ != 0) mainThread_->cancel(reconnectTimer_);
  reconnectTimer_ = 0;
  ++generation_;
  if (channel_ && channel_->connection) channel_->connection->close();
  channel_.reset();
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

void XPCClient::Back::operator()(std::function<void(XPCClient&)> task) const {
  mainThread->post([self = self, task = std::move(task)] {
    if (self) task(*self);
  });
}

XPCClient::Back XPCClient::back() { return Back{QPointer<XPCClient>(this), mainThread_}; }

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

void XPCClient::start() {
  if (channel_ || reconnectTimer_ != 0) return;
  connect();
}

void XPCClient::reconnectNow() {
  if (reconnectTimer_ != 0) mainThread_->cancel(reconnectTimer_);
  reconnectTimer_ = 0;
  ++reconnectToken_;
  backoff_ = firstBackoff;
  if (isConnected_) return;
  tearDown();
  connect();
}

void XPCClient::connect() {
  const std::int64_t generation = ++generation_;
  const std::string& service = settings_.serviceNames[serviceIndex_];
  auto channel = std::make_shared<Channel>();
  channel->generation = generation;
  channel_ = channel;

  std::expected<IpcConnectionPtr, IpcError> opened = ipcClient_.connect(service);
  if (!opened) {
    log_.debug("connecting to " + service + " failed: " + opened.error().message);
    back()([generation](XPCClient& self) { self.connectionLost(generation); });
    return;
  }
  channel->connection = *opened;

  QPointer<XPCClient> self(this);
  SchedulerPtr mainThread = mainThread_;
  auto receiver = std::make_shared<EventReceiver>(self, generation, mainThread);
  IpcConnection::Handlers handlers;
  handlers.message = [receiver](IpcMessage message) { receiver->receive(message.body); };
  handlers.closed = [self, generation, mainThread](IpcCloseReason) {
    mainThread->post([self, generation] {
      if (self) self->connectionLost(generation);
    });
  };
  channel->requester = IpcRequester::start(channel->connection, mainThread_, std::move(handlers));

  call(channel->requester, FilterRequest::registerWithReply, json::Value::array(), settings_.registerTimeout,
       [self, generation, mainThread](Outcome outcome) {
         const bool accepted = isTrue(outcome);
         mainThread->post([self, generation, accepted] {
           if (self) self->registered(accepted, generation);
         });
       });
}

void XPCClient::tearDown() {
  ++generation_;
  if (channel_ && channel_->connection) channel_->connection->close();
  channel_.reset();
  setIsConnected(false);
}

void XPCClient::connectionLost(std::int64_t generation) {
  if (generation != generation_ || !channel_) return;
  const bool wasRegistered = isConnected_;
  tearDown();
  if (trafficFeed_ && !(trafficFeed_->latest() == TrafficSnapshot::empty())) {
    trafficFeed_->publish(TrafficSnapshot::empty());
  }
  if (!wasRegistered) {
    if (serviceIndex_ + 1 < settings_.serviceNames.size()) {
      ++serviceIndex_;
      log_.info("trying " + settings_.serviceNames[serviceIndex_]);
      connect();
      return;
    }
    serviceIndex_ = 0;
  }
  scheduleReconnect();
}

void XPCClient::scheduleReconnect() {
  const Duration delay = backoff_;
  backoff_ = std::min(delay * 2, longestBackoff);
  log_.info("reconnecting in " + delayText(delay));
  if (reconnectTimer_ != 0) mainThread_->cancel(reconnectTimer_);
  const std::uint64_t token = ++reconnectToken_;
  QPointer<XPCClient> self(this);
  reconnectTimer_ = mainThread_->scheduleAfter(delay, [self, token] {
    if (!self || self->reconnectToken_ != token) return;
    self->reconnectTimer_ = 0;
    self->connect();
  });
}

void XPCClient::registered(bool accepted, std::int64_t generation) {
  if (generation != generation_) return;
  if (!accepted) {
    connectionLost(generation);
    return;
  }
  setIsConnected(true);
  backoff_ = firstBackoff;
  log_.info("registered with filter extension");
  afterRegister();
}

void XPCClient::afterRegister() {
  const std::shared_ptr<IpcRequester> requester = proxy();
  if (!requester) return;
  const std::int64_t generation = generation_;

  // A rules change made while the filter could not be told goes out instead of being replaced
  // by the filter's older list.
  if (pendingRules_) {
    updateRules(*pendingRules_);
  } else {
    call(requester, FilterRequest::fetchRulesWithReply, json::Value::array(), settings_.pushTimeout,
         [toMain = back(), generation](Outcome outcome) {
           if (outcome.kind != Outcome::Kind::replied) return;
           json::Value reply = std::move(outcome.reply);
           toMain([generation, reply = std::move(reply)](XPCClient& self) {
             if (generation != self.generation_) return;
             json::Result<std::vector<Rule>> rules = json::listFrom<Rule>(reply);
             if (rules) self.adoptRules(std::move(*rules));
           });
         });
  }

  call(requester, FilterRequest::fetchSettingsWithReply, json::Value::array(), settings_.pushTimeout,
       [toMain = back(), generation](Outcome outcome) {
         std::optional<FilterSettings> settings = decodeSettings(outcome);
         if (!settings) return;
         toMain([generation, settings = std::move(*settings)](XPCClient& self) {
           self.adoptFetchedSettings(settings, generation);
         });
       });
  if (pendingSettings_) updateSettings(pendingSettings_->settings, pendingSettings_->keepFilterInspector);

  sendModuleState();
  if (rulesClient_) rulesClient_->pushOrganizationRules();
  if (onConnected) onConnected();
}

void XPCClient::adoptFetchedSettings(const FilterSettings& settings, std::int64_t generation) {
  if (generation != generation_) return;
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
  if (generation != generation_) return;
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
    tearDown();
    connect();
  }
}

// ---------------------------------------------------------------------------------------------
// Requests

std::shared_ptr<IpcRequester> XPCClient::proxy() const {
  if (!channel_ || !channel_->requester || !channel_->connection || !channel_->connection->isOpen()) return nullptr;
  return channel_->requester;
}

void XPCClient::call(const std::shared_ptr<IpcRequester>& requester, FilterRequest request, json::Value args,
                     Duration timeout, std::function<void(Outcome)> onReply, std::span<const int> files) {
  const FilterRequestSchema& schema = corvane::schema(request);
  json::Value neutral = neutralReplyValue(schema).value_or(json::Value());
  requester->request(
      schema.selector, std::move(args), timeout, std::move(neutral),
      [toMain = back(), onReply = std::move(onReply)](Outcome outcome) {
        if (outcome.kind == Outcome::Kind::closed || outcome.kind == Outcome::Kind::notSent) {
          const std::string description = outcome.kind == Outcome::Kind::closed
                                              ? "The connection to the filter closed before it answered."
                                              : "The message could not be sent to the filter.";
          toMain([description](XPCClient& self) { self.log_.error("filter call failed: " + description); });
        }
        if (onReply) onReply(std::move(outcome));
      },
      files);
}

template <class T>
void XPCClient::ask(FilterRequest request, json::Value args, Duration timeout, T noAnswer,
                    std::function<T(const json::Value&)> decode, std::function<void(T)> done,
                    std::function<void(const json::Value&)> beforeDelivery) {
  auto box = std::make_shared<OnceReply<T>>(std::move(done));
  const std::shared_ptr<IpcRequester> requester = isConnected_ ? proxy() : nullptr;
  if (!requester) {
    box->deliver(std::move(noAnswer));
    return;
  }
  mainThread_->scheduleAfter(timeout, [box, noAnswer] { box->deliver(noAnswer); });
  SchedulerPtr mainThread = mainThread_;
  call(requester, request, std::move(args), timeout,
       [box, noAnswer, decode = std::move(decode), beforeDelivery = std::move(beforeDelivery),
        mainThread](Outcome outcome) {
         const bool replied = outcome.kind == Outcome::Kind::replied;
         T value = replied ? decode(outcome.reply) : noAnswer;
         json::Value reply = replied ? std::move(outcome.reply) : json::Value();
         mainThread->post([box, replied, value = std::move(value), reply = std::move(reply), beforeDelivery]() mutable {
           if (!box->isPending()) return;
           if (replied && beforeDelivery) beforeDelivery(reply);
           box->deliver(std::move(value));
         });
       });
}

void XPCClient::appCheckIn(std::function<void(std::optional<CrashWatchStatus>)> done, Duration timeout) {
  QPointer<XPCClient> self(this);
  const std::int64_t generation = generation_;
  ask<std::optional<CrashWatchStatus>>(
      FilterRequest::appCheckInWithReply, json::Value::array(), timeout, std::nullopt,
      decoded<CrashWatchStatus>,
      std::move(done),
      [self, generation](const json::Value& reply) {
        if (self) self->noteCheckIn(reply.is_null(), generation);
      });
}

void XPCClient::fetchSettings(std::function<void(std::optional<FilterSettings>)> done, Duration timeout) {
  ask<std::optional<FilterSettings>>(
      FilterRequest::fetchSettingsWithReply, json::Value::array(), timeout, std::nullopt,
      decoded<FilterSettings>,
      std::move(done));
}

void XPCClient::fetchFilterVersion(std::function<void(std::optional<std::string>)> done, Duration timeout) {
  ask<std::optional<std::string>>(
      FilterRequest::fetchFilterVersionWithReply, json::Value::array(), timeout, std::nullopt,
      [](const json::Value& reply) -> std::optional<std::string> {
        if (!reply.is_string()) return std::nullopt;
        return reply.get<std::string>();
      },
      std::move(done));
}

void XPCClient::inspectorCA(std::string action, std::function<void(std::optional<json::Value>)> done,
                            Duration timeout) {
  ask<std::optional<json::Value>>(FilterRequest::inspectorCAWithReply, json::Value::array({std::move(action)}),
                                  timeout, std::nullopt, wholeRecord, std::move(done));
}

void XPCClient::fetchInspectorRuleState(std::function<void(std::optional<json::Value>)> done, Duration timeout) {
  ask<std::optional<json::Value>>(FilterRequest::fetchInspectorRuleStateWithReply, json::Value::array(), timeout,
                                  std::nullopt, wholeRecord, std::move(done));
}

void XPCClient::resolveInspectorPause(const Uuid& id, json::Value decision, std::function<void(bool)> done,
                                      Duration timeout) {
  if (!decision.is_object()) {
    if (done) done(false);
    return;
  }
  ask<bool>(
      FilterRequest::resolveInspectorPauseDecisionWithReply, json::Value::array({id.text(), std::move(decision)}),
      timeout, false, [](const json::Value& reply) { return reply.is_boolean() && reply.get<bool>(); },
      std::move(done));
}

void XPCClient::fetchInspectorSessions(std::int64_t cursor, std::int64_t limit, bool bodies,
                                       std::function<void(std::optional<json::Value>)> done, Duration timeout) {
  ask<std::optional<json::Value>>(FilterRequest::fetchInspectorSessionsAfterLimitBodiesWithReply,
                                  json::Value::array({cursor, limit, bodies}), timeout, std::nullopt, wholeRecord,
                                  std::move(done));
}

void XPCClient::setUpdateLock(std::optional<Date> until, std::function<void(bool)> done, Duration timeout) {
  auto box = std::make_shared<OnceReply<bool>>(std::move(done));
  const std::shared_ptr<IpcRequester> requester = isConnected_ ? proxy() : nullptr;
  if (!requester) {
    box->deliver(false);
    return;
  }
  mainThread_->scheduleAfter(timeout, [box] { box->deliver(false); });
  call(requester, FilterRequest::fetchSettingsWithReply, json::Value::array(), timeout,
       [toMain = back(), box, until, timeout](Outcome outcome) {
         std::optional<FilterSettings> fetched = decodeSettings(outcome);
         if (!fetched) {
           toMain.mainThread->post([box] { box->deliver(false); });
           return;
         }
         // The lock goes on the filter's own settings, so changes made elsewhere stay.
         fetched->updateLockUntil = until;
         toMain.mainThread->post([self = toMain.self, box, timeout, settings = std::move(*fetched)] {
           const std::shared_ptr<IpcRequester> requester = self ? self->proxy() : nullptr;
           json::Result<json::Value> encoded = json::encode([&] { return json::to(settings); });
           if (!requester || !encoded) {
             box->deliver(false);
             return;
           }
           self->call(requester, FilterRequest::updateSettingsWithReply, json::Value::array({std::move(*encoded)}),
                      timeout, [toMain = self->back(), box, settings](Outcome answer) {
                        const bool applied = isTrue(answer);
                        toMain.mainThread->post([self = toMain.self, box, settings, applied] {
                          if (applied && self && self->rulesClient_) self->rulesClient_->receiveSettings(settings);
                          box->deliver(applied);
                        });
                      });
         });
       });
}

void XPCClient::appGoodbye(Duration timeout) {
  const std::shared_ptr<IpcRequester> requester = isConnected_ ? proxy() : nullptr;
  if (!requester) return;
  struct Signal {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
  };
  auto signal = std::make_shared<Signal>();
  call(requester, FilterRequest::appGoodbyeWithReply, json::Value::array(), timeout, [signal](Outcome) {
    std::lock_guard lock(signal->mutex);
    signal->done = true;
    signal->changed.notify_all();
  });
  // The one blocking call: the quit path waits here, never longer than the time-out.
  std::unique_lock lock(signal->mutex);
  signal->changed.wait_for(lock, timeout, [&] { return signal->done; });
}

void XPCClient::updateBlocklistIndex(const std::filesystem::path& file, const std::string& sha256,
                                     std::int64_t expectedCount) {
  const std::shared_ptr<IpcRequester> requester = proxy();
  if (!requester) return;
  auto handle = std::make_shared<IpcFileHandle>(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!handle->valid()) {
    log_.error("blocklist index not readable at " + escapedForLog(file.string()));
    return;
  }
  QPointer<XPCClient> self(this);
  auto box = std::make_shared<OnceReply<std::optional<std::int64_t>>>(
      [self, handle, expectedCount](std::optional<std::int64_t> answer) {
        handle->reset();
        if (self) self->reportBlocklistReply(answer, expectedCount);
      });
  mainThread_->scheduleAfter(blocklistIndexTimeout, [box] { box->deliver(std::nullopt); });
  json::Value fileArgument = json::Value::object();
  fileArgument["fd"] = 0;
  const int files[] = {handle->get()};
  call(requester, FilterRequest::updateBlocklistIndexSha256WithReply, json::Value::array({fileArgument, sha256}),
       blocklistIndexTimeout,
       [box, mainThread = mainThread_](Outcome outcome) {
         std::optional<std::int64_t> answer;
         if (outcome.kind == Outcome::Kind::replied && outcome.reply.is_number_integer()) {
           answer = outcome.reply.get<std::int64_t>();
         }
         mainThread->post([box, answer] { box->deliver(answer); });
       },
       files);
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
  json::Result<json::Value> encoded = json::encode([&] { return json::to(decision); });
  if (!encoded) return;
  if (!proxy()) return;
  const Frame frame = Frame::message(std::string(schema(FilterRequest::respondToPromptDecision).selector),
                                     {json::Value(promptId.text()), std::move(*encoded)});
  json::Result<json::Value> body = json::encode([&] { return json::to(frame); });
  if (!body) return;
  channel_->connection->send(*body);
}

void XPCClient::updateRules(const std::vector<Rule>& rules) {
  std::optional<json::Value> encoded = encodeRules(rules);
  if (!encoded) return;
  // Kept until the filter answers, but only when the list was made from the filter's own: a list
  // edited before the filter's rules were ever seen must not replace them.
  if (rulesKnown_) pendingRules_ = rules;
  const std::uint64_t push = ++rulesPushes_;
  const std::shared_ptr<IpcRequester> requester = proxy();
  if (!requester) return;
  call(requester, FilterRequest::updateRulesWithReply, json::Value::array({std::move(*encoded)}),
       settings_.pushTimeout, [toMain = back(), push](Outcome outcome) {
         if (outcome.kind != Outcome::Kind::replied) return;
         const bool stored = isTrue(outcome);
         toMain([push, stored](XPCClient& self) {
           if (push == self.rulesPushes_) self.pendingRules_.reset();
           if (!stored) self.log_.error("filter refused the rules update");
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
  const std::shared_ptr<IpcRequester> requester = proxy();
  if (!requester) return;
  call(requester, FilterRequest::fetchSettingsWithReply, json::Value::array(), settings_.pushTimeout,
       [toMain = back(), push, settings, keepFilterInspector](Outcome outcome) {
         // Without the filter's current settings nothing is sent.
         if (outcome.kind != Outcome::Kind::replied) return;
         std::optional<FilterSettings> current = decodeSettings(outcome);
         toMain([push, settings, keepFilterInspector, current = std::move(current)](XPCClient& self) {
           const std::shared_ptr<IpcRequester> requester = self.proxy();
           if (!requester) return;
           FilterSettings sent = settings;
           if (keepFilterInspector && current) sent.inspector = current->inspector;
           json::Result<json::Value> encoded = json::encode([&] { return json::to(sent); });
           if (!encoded) return;
           self.call(requester, FilterRequest::updateSettingsWithReply, json::Value::array({std::move(*encoded)}),
                     self.settings_.pushTimeout, [toMain = self.back(), push](Outcome answer) {
                       const bool answered = answer.kind == Outcome::Kind::replied;
                       toMain([push, answered](XPCClient& client) {
                         if (answered && push == client.settingsPushes_) client.pendingSettings_.reset();
                         client.refreshSettings();
                       });
                     });
         });
       });
}

void XPCClient::refreshSettings() {
  const std::shared_ptr<IpcRequester> requester = proxy();
  if (!requester) return;
  call(requester, FilterRequest::fetchSettingsWithReply, json::Value::array(), settings_.pushTimeout,
       [toMain = back()](Outcome outcome) {
         std::optional<FilterSettings> settings = decodeSettings(outcome);
         if (!settings) return;
         toMain([settings = std::move(*settings)](XPCClient& self) {
           // A later change still on its way reads back once it is answered.
           if (self.pendingSettings_) return;
           if (self.rulesClient_) self.rulesClient_->receiveSettings(settings);
         });
       });
}

void XPCClient::updateOrganizationRules(const std::vector<Rule>& rules) {
  std::optional<json::Value> encoded = encodeRules(rules);
  if (!encoded) return;
  const std::shared_ptr<IpcRequester> requester = proxy();
  if (!requester) return;
  const bool sentEmpty = rules.empty();
  call(requester, FilterRequest::updateOrganizationRulesWithReply, json::Value::array({std::move(*encoded)}),
       settings_.pushTimeout, [toMain = back(), sentEmpty](Outcome outcome) {
         if (!isTrue(outcome)) return;
         toMain([sentEmpty](XPCClient& self) {
           if (!self.rulesClient_ || !self.defaults_) return;
           if (sentEmpty && self.rulesClient_->organizationRules().empty()) {
             (void)self.defaults_->remove(RulesClient::organizationRulesPushedKey);
           }
         });
       });
}

void XPCClient::updateTrackerList(const std::vector<std::string>& domains) {
  const std::shared_ptr<IpcRequester> requester = proxy();
  if (!requester) return;
  json::Value list = json::Value::array();
  for (const std::string& domain : domains) list.push_back(domain);
  call(requester, FilterRequest::updateTrackerListWithReply, json::Value::array({std::move(list)}),
       settings_.pushTimeout, nullptr);
}

void XPCClient::updateInboundBlocks(const std::vector<InboundBlockList::Entry>& entries) {
  const std::shared_ptr<IpcRequester> requester = proxy();
  if (!requester) return;
  json::Result<json::Value> encoded =
      json::encode([&] { return json::writeRecords(entries, json::DateForm::referenceSeconds); });
  if (!encoded) return;
  call(requester, FilterRequest::updateInboundBlocksWithReply, json::Value::array({std::move(*encoded)}),
       settings_.pushTimeout, nullptr);
}

}  // namespace corvane
