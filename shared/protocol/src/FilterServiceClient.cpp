#include "corvane/shared/protocol/FilterServiceClient.hpp"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "corvane/platform/Log.hpp"
#include "corvane/platform/linux/IpcClient.hpp"
#include "corvane/platform/linux/IpcLoop.hpp"
#include "corvane/platform/linux/IpcRequester.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/shared/protocol/Frame.hpp"

namespace corvane {

namespace {

using Outcome = IpcRequester::Outcome;

std::string joined(const std::vector<std::filesystem::path>& sockets) {
  std::string names;
  for (const std::filesystem::path& socket : sockets) {
    if (!names.empty()) names += " or ";
    names += escapedForLog(socket.string());
  }
  return names;
}

// Each decoder gives the reply's value, or nothing when the reply is not of that kind. A neutral
// value decodes too, which is how a request finds its typed neutral value.
std::optional<bool> boolean(const json::Value& reply) {
  if (!reply.is_boolean()) return std::nullopt;
  return reply.get<bool>();
}

std::optional<std::int64_t> integer(const json::Value& reply) {
  if (!reply.is_number_integer()) return std::nullopt;
  return reply.get<std::int64_t>();
}

std::optional<std::string> string(const json::Value& reply) {
  if (!reply.is_string()) return std::nullopt;
  return reply.get<std::string>();
}

std::optional<std::vector<Rule>> ruleList(const json::Value& reply) {
  json::Result<std::vector<Rule>> rules = json::listFrom<Rule>(reply);
  if (!rules) return std::nullopt;
  return std::move(*rules);
}

// A record or empty data.
template <class Record>
std::optional<std::optional<Record>> recordOrEmpty(const json::Value& reply) {
  if (reply.is_null()) return std::optional<Record>();
  json::Result<Record> record = json::from<Record>(reply);
  if (!record) return std::nullopt;
  return std::optional<Record>(std::move(*record));
}

std::optional<FilterServiceClient::InspectorRecord> inspectorRecord(const json::Value& reply) {
  if (reply.is_null()) return FilterServiceClient::InspectorRecord();
  if (!reply.is_object()) return std::nullopt;
  return FilterServiceClient::InspectorRecord(reply);
}

template <class Record>
std::optional<json::Value> encoded(const std::vector<Record>& records) {
  json::Result<json::Value> value =
      json::encode([&] { return json::writeRecords(records, json::DateForm::referenceSeconds); });
  if (!value) return std::nullopt;
  return std::move(*value);
}

template <class Record>
std::optional<json::Value> encoded(const Record& record) {
  json::Result<json::Value> value = json::encode([&] { return json::to(record); });
  if (!value) return std::nullopt;
  return std::move(*value);
}

template <class Record>
std::optional<Record> decodedEvent(const json::Value& data) {
  json::Result<Record> record = json::from<Record>(data);
  if (!record) return std::nullopt;
  return std::move(*record);
}

}  // namespace

std::string filterLinkSentence(FilterLinkState state, const std::vector<std::filesystem::path>& sockets) {
  switch (state) {
    case FilterLinkState::idle:
    case FilterLinkState::connecting: return "";
    case FilterLinkState::up: return "connected to the filter";
    case FilterLinkState::lost: return "filter connection lost, retrying";
    case FilterLinkState::noSocket:
      return "the filter's socket " + joined(sockets) + " does not exist (is the filter running?); retrying";
    case FilterLinkState::unreachable: return "could not connect to the filter at " + joined(sockets) + "; retrying";
  }
  return "";
}

struct FilterServiceClient::Core : std::enable_shared_from_this<Core> {
  Core(Settings settings, Handlers handlers)
      : settings(std::move(settings)),
        handlers(std::move(handlers)),
        scheduler(this->settings.scheduler),
        loop(this->settings.label),
        ipc(loop, this->settings.serverPolicy) {
    if (!scheduler) throw std::invalid_argument("The filter's client needs a scheduler.");
    if (this->settings.serviceNames.empty()) this->settings.serviceNames = filterServiceNameCandidates(std::nullopt);
  }

  // Runs `task` on the scheduler, unless the client is gone by then.
  void post(std::function<void(Core&)> task) {
    scheduler->post([weak = weak_from_this(), task = std::move(task)] {
      auto self = weak.lock();
      if (!self) return;
      std::lock_guard guard(self->callbacks);
      if (self->stopped) return;
      task(*self);
    });
  }

  bool isCurrent(std::uint64_t attempt) const {
    std::lock_guard guard(mutex);
    return attempt == generation && live;
  }

  void note(Note news) const {
    if (handlers.note) handlers.note(news);
  }

  // Called with the lock held; what the state handler is to hear, if anything changed.
  std::optional<FilterLinkState> changeState(FilterLinkState next) {
    if (next == linkState) return std::nullopt;
    linkState = next;
    return next;
  }
  void tell(std::optional<FilterLinkState> changed) const {
    if (changed && handlers.state) handlers.state(*changed);
  }

  // Closes the current connection without treating it as a drop. Called with the lock held.
  IpcConnectionPtr detach() {
    live = false;
    registered = false;
    requester.reset();
    return std::move(connection);
  }
  void cancelRetry() {
    if (retryTimer != 0) scheduler->cancel(retryTimer);
    retryTimer = 0;
    ++retryToken;
  }

  // One attempt at the current name. The attempt runs on the calling thread; what follows from
  // it runs on the scheduler. `newRound`: not the next name of a round already under way.
  void connectOnce(bool newRound) {
    std::string service;
    std::uint64_t attempt = 0;
    {
      std::lock_guard guard(mutex);
      if (stopped) return;
      attempt = ++generation;
      service = settings.serviceNames[serviceIndex];
      if (newRound) roundFoundNoSocket = true;
    }
    std::expected<IpcConnectionPtr, IpcError> opened = ipc.connect(service);
    if (!opened) {
      post([attempt, service, error = opened.error()](Core& core) {
        core.note({Note::Kind::attemptFailed, attempt, service, error.message});
        core.failed(attempt, error.systemError == ENOENT);
      });
      return;
    }
    IpcConnectionPtr connection = *opened;
    {
      std::lock_guard guard(mutex);
      if (attempt != generation || stopped) {
        connection->close();
        return;
      }
      this->connection = connection;
      live = true;
      roundFoundNoSocket = false;
    }
    std::weak_ptr<Core> weak = weak_from_this();
    IpcConnection::Handlers others;
    others.message = [weak, attempt](IpcMessage message) {
      if (auto self = weak.lock()) self->received(attempt, message);
    };
    others.closed = [weak, attempt](IpcCloseReason) {
      if (auto self = weak.lock()) self->post([attempt](Core& core) { core.dropped(attempt); });
    };
    std::shared_ptr<IpcRequester> started = IpcRequester::start(connection, scheduler, std::move(others));
    {
      std::lock_guard guard(mutex);
      if (attempt == generation) requester = started;
    }
    post([attempt, service](Core& core) { core.note({Note::Kind::opened, attempt, service}); });
    const bool registers = settings.registers;
    const FilterRequest check = registers ? FilterRequest::registerWithReply : FilterRequest::fetchSettingsWithReply;
    started->request(schema(check).selector, json::Value::array(), settings.registerTimeout, json::Value(false),
                     [weak, attempt, registers](Outcome outcome) {
                       auto self = weak.lock();
                       if (!self) return;
                       const bool answered = outcome.kind == Outcome::Kind::replied;
                       // Any answer to the settings fetch shows a filter at work behind the socket.
                       const bool accepted = answered && (registers ? boolean(outcome.reply).value_or(false) : true);
                       self->post([attempt, answered, accepted](Core& core) {
                         core.registrationAnswered(attempt, answered, accepted);
                       });
                     });
  }

  void registrationAnswered(std::uint64_t attempt, bool answered, bool accepted) {
    Note news{Note::Kind::registration, attempt};
    news.accepted = accepted;
    news.answered = answered;
    note(news);
    if (!accepted) {
      dropped(attempt);
      return;
    }
    std::optional<FilterLinkState> changed;
    {
      std::lock_guard guard(mutex);
      if (attempt != generation || !live) return;
      registered = true;
      backoff = firstDelay;
      changed = changeState(FilterLinkState::up);
    }
    tell(changed);
  }

  // A connection that did not come about.
  void failed(std::uint64_t attempt, bool noSocket) {
    {
      std::lock_guard guard(mutex);
      if (attempt != generation || live) return;
      roundFoundNoSocket = roundFoundNoSocket && noSocket;
    }
    afterFailure(attempt, false);
  }

  // The connection of `attempt` closed, or its registration was refused or not answered.
  void dropped(std::uint64_t attempt) {
    IpcConnectionPtr closing;
    bool wasRegistered = false;
    {
      std::lock_guard guard(mutex);
      if (attempt != generation || !live) return;
      wasRegistered = registered;
      closing = detach();
    }
    if (closing) closing->close();
    note({Note::Kind::closed, attempt});
    afterFailure(attempt, wasRegistered);
  }

  // A registered link keeps its name; an attempt that never registered moves to the next name at
  // once, and after the last one the round ends with a wait.
  void afterFailure(std::uint64_t attempt, bool wasRegistered) {
    std::optional<FilterLinkState> changed;
    std::optional<std::string> next;
    {
      std::lock_guard guard(mutex);
      if (attempt != generation) return;
      if (wasRegistered) {
        changed = changeState(FilterLinkState::lost);
      } else if (serviceIndex + 1 < settings.serviceNames.size()) {
        ++serviceIndex;
        next = settings.serviceNames[serviceIndex];
      } else {
        serviceIndex = 0;
        changed = changeState(roundFoundNoSocket ? FilterLinkState::noSocket : FilterLinkState::unreachable);
      }
    }
    tell(changed);
    if (next) {
      note({Note::Kind::tryingNext, attempt, *next});
      if (isStill(attempt)) connectOnce(false);
      return;
    }
    scheduleRetry(attempt);
  }

  bool isStill(std::uint64_t attempt) const {
    std::lock_guard guard(mutex);
    return attempt == generation && !live && !stopped;
  }

  void scheduleRetry(std::uint64_t attempt) {
    Duration delay{0};
    {
      std::lock_guard guard(mutex);
      // A handler may have connected meanwhile.
      if (attempt != generation || live || stopped) return;
      delay = backoff;
      backoff = std::min(delay * 2, longestDelay);
      cancelRetry();
      const std::uint64_t token = retryToken;
      retryTimer = scheduler->scheduleAfter(delay, [weak = weak_from_this(), token] {
        auto self = weak.lock();
        if (!self) return;
        {
          std::lock_guard guard(self->mutex);
          if (self->retryToken != token || self->stopped) return;
          self->retryTimer = 0;
        }
        self->connectOnce(true);
      });
    }
    Note news{Note::Kind::waiting, attempt};
    news.delay = delay;
    note(news);
  }

  // On the connection's thread: a frame that is not a reply. Decoded here, delivered on the
  // scheduler while its connection is still the current one.
  void received(std::uint64_t attempt, const IpcMessage& message) {
    json::Result<Frame> frame = json::from<Frame>(message.body);
    if (!frame) return;
    json::Result<const AppEventSchema*> event = checkAppEvent(*frame);
    if (!event) return;
    const json::Value& data = frame->as<Frame::Event>()->args.front();
    switch ((*event)->event) {
      case AppEvent::flowEvent: return deliver(attempt, decodedEvent<FlowEvent>(data), &Handlers::flow);
      case AppEvent::promptRequest: return deliver(attempt, decodedEvent<PromptRequest>(data), &Handlers::prompt);
      case AppEvent::rulesChanged: return deliver(attempt, ruleList(data), &Handlers::rulesChanged);
      case AppEvent::trafficSnapshot: return deliver(attempt, decodedEvent<TrafficSnapshot>(data), &Handlers::traffic);
      case AppEvent::dnsActivity: return deliver(attempt, decodedEvent<DNSActivity>(data), &Handlers::dns);
    }
  }

  template <class Record>
  void deliver(std::uint64_t attempt, std::optional<Record> record, std::function<void(Record)> Handlers::*handler) {
    if (!record || !(handlers.*handler)) return;
    post([attempt, handler, record = std::move(*record)](Core& core) mutable {
      if (core.isCurrent(attempt)) (core.handlers.*handler)(std::move(record));
    });
  }

  template <class T>
  void ask(FilterRequest request, json::Value args, Duration timeout, std::optional<T> (*decode)(const json::Value&),
           Done<T> done, std::span<const int> files = {}) {
    const FilterRequestSchema& described = schema(request);
    json::Value neutralValue = neutralReplyValue(described).value_or(json::Value());
    T neutral = decode(neutralValue).value_or(T{});
    std::shared_ptr<IpcRequester> current;
    std::uint64_t attempt = 0;
    {
      std::lock_guard guard(mutex);
      if (live) current = requester;
      attempt = generation;
    }
    const bool mayCall = isGranted(callPermission(request, settings.role, CLIPermissions{true, true}));
    if (!current || !mayCall) {
      if (done) done(FilterReply<T>{std::move(neutral), false});
      return;
    }
    current->request(
        described.selector, std::move(args), timeout, std::move(neutralValue),
        [weak = weak_from_this(), attempt, decode, done = std::move(done),
         neutral = std::move(neutral)](Outcome outcome) {
          auto self = weak.lock();
          if (!self) return;
          self->post([attempt, decode, done, neutral, kind = outcome.kind,
                      answer = std::move(outcome.reply)](Core& core) {
            FilterReply<T> reply{neutral, false};
            if (kind == Outcome::Kind::replied && core.isCurrent(attempt)) {
              if (std::optional<T> value = decode(answer)) reply = FilterReply<T>{std::move(*value), true};
            } else if (kind == Outcome::Kind::closed || kind == Outcome::Kind::notSent) {
              Note news{Note::Kind::callFailed, attempt};
              news.message = kind == Outcome::Kind::closed ? "The connection to the filter closed before it answered."
                                                           : "The message could not be sent to the filter.";
              core.note(news);
            }
            if (done) done(std::move(reply));
          });
        },
        files);
  }

  // A request whose argument could not be encoded answers its neutral value at once.
  template <class T>
  void askWith(FilterRequest request, std::optional<json::Value> argument, Duration timeout,
               std::optional<T> (*decode)(const json::Value&), Done<T> done) {
    if (!argument) {
      if (done) done(FilterReply<T>{decode(neutralReplyValue(schema(request)).value_or(json::Value())).value_or(T{})});
      return;
    }
    ask<T>(request, json::Value::array({std::move(*argument)}), timeout, decode, std::move(done));
  }

  Settings settings;
  const Handlers handlers;
  SchedulerPtr scheduler;

  // Held while a callback runs, so the destructor can wait for the one under way.
  std::recursive_mutex callbacks;

  mutable std::mutex mutex;  // guards the fields below
  bool started = false;
  bool stopped = false;
  std::uint64_t generation = 0;
  bool live = false;  // the connection of `generation` is open
  bool registered = false;
  IpcConnectionPtr connection;
  std::shared_ptr<IpcRequester> requester;
  FilterLinkState linkState = FilterLinkState::idle;
  std::size_t serviceIndex = 0;
  bool roundFoundNoSocket = true;
  Duration backoff = firstDelay;
  Scheduler::TimerId retryTimer = 0;
  std::uint64_t retryToken = 0;

  // Declared last: destroyed first, so the connection's thread has stopped before the rest goes.
  IpcLoop loop;
  IpcClient ipc;
};

FilterServiceClient::FilterServiceClient(Settings settings, Handlers handlers)
    : core_(std::make_shared<Core>(std::move(settings), std::move(handlers))) {}

FilterServiceClient::~FilterServiceClient() {
  IpcConnectionPtr closing;
  {
    std::lock_guard guard(core_->mutex);
    core_->stopped = true;
    core_->cancelRetry();
    closing = core_->detach();
  }
  if (closing) closing->close();
  // Waits for a callback under way on another thread.
  std::lock_guard wait(core_->callbacks);
}

void FilterServiceClient::start() {
  std::optional<FilterLinkState> changed;
  {
    std::lock_guard guard(core_->mutex);
    if (core_->started) return;
    core_->started = true;
    changed = core_->changeState(FilterLinkState::connecting);
  }
  core_->tell(changed);
  core_->connectOnce(true);
}

void FilterServiceClient::retryNow() {
  IpcConnectionPtr closing;
  std::optional<FilterLinkState> changed;
  {
    std::lock_guard guard(core_->mutex);
    core_->cancelRetry();
    core_->backoff = firstDelay;
    if (core_->registered) return;
    core_->started = true;
    closing = core_->detach();
    if (core_->linkState == FilterLinkState::idle) changed = core_->changeState(FilterLinkState::connecting);
  }
  if (closing) closing->close();
  core_->tell(changed);
  core_->connectOnce(true);
}

void FilterServiceClient::reconnect() {
  IpcConnectionPtr closing;
  std::optional<FilterLinkState> changed;
  {
    std::lock_guard guard(core_->mutex);
    core_->cancelRetry();
    core_->started = true;
    const bool wasUp = core_->registered;
    closing = core_->detach();
    if (wasUp || core_->linkState == FilterLinkState::idle) changed = core_->changeState(FilterLinkState::connecting);
  }
  if (closing) closing->close();
  core_->tell(changed);
  core_->connectOnce(true);
}

FilterLinkState FilterServiceClient::state() const {
  std::lock_guard guard(core_->mutex);
  return core_->linkState;
}

bool FilterServiceClient::isRegistered() const {
  std::lock_guard guard(core_->mutex);
  return core_->registered;
}

std::uint64_t FilterServiceClient::generation() const {
  std::lock_guard guard(core_->mutex);
  return core_->generation;
}

std::size_t FilterServiceClient::serviceIndex() const {
  std::lock_guard guard(core_->mutex);
  return core_->serviceIndex;
}

FilterServiceClient::Duration FilterServiceClient::nextDelay() const {
  std::lock_guard guard(core_->mutex);
  return core_->backoff;
}

bool FilterServiceClient::hasConnection() const {
  std::lock_guard guard(core_->mutex);
  return core_->live;
}

bool FilterServiceClient::isRetryPending() const {
  std::lock_guard guard(core_->mutex);
  return core_->retryTimer != 0;
}

const std::vector<std::string>& FilterServiceClient::serviceNames() const { return core_->settings.serviceNames; }

std::vector<std::filesystem::path> FilterServiceClient::sockets() const {
  std::vector<std::filesystem::path> sockets;
  for (const std::string& name : core_->settings.serviceNames) sockets.push_back(paths::serviceSocket(name));
  return sockets;
}

void FilterServiceClient::fetchRules(Duration timeout, Done<std::vector<Rule>> done) {
  core_->ask<std::vector<Rule>>(FilterRequest::fetchRulesWithReply, json::Value::array(), timeout, ruleList,
                                std::move(done));
}

void FilterServiceClient::updateRules(const std::vector<Rule>& rules, Duration timeout, Done<bool> done) {
  core_->askWith<bool>(FilterRequest::updateRulesWithReply, encoded(rules), timeout, boolean, std::move(done));
}

void FilterServiceClient::updateOrganizationRules(const std::vector<Rule>& rules, Duration timeout, Done<bool> done) {
  core_->askWith<bool>(FilterRequest::updateOrganizationRulesWithReply, encoded(rules), timeout, boolean,
                       std::move(done));
}

void FilterServiceClient::addSessionRule(const Rule& rule, Duration timeout, Done<bool> done) {
  core_->askWith<bool>(FilterRequest::addSessionRuleWithReply, encoded(rule), timeout, boolean, std::move(done));
}

void FilterServiceClient::fetchSettings(Duration timeout, Done<std::optional<FilterSettings>> done) {
  core_->ask<std::optional<FilterSettings>>(FilterRequest::fetchSettingsWithReply, json::Value::array(), timeout,
                                            recordOrEmpty<FilterSettings>, std::move(done));
}

void FilterServiceClient::updateSettings(const FilterSettings& settings, Duration timeout, Done<bool> done) {
  core_->askWith<bool>(FilterRequest::updateSettingsWithReply, encoded(settings), timeout, boolean, std::move(done));
}

void FilterServiceClient::updateTrackerList(const std::vector<std::string>& hosts, Duration timeout, Done<bool> done) {
  json::Value list = json::Value::array();
  for (const std::string& host : hosts) list.push_back(host);
  core_->askWith<bool>(FilterRequest::updateTrackerListWithReply, std::move(list), timeout, boolean, std::move(done));
}

void FilterServiceClient::updateInboundBlocks(const std::vector<InboundBlockList::Entry>& entries, Duration timeout,
                                              Done<bool> done) {
  core_->askWith<bool>(FilterRequest::updateInboundBlocksWithReply, encoded(entries), timeout, boolean,
                       std::move(done));
}

void FilterServiceClient::updateBlocklistIndex(int file, const std::string& sha256, Duration timeout,
                                               Done<std::int64_t> done) {
  // The handle is the frame's first file.
  json::Value handle = json::Value::object();
  handle["fd"] = 0;
  const int files[] = {file};
  core_->ask<std::int64_t>(FilterRequest::updateBlocklistIndexSha256WithReply, json::Value::array({handle, sha256}),
                           timeout, integer, std::move(done), files);
}

void FilterServiceClient::fetchFilterVersion(Duration timeout, Done<std::string> done) {
  core_->ask<std::string>(FilterRequest::fetchFilterVersionWithReply, json::Value::array(), timeout, string,
                          std::move(done));
}

void FilterServiceClient::appCheckIn(Duration timeout, Done<std::optional<CrashWatchStatus>> done) {
  core_->ask<std::optional<CrashWatchStatus>>(FilterRequest::appCheckInWithReply, json::Value::array(), timeout,
                                              recordOrEmpty<CrashWatchStatus>, std::move(done));
}

void FilterServiceClient::inspectorCA(const std::string& action, Duration timeout, Done<InspectorRecord> done) {
  core_->ask<InspectorRecord>(FilterRequest::inspectorCAWithReply, json::Value::array({action}), timeout,
                              inspectorRecord, std::move(done));
}

void FilterServiceClient::fetchInspectorSessions(std::int64_t cursor, std::int64_t limit, bool bodies, Duration timeout,
                                                 Done<InspectorRecord> done) {
  core_->ask<InspectorRecord>(FilterRequest::fetchInspectorSessionsAfterLimitBodiesWithReply,
                              json::Value::array({cursor, limit, bodies}), timeout, inspectorRecord, std::move(done));
}

void FilterServiceClient::fetchInspectorRuleState(Duration timeout, Done<InspectorRecord> done) {
  core_->ask<InspectorRecord>(FilterRequest::fetchInspectorRuleStateWithReply, json::Value::array(), timeout,
                              inspectorRecord, std::move(done));
}

void FilterServiceClient::resolveInspectorPause(const Uuid& pause, const json::Value& decision, Duration timeout,
                                                Done<bool> done) {
  if (!decision.is_object()) {
    if (done) done(FilterReply<bool>{false, false});
    return;
  }
  core_->ask<bool>(FilterRequest::resolveInspectorPauseDecisionWithReply, json::Value::array({pause.text(), decision}),
                   timeout, boolean, std::move(done));
}

std::optional<IpcSendStatus> FilterServiceClient::respondToPrompt(const Uuid& prompt, const PromptDecision& decision) {
  std::optional<json::Value> answer = encoded(decision);
  if (!answer) return IpcSendStatus::invalid;
  IpcConnectionPtr connection;
  {
    std::lock_guard guard(core_->mutex);
    if (core_->live) connection = core_->connection;
  }
  if (!connection || !connection->isOpen()) return std::nullopt;
  const Frame frame = Frame::message(std::string(schema(FilterRequest::respondToPromptDecision).selector),
                                     {json::Value(prompt.text()), std::move(*answer)});
  std::optional<json::Value> body = encoded(frame);
  if (!body) return IpcSendStatus::invalid;
  return connection->send(*body);
}

bool FilterServiceClient::appGoodbye(Duration timeout) {
  std::shared_ptr<IpcRequester> current;
  {
    std::lock_guard guard(core_->mutex);
    if (core_->live) current = core_->requester;
  }
  if (!current) return false;
  struct Signal {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    bool said = false;
  };
  auto signal = std::make_shared<Signal>();
  // Completed where it happens (the connection's thread), never through the scheduler, which may
  // be the very thread that waits here.
  current->request(schema(FilterRequest::appGoodbyeWithReply).selector, json::Value::array(), timeout,
                   json::Value(false), [signal](Outcome outcome) {
                     std::lock_guard lock(signal->mutex);
                     signal->done = true;
                     signal->said = outcome.kind == Outcome::Kind::replied && boolean(outcome.reply).value_or(false);
                     signal->changed.notify_all();
                   });
  std::unique_lock lock(signal->mutex);
  signal->changed.wait_for(lock, timeout, [&] { return signal->done; });
  return signal->said;
}

}  // namespace corvane
