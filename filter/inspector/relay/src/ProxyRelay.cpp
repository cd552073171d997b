#include "corvane/filter/inspector/relay/ProxyRelay.hpp"

#include <algorithm>
#include <asio/post.hpp>

#include "corvane/shared/inspector/InspectorRulePlan.hpp"

namespace corvane {
namespace {

const char* const captureStopped = "Inspector capture memory used up, capture stopped for this connection";
const char* const refusedLeaf = "the app refused the Corvane certificate; relayed sealed from now on";

std::optional<double> offset(const std::optional<Date>& at, Date from) {
  if (!at) return std::nullopt;
  return *at - from;
}

std::string programOf(const AppIdentity& app) { return app.signingIdentifier.value_or(app.path); }

}  // namespace

std::shared_ptr<ProxyRelay> ProxyRelay::make(AppProxyTCPFlowPtr flow, FlowEvent event, InterceptPolicy policy,
                                             std::function<void(const Uuid&)> onFinish, asio::any_io_executor queue,
                                             SchedulerPtr timers, ClockPtr clock,
                                             std::shared_ptr<ProxyRelayServices> services) {
  return std::shared_ptr<ProxyRelay>(new ProxyRelay(std::move(flow), std::move(event), std::move(policy),
                                                    std::move(onFinish), std::move(queue), std::move(timers),
                                                    std::move(clock), std::move(services)));
}

ProxyRelay::ProxyRelay(AppProxyTCPFlowPtr flow, FlowEvent event, InterceptPolicy policy,
                       std::function<void(const Uuid&)> onFinish, asio::any_io_executor queue, SchedulerPtr timers,
                       ClockPtr clock, std::shared_ptr<ProxyRelayServices> services)
    : id_(Uuid::random()),
      flow_(std::move(flow)),
      event_(std::move(event)),
      policy_(std::move(policy)),
      onFinish_(std::move(onFinish)),
      queue_(std::move(queue)),
      timers_(std::move(timers)),
      clock_(std::move(clock)),
      services_(std::move(services)),
      appPipe_(std::make_shared<FlowPipe>(flow_, queue_)),
      info_(InspectedConnection::of(id_, event_, clock_->now())) {}

void ProxyRelay::schedule(std::chrono::nanoseconds delay, std::function<void(ProxyRelay&)> action) {
  timerIds_.push_back(timers_->scheduleAfter(delay, [weak = weak_from_this(), action = std::move(action)] {
    const auto self = weak.lock();
    if (!self || self->finished_) return;
    action(*self);
  }));
}

// Start and sniffing.

void ProxyRelay::start() {
  asio::post(queue_, [self = shared_from_this()] {
    self->flow_->open([weak = std::weak_ptr<ProxyRelay>(self)](std::optional<NetworkError> error) {
      const auto self = weak.lock();
      if (!self) return;
      asio::post(self->queue_, [self, error] {
        if (self->finished_) return;
        if (error) {
          self->log_.error("opening app flow failed: " + escapedForLog(error->description));
          return self->finish(std::nullopt, false);
        }
        self->schedule(sniffTimeout, [](ProxyRelay& relay) {
          if (relay.mode_.kind == ProxyRelayMode::Case::sniffing)
            relay.decide(SniffResult{SniffResult::Kind::other, {}});
        });
        self->readSniff();
      });
    });
  });
}

void ProxyRelay::readSniff() {
  sniffReadPending_ = true;
  appPipe_->read([weak = weak_from_this()](std::optional<RelayPipe::Bytes> bytes, std::optional<NetworkError> error) {
    if (const auto self = weak.lock()) self->sniffRead(std::move(bytes), std::move(error));
  });
}

void ProxyRelay::sniffRead(std::optional<RelayPipe::Bytes> bytes, std::optional<NetworkError> error) {
  sniffReadPending_ = false;
  if (finished_) return;
  if (mode_.kind != ProxyRelayMode::Case::sniffing) {
    // The time-out decided while this read was out: its bytes go after the sniffed ones.
    if (bytes) appPipe_->pushedBack.insert(appPipe_->pushedBack.end(), bytes->begin(), bytes->end());
    if (!bytes || error) appPipe_->pushedBackEOF = true;
    return releaseWaitingUpPump();
  }
  if (!bytes || error) return finish(std::nullopt, false);
  prefix_.insert(prefix_.end(), bytes->begin(), bytes->end());
  const SniffResult sniffed = sniffer_.feed(*bytes);
  if (sniffed.kind == SniffResult::Kind::needMore && prefix_.size() <= sniffLimit) return readSniff();
  decide(sniffed);
}

bool ProxyRelay::rulesApply(const std::vector<std::string>& hosts) {
  // Without a rule relay nothing could carry out a rule.
  if (!services_->ruleRelays()) return false;
  return corvane::rulesApply(services_->inspectorRules(), event_.app, hosts);
}

void ProxyRelay::decide(const SniffResult& sniffed) {
  // Whatever pump reads the program next starts with what sniffing read.
  appPipe_->pushedBack.insert(appPipe_->pushedBack.end(), prefix_.begin(), prefix_.end());
  prefix_.clear();

  const Date now = clock_->now();
  RelayModeInputs inputs;
  inputs.app = event_.app;
  inputs.remote = event_.remote;
  inputs.policy = &policy_;
  inputs.now = now;
  if (sniffed.kind == SniffResult::Kind::tls) {
    inputs.pinning = services_->pinningTracker();
    inputs.caState = services_->caStatus(now).state;
  }
  inputs.leafIdentity = [this](const std::string& serverName) -> std::expected<TLSIdentity, std::string> {
    const StageTimer timing(services_->stageTimes(), FlowStageTimes::Stage::leaf);
    auto identity = services_->leafIdentity(serverName);
    if (!identity) return std::unexpected(text(identity.error()));
    return std::move(*identity);
  };
  inputs.rulesApply = [this](const std::vector<std::string>& hosts) { return rulesApply(hosts); };
  RelayModeDecision decision = decideRelayMode(sniffed, inputs);
  if (decision.logLine) log_.error(escapedForLog(*decision.logLine));

  mode_ = decision.mode;
  info_.serverName = decision.serverName;
  rulesMode_ = decision.rulesMode;
  switch (mode_.kind) {
    case ProxyRelayMode::Case::tunnel:
      if (decision.rawCapture) {
        std::weak_ptr<ProxyRelayServices> services = services_;
        rawTap_ = RawTap::make(info_, timers_, clock_, [services](const InspectorSession& session) {
          if (const auto held = services.lock()) held->record(session);
        });
      }
      return connectUpstream(std::nullopt);
    case ProxyRelayMode::Case::http:
      conversation_.emplace(info_);
      if (rulesMode_) return startRuleRelay(appPipe_, std::nullopt);
      return connectUpstream(std::nullopt);
    case ProxyRelayMode::Case::decrypt:
      if (rulesMode_) return startTLSTermination(*mode_.identity);
      // The leaf is at hand: the terminator answers the program's hello while the upstream
      // connects, and its answer waits for the server to be verified (the program never finishes
      // a handshake for a server the relay could not trust); the plain sides then meet.
      connectUpstream(mode_.serverName);
      if (!finished_) startTLSTermination(*mode_.identity, true);
      return;
    case ProxyRelayMode::Case::sniffing: return;
  }
}

// The upstream connection.

void ProxyRelay::connectUpstream(const std::optional<std::string>& serverName) {
  std::string host = event_.remote.address;
  if (host.empty() && event_.remote.hostname) host = *event_.remote.hostname;
  if (host.empty()) return finish("upstream unreachable: no address", true);
  dial_ = std::make_shared<UpstreamDial>(queue_, timers_, clock_, services_);
  UpstreamDial::Target target;
  target.addresses = {host};
  target.connect = [services = services_, queue = queue_, port = event_.remote.port,
                    serverName](const std::string& address) {
    return services->upstreamConnection(queue, address, port, serverName);
  };
  target.entryID = id_;
  target.entries = {
      {id_, event_.app, event_.pid, event_.remote.address, event_.remote.hostname, event_.remote.port, {}}};
  target.timeout = upstreamTimeout;
  if (services_->stageTimes()) upstreamStarted_ = FlowStageTimes::now();
  const bool dialling = dial_->start(std::move(target), [weak = weak_from_this()](UpstreamDial::Outcome outcome) {
    if (const auto self = weak.lock()) self->upstreamDialled(std::move(outcome));
  });
  if (!dialling) return finish("upstream unreachable: no connection", true);
  upstream_ = dial_->connection();
}

void ProxyRelay::upstreamDialled(UpstreamDial::Outcome outcome) {
  if (finished_ || upstreamReady_) return;
  if (!outcome.ready) {
    UpstreamFailure failure = std::move(outcome.failure);
    if (failure.kind == UpstreamFailure::Case::unreachable && failure.description.empty()) {
      failure.description = "unknown error";
    }
    return upstreamFailed(failure);
  }
  upstreamReady_ = true;
  upstream_ = std::move(outcome.ready);
  if (FlowStageTimes* times = services_->stageTimes()) {
    times->record(FlowStageTimes::Stage::upstream, FlowStageTimes::now() - upstreamStarted_);
  }
  info_.connected = clock_->now();
  upstreamReady();
}

void ProxyRelay::upstreamReady() {
  upstreamPipe_ = std::make_shared<ConnectionPipe>(upstream_, queue_);
  switch (mode_.kind) {
    case ProxyRelayMode::Case::decrypt:
      if (PumpPtr held = std::move(heldDownPump_)) held->start();
      if (handshakeDone_) joinDecryptedSides();
      return;
    case ProxyRelayMode::Case::http:
      if (conversation_) conversation_->setConnected(*info_.connected);
      return startAppPumps(upstreamPipe_, true);
    case ProxyRelayMode::Case::tunnel:
      // A raw capture's open session carries its capture; it has the connection's id either way.
      if (rawTap_) {
        rawTap_->markOpen(info_);
      } else {
        record({connectionSession(SessionPhase::open, mode_.disposition)});
      }
      return startAppPumps(upstreamPipe_, false);
    case ProxyRelayMode::Case::sniffing: return;
  }
}

void ProxyRelay::upstreamFailed(const UpstreamFailure& failure) {
  if (finished_) return;
  const std::string text = upstreamFailureText(failure);
  log_.info("upstream " + escapedForLog(info_.serverName.value_or(event_.remote.address)) + " for " +
            escapedForLog(programOf(event_.app)) + ": " + escapedForLog(text));
  finish(text, true);
}

// TLS with the program.

void ProxyRelay::startTLSTermination(const TLSIdentity& identity, bool holdAnswer) {
  auto made = AppTLSTerminator::make(identity, queue_);
  if (!made) {
    log_.error("TLS listener failed: " + escapedForLog(made.error()));
    return finish("Corvane could not terminate TLS (listener: " + made.error() + ")", true);
  }
  terminator_ = std::move(*made);
  if (services_->stageTimes()) programTLSStarted_ = FlowStageTimes::now();
  terminator_->setHandshakeHandler([weak = weak_from_this()](std::optional<AppTLSTerminator::HandshakeError> error) {
    const auto self = weak.lock();
    if (!self || self->finished_ || self->handshakeDone_) return;
    if (error) return self->appHandshakeFailed(error);
    self->handshakeDone_ = true;
    if (FlowStageTimes* times = self->services_->stageTimes()) {
      times->record(FlowStageTimes::Stage::programTLS, FlowStageTimes::now() - self->programTLSStarted_);
    }
    self->appHandshakeDone();
  });
  schedule(handshakeTimeout, [](ProxyRelay& relay) {
    if (!relay.handshakeDone_) relay.appHandshakeFailed(std::nullopt);
  });
  // The program's TLS bytes, its ClientHello first, go to the terminator and its answers back.
  startAppPumps(terminator_->programSide(), false, holdAnswer);
}

void ProxyRelay::appHandshakeDone() {
  if (rulesMode_) {
    info_.isTLS = true;
    info_.tlsEstablished = clock_->now();
    conversation_.emplace(info_);
    return startRuleRelay(terminator_->plainSide(), mode_.serverName);
  }
  if (!upstream_) return finish(std::nullopt, true);
  info_.isTLS = true;
  info_.tlsEstablished = clock_->now();
  // Still connecting: upstreamReady joins the sides.
  if (upstreamPipe_) joinDecryptedSides();
}

void ProxyRelay::joinDecryptedSides() {
  conversation_.emplace(info_);
  startPlainPumps(terminator_->plainSide(), upstreamPipe_);
}

void ProxyRelay::appHandshakeFailed(const std::optional<AppTLSTerminator::HandshakeError>& error) {
  // A handshake that completed meanwhile is not judged again.
  if (finished_ || handshakeDone_ || mode_.kind != ProxyRelayMode::Case::decrypt) return;
  const std::optional<PinningSignal> signal = pinningSignal(
      error ? error->tlsStatus : std::nullopt, error ? error->posixCode : std::nullopt, appClosedBeforeHandshake_);
  if (!signal) {
    return finish("TLS handshake with the app failed (" + (error ? error->description : std::string("timed out")) + ")",
                  true);
  }
  services_->notePinning(*signal, event_.app, mode_.serverName);
  finish(refusedLeaf, true);
}

// Pumps, taps and the rule relay.

Pump::Tap ProxyRelay::conversationTap(bool fromProgram) {
  return [weak = weak_from_this(), fromProgram](const RelayPipe::Bytes& chunk) {
    if (const auto self = weak.lock()) self->conversationBytes(chunk, fromProgram);
  };
}

void ProxyRelay::conversationBytes(const RelayPipe::Bytes& chunk, bool fromProgram) {
  if (finished_ || !conversation_) return;
  const Date now = clock_->now();
  record(fromProgram ? conversation_->clientBytes(chunk, now) : conversation_->serverBytes(chunk, now));
  checkCaptureBudget();
}

void ProxyRelay::startAppPumps(RelayPipePtr peer, bool trackHTTP, bool holdDown) {
  Pump::Tap up;
  Pump::Tap down;
  if (trackHTTP) {
    up = conversationTap(true);
    down = conversationTap(false);
  } else if (rawTap_) {
    std::weak_ptr<RawTap> tap = rawTap_;
    up = [tap](const RelayPipe::Bytes& chunk) {
      if (const auto held = tap.lock()) held->take(chunk, FrameDirection::sent);
    };
    down = [tap](const RelayPipe::Bytes& chunk) {
      if (const auto held = tap.lock()) held->take(chunk, FrameDirection::received);
    };
  }
  auto done = [weak = weak_from_this()](Pump& pump, std::optional<NetworkError> error) {
    if (const auto self = weak.lock()) self->pumpEnded(pump, error);
  };
  appUp_ = Pump::make(appPipe_, peer, std::move(up), done);
  appDown_ = Pump::make(peer, appPipe_, std::move(down), done);
  openPumps_ += 2;
  if (holdDown) {
    heldDownPump_ = appDown_;
  } else {
    appDown_->start();
  }
  // The program's bytes keep their order: the up pump waits for a sniffing read still out.
  waitingUpPump_ = appUp_;
  releaseWaitingUpPump();
}

void ProxyRelay::releaseWaitingUpPump() {
  if (sniffReadPending_ || !waitingUpPump_) return;
  PumpPtr pump = std::move(waitingUpPump_);
  waitingUpPump_ = nullptr;
  pump->start();
}

void ProxyRelay::startPlainPumps(RelayPipePtr plain, RelayPipePtr server) {
  auto done = [weak = weak_from_this()](Pump& pump, std::optional<NetworkError> error) {
    if (const auto self = weak.lock()) self->pumpEnded(pump, error);
  };
  plainPumps_ = {Pump::make(plain, server, conversationTap(true), done),
                 Pump::make(server, plain, conversationTap(false), done)};
  openPumps_ += 2;
  for (const PumpPtr& pump : plainPumps_) pump->start();
}

void ProxyRelay::startRuleRelay(RelayPipePtr app, std::optional<std::string> serverName) {
  const RuleRelayHandOffPtr handOff = services_->ruleRelays();
  if (!handOff) return finish("Inspector rules cannot be applied in this build", true);
  std::weak_ptr<ProxyRelay> weak = weak_from_this();
  RuleRelayHandOff::Hooks hooks;
  hooks.client = conversationTap(true);
  hooks.server = conversationTap(false);
  hooks.flags = [weak](const std::set<SessionFlag>& flags) {
    if (const auto self = weak.lock(); self && !self->finished_) self->ruleFlags_ = flags;
  };
  hooks.finished = [weak](std::optional<std::string> failure) {
    const auto self = weak.lock();
    if (!self || self->finished_) return;
    if (failure || self->mode_.kind != ProxyRelayMode::Case::decrypt) return self->finish(std::move(failure), true);
    // The program's TLS leg may still carry its close; give it time before ending.
    self->schedule(lingerAfterPlainPumps, [](ProxyRelay& relay) { relay.finish(std::nullopt, true); });
  };
  RuleRelayHandOff::Origin origin{
      event_.app, event_.pid, event_.remote.address, event_.remote.hostname, event_.remote.port, std::move(serverName)};
  ruleRelay_ = handOff->makeRelay(std::move(app), flow_, std::move(origin), queue_, std::move(hooks));
  if (!ruleRelay_) return finish("Inspector rules cannot be applied in this build", true);
  ruleRelay_->readRequest();
}

void ProxyRelay::pumpEnded(const Pump& pump, const std::optional<NetworkError>& error) {
  if (finished_) return;
  const bool programSide = &pump == appUp_.get() || &pump == appDown_.get();
  if (mode_.kind == ProxyRelayMode::Case::decrypt && !handshakeDone_ && programSide) {
    // Closing during the handshake is how many pinning programs refuse a leaf; judge it a moment
    // later, so a handshake outcome that is still on its way comes first.
    appClosedBeforeHandshake_ = true;
    return schedule(earlyCloseDelay, [](ProxyRelay& relay) { relay.appHandshakeFailed(std::nullopt); });
  }
  if (error) {
    log_.debug("relay pipe ended: " + escapedForLog(error->description));
    return finish(std::nullopt, true);
  }
  if (--openPumps_ <= 0) return finish(std::nullopt, true);
  if (!plainPumps_.empty() && std::ranges::all_of(plainPumps_, [](const PumpPtr& p) { return p->isDone(); })) {
    schedule(lingerAfterPlainPumps, [](ProxyRelay& relay) { relay.finish(std::nullopt, true); });
  }
}

// Recording.

void ProxyRelay::record(std::vector<InspectorSession> sessions) {
  if (sessions.empty()) return;
  std::vector<InspectorSession> outgoing;
  outgoing.reserve(sessions.size());
  for (InspectorSession& session : sessions) {
    session.flags.insert(ruleFlags_.begin(), ruleFlags_.end());
    const bool stream =
        session.proto == SessionProtocol::webSocket || session.proto == SessionProtocol::serverSentEvents;
    if (stream && session.phase == SessionPhase::open && session.frameCount >= 1) {
      // Live stream updates reach the log at most once per flush; the final state goes at once.
      pendingStreams_.insert_or_assign(session.id, std::move(session));
      continue;
    }
    pendingStreams_.erase(session.id);
    outgoing.push_back(std::move(session));
  }
  if (!outgoing.empty()) services_->record(std::move(outgoing));
  if (!pendingStreams_.empty() && !streamFlush_ && !finished_) {
    streamFlush_ = timers_->scheduleAfter(streamFlushDelay, [weak = weak_from_this()] {
      const auto self = weak.lock();
      if (!self || self->finished_) return;
      self->streamFlush_.reset();
      self->flushPendingStreams();
    });
  }
}

void ProxyRelay::flushPendingStreams() {
  if (streamFlush_) {
    timers_->cancel(*streamFlush_);
    streamFlush_.reset();
  }
  if (pendingStreams_.empty()) return;
  std::vector<InspectorSession> batch;
  batch.reserve(pendingStreams_.size());
  for (auto& [id, session] : pendingStreams_) batch.push_back(std::move(session));
  pendingStreams_.clear();
  services_->record(std::move(batch));
}

void ProxyRelay::checkCaptureBudget() {
  if (!conversation_) return;
  InspectorCaptureBudget& budget = services_->captureBudget();
  if (budget.reserve(std::max<std::int64_t>(conversation_->capturedBytes(), 0), id_)) return;
  record(conversation_->stopCapture(captureStopped, clock_->now()));
  budget.reserve(std::max<std::int64_t>(conversation_->capturedBytes(), 0), id_);
}

InspectorSession ProxyRelay::connectionSession(SessionPhase phase, SessionDisposition disposition) const {
  InspectorSession session;
  session.id = info_.id;
  session.sequence = 0;
  session.started = info_.opened;
  session.app = info_.app;
  session.pid = info_.pid;
  session.remote = info_.remote;
  session.serverName = info_.serverName;
  session.proto = SessionProtocol::tcp;
  session.disposition = disposition;
  session.phase = phase;
  session.timing.connected = offset(info_.connected, info_.opened);
  session.timing.tlsEstablished = offset(info_.tlsEstablished, info_.opened);
  session.connectionID = info_.id;
  return session;
}

// The end.

void ProxyRelay::finish(std::optional<std::string> failure, bool recordFinal) {
  if (finished_) return;
  finished_ = true;
  const Date now = clock_->now();
  flushPendingStreams();

  if (recordFinal) {
    // A session of the connection itself, for what has no exchange of its own to report.
    auto connectionEnd = [&](SessionDisposition disposition) {
      InspectorSession session =
          connectionSession(failure ? SessionPhase::failed : SessionPhase::complete, disposition);
      session.timing.completed = now - info_.opened;
      session.bytesSent = appUp_ ? appUp_->bytes() : 0;
      session.bytesReceived = appDown_ ? appDown_->bytes() : 0;
      session.failure = failure;
      return session;
    };
    if (conversation_) {
      std::vector<InspectorSession> final = conversation_->finish(now, failure);
      // A connection that failed before any exchange still leaves its failure in the log.
      if (final.empty() && failure) final.push_back(connectionEnd(SessionDisposition::inspected()));
      record(std::move(final));
    } else if (mode_.kind == ProxyRelayMode::Case::tunnel) {
      if (rawTap_) {
        rawTap_->close(info_, failure);
      } else {
        record({connectionEnd(mode_.disposition)});
      }
    } else if (mode_.kind != ProxyRelayMode::Case::sniffing && failure) {
      record({connectionEnd(SessionDisposition::inspected())});
    }
    // Nothing of the final state waits for a flush that will not come.
    flushPendingStreams();
  }

  for (const Scheduler::TimerId timer : timerIds_) timers_->cancel(timer);
  timerIds_.clear();
  if (ruleRelay_ && !ruleRelay_->finished()) ruleRelay_->finish(std::nullopt);
  for (const PumpPtr& pump : {appUp_, appDown_, waitingUpPump_}) {
    if (pump) pump->stop();
  }
  for (const PumpPtr& pump : plainPumps_) pump->stop();
  services_->unregister(id_);
  services_->captureBudget().release(id_);
  flow_->closeRead();
  flow_->closeWrite();
  if (dial_) dial_->cancel();
  if (terminator_) terminator_->cancel();
  if (log_.enabled(LogLevel::debug)) {
    log_.debug("relay done " + escapedForLog(programOf(event_.app)) + " up " +
               std::to_string(appUp_ ? appUp_->bytes() : 0) + " down " +
               std::to_string(appDown_ ? appDown_->bytes() : 0));
  }
  if (onFinish_) onFinish_(id_);
}

}  // namespace corvane
