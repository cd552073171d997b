#include "corvane/filter/inspector/relay/ProxyRelay.hpp"

#include <algorithm>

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
  RelayLifecycle::Parts parts{std::move(flow),  std::move(event),  std::move(onFinish),
                              std::move(queue), std::move(timers), std::move(clock),
                              services};
  auto relay = std::shared_ptr<ProxyRelay>(new ProxyRelay(std::move(parts), std::move(policy), std::move(services)));
  relay->life_.bind(relay);
  return relay;
}

ProxyRelay::ProxyRelay(RelayLifecycle::Parts parts, InterceptPolicy policy,
                       std::shared_ptr<ProxyRelayServices> services)
    : policy_(std::move(policy)), services_(std::move(services)), life_(std::move(parts)) {}

void ProxyRelay::schedule(std::chrono::nanoseconds delay, std::function<void(ProxyRelay&)> action) {
  // The lifecycle runs it only while the relay lives and has not ended.
  life_.schedule(delay, [this, action = std::move(action)] { action(*this); });
}

// Start and sniffing.

void ProxyRelay::opened() {
  schedule(sniffTimeout, [](ProxyRelay& relay) {
    if (relay.mode_.kind == ProxyRelayMode::Case::sniffing) relay.decide(SniffResult{SniffResult::Kind::other, {}});
  });
  readSniff();
}

void ProxyRelay::readSniff() {
  sniffReadPending_ = true;
  life_.appPipe()->read(
      [weak = weak_from_this()](std::optional<RelayPipe::Bytes> bytes, std::optional<NetworkError> error) {
        if (const auto self = weak.lock()) self->sniffRead(std::move(bytes), std::move(error));
      });
}

void ProxyRelay::sniffRead(std::optional<RelayPipe::Bytes> bytes, std::optional<NetworkError> error) {
  sniffReadPending_ = false;
  if (life_.finished()) return;
  if (mode_.kind != ProxyRelayMode::Case::sniffing) {
    // The time-out decided while this read was out: its bytes go after the sniffed ones.
    if (bytes) life_.appPipe()->pushedBack.insert(life_.appPipe()->pushedBack.end(), bytes->begin(), bytes->end());
    if (!bytes || error) life_.appPipe()->pushedBackEOF = true;
    return releaseWaitingUpPump();
  }
  if (!bytes || error) return life_.finish(std::nullopt, false);
  prefix_.insert(prefix_.end(), bytes->begin(), bytes->end());
  const SniffResult sniffed = sniffer_.feed(*bytes);
  if (sniffed.kind == SniffResult::Kind::needMore && prefix_.size() <= sniffLimit) return readSniff();
  decide(sniffed);
}

bool ProxyRelay::rulesApply(const std::vector<std::string>& hosts) {
  // Without a rule relay nothing could carry out a rule.
  if (!services_->ruleRelays()) return false;
  return corvane::rulesApply(services_->inspectorRules(), life_.event().app, hosts);
}

void ProxyRelay::decide(const SniffResult& sniffed) {
  // Whatever pump reads the program next starts with what sniffing read.
  life_.appPipe()->pushedBack.insert(life_.appPipe()->pushedBack.end(), prefix_.begin(), prefix_.end());
  prefix_.clear();

  const Date now = life_.clock()->now();
  RelayModeInputs inputs;
  inputs.app = life_.event().app;
  inputs.remote = life_.event().remote;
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
  life_.info().serverName = decision.serverName;
  rulesMode_ = decision.rulesMode;
  switch (mode_.kind) {
    case ProxyRelayMode::Case::tunnel:
      if (decision.rawCapture) {
        std::weak_ptr<ProxyRelayServices> services = services_;
        rawTap_ =
            RawTap::make(life_.info(), life_.timers(), life_.clock(), [services](const InspectorSession& session) {
              if (const auto held = services.lock()) held->record(session);
            });
      }
      return connectUpstream(std::nullopt);
    case ProxyRelayMode::Case::http:
      conversation_.emplace(life_.info());
      if (rulesMode_) return startRuleRelay(life_.appPipe(), std::nullopt);
      return connectUpstream(std::nullopt);
    case ProxyRelayMode::Case::decrypt:
      if (rulesMode_) return startTLSTermination(*mode_.identity);
      // The leaf is at hand: the terminator answers the program's hello while the upstream
      // connects, and its answer waits for the server to be verified (the program never finishes
      // a handshake for a server the relay could not trust); the plain sides then meet.
      connectUpstream(mode_.serverName);
      if (!life_.finished()) startTLSTermination(*mode_.identity, true);
      return;
    case ProxyRelayMode::Case::sniffing: return;
  }
}

// The upstream connection.

void ProxyRelay::connectUpstream(const std::optional<std::string>& serverName) {
  if (services_->stageTimes()) upstreamStarted_ = FlowStageTimes::now();
  life_.dial([services = services_, queue = life_.queue(), port = life_.event().remote.port, serverName](
                 const std::string& host) { return services->upstreamConnection(queue, host, port, serverName); },
             upstreamTimeout,
             [weak = weak_from_this()](UpstreamDial::Outcome outcome) {
               if (const auto self = weak.lock()) self->upstreamDialled(std::move(outcome));
             });
}

void ProxyRelay::upstreamDialled(UpstreamDial::Outcome outcome) {
  if (life_.finished() || upstreamReady_) return;
  if (!outcome.ready) {
    UpstreamFailure failure = std::move(outcome.failure);
    if (failure.kind == UpstreamFailure::Case::unreachable && failure.description.empty()) {
      failure.description = "unknown error";
    }
    return upstreamFailed(failure);
  }
  upstreamReady_ = true;
  life_.setUpstream(std::move(outcome.ready));
  if (FlowStageTimes* times = services_->stageTimes()) {
    times->record(FlowStageTimes::Stage::upstream, FlowStageTimes::now() - upstreamStarted_);
  }
  life_.info().connected = life_.clock()->now();
  upstreamReady();
}

void ProxyRelay::upstreamReady() {
  upstreamPipe_ = std::make_shared<ConnectionPipe>(life_.upstream(), life_.queue());
  switch (mode_.kind) {
    case ProxyRelayMode::Case::decrypt:
      if (PumpPtr held = std::move(heldDownPump_)) held->start();
      if (handshakeDone_) joinDecryptedSides();
      return;
    case ProxyRelayMode::Case::http:
      if (conversation_) conversation_->setConnected(*life_.info().connected);
      return startAppPumps(upstreamPipe_, true);
    case ProxyRelayMode::Case::tunnel:
      // A raw capture's open session carries its capture; it has the connection's id either way.
      if (rawTap_) {
        rawTap_->markOpen(life_.info());
      } else {
        record({connectionSession(SessionPhase::open, mode_.disposition)});
      }
      return startAppPumps(upstreamPipe_, false);
    case ProxyRelayMode::Case::sniffing: return;
  }
}

void ProxyRelay::upstreamFailed(const UpstreamFailure& failure) {
  if (life_.finished()) return;
  const std::string text = upstreamFailureText(failure);
  log_.info("upstream " + escapedForLog(life_.info().serverName.value_or(life_.event().remote.address)) + " for " +
            escapedForLog(programOf(life_.event().app)) + ": " + escapedForLog(text));
  life_.finish(text, true);
}

// TLS with the program.

void ProxyRelay::startTLSTermination(const TLSIdentity& identity, bool holdAnswer) {
  auto made = AppTLSTerminator::make(identity, life_.queue());
  if (!made) {
    log_.error("TLS listener failed: " + escapedForLog(made.error()));
    return life_.finish("Corvane could not terminate TLS (listener: " + made.error() + ")", true);
  }
  terminator_ = std::move(*made);
  if (services_->stageTimes()) programTLSStarted_ = FlowStageTimes::now();
  terminator_->setHandshakeHandler([weak = weak_from_this()](std::optional<AppTLSTerminator::HandshakeError> error) {
    const auto self = weak.lock();
    if (!self || self->life_.finished() || self->handshakeDone_) return;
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
    life_.info().isTLS = true;
    life_.info().tlsEstablished = life_.clock()->now();
    conversation_.emplace(life_.info());
    return startRuleRelay(terminator_->plainSide(), mode_.serverName);
  }
  if (!life_.upstream()) return life_.finish(std::nullopt, true);
  life_.info().isTLS = true;
  life_.info().tlsEstablished = life_.clock()->now();
  // Still connecting: upstreamReady joins the sides.
  if (upstreamPipe_) joinDecryptedSides();
}

void ProxyRelay::joinDecryptedSides() {
  conversation_.emplace(life_.info());
  startPlainPumps(terminator_->plainSide(), upstreamPipe_);
}

void ProxyRelay::appHandshakeFailed(const std::optional<AppTLSTerminator::HandshakeError>& error) {
  // A handshake that completed meanwhile is not judged again.
  if (life_.finished() || handshakeDone_ || mode_.kind != ProxyRelayMode::Case::decrypt) return;
  const std::optional<PinningSignal> signal = pinningSignal(
      error ? error->tlsStatus : std::nullopt, error ? error->posixCode : std::nullopt, appClosedBeforeHandshake_);
  if (!signal) {
    return life_.finish(
        "TLS handshake with the app failed (" + (error ? error->description : std::string("timed out")) + ")", true);
  }
  services_->notePinning(*signal, life_.event().app, mode_.serverName);
  life_.finish(refusedLeaf, true);
}

// Pumps, taps and the rule relay.

Pump::Tap ProxyRelay::conversationTap(bool fromProgram) {
  return [weak = weak_from_this(), fromProgram](const RelayPipe::Bytes& chunk) {
    if (const auto self = weak.lock()) self->conversationBytes(chunk, fromProgram);
  };
}

void ProxyRelay::conversationBytes(const RelayPipe::Bytes& chunk, bool fromProgram) {
  if (life_.finished() || !conversation_) return;
  const Date now = life_.clock()->now();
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
  appUp_ = Pump::make(life_.appPipe(), peer, std::move(up), done);
  appDown_ = Pump::make(peer, life_.appPipe(), std::move(down), done);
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
  openPumps_ += 2;
  plainPumps_.start(std::move(plain), std::move(server), conversationTap(true), conversationTap(false),
                    [weak = weak_from_this()](Pump& pump, std::optional<NetworkError> error) {
                      if (const auto self = weak.lock()) self->pumpEnded(pump, error);
                    });
}

void ProxyRelay::startRuleRelay(RelayPipePtr app, std::optional<std::string> serverName) {
  const RuleRelayHandOffPtr handOff = services_->ruleRelays();
  if (!handOff) return life_.finish("Inspector rules cannot be applied in this build", true);
  std::weak_ptr<ProxyRelay> weak = weak_from_this();
  RuleRelayHandOff::Hooks hooks;
  hooks.client = conversationTap(true);
  hooks.server = conversationTap(false);
  hooks.flags = [weak](const std::set<SessionFlag>& flags) {
    if (const auto self = weak.lock(); self && !self->life_.finished()) self->ruleFlags_ = flags;
  };
  hooks.finished = [weak](std::optional<std::string> failure) {
    const auto self = weak.lock();
    if (!self || self->life_.finished()) return;
    if (failure || self->mode_.kind != ProxyRelayMode::Case::decrypt)
      return self->life_.finish(std::move(failure), true);
    // The program's TLS leg may still carry its close; give it time before ending.
    self->schedule(lingerAfterPlainPumps, [](ProxyRelay& relay) { relay.life_.finish(std::nullopt, true); });
  };
  RuleRelayHandOff::Origin origin{
      life_.event().app,         life_.event().pid,    life_.event().remote.address, life_.event().remote.hostname,
      life_.event().remote.port, std::move(serverName)};
  ruleRelay_ = handOff->makeRelay(std::move(app), life_.flow(), std::move(origin), life_.queue(), std::move(hooks));
  if (!ruleRelay_) return life_.finish("Inspector rules cannot be applied in this build", true);
  ruleRelay_->readRequest();
}

void ProxyRelay::pumpEnded(const Pump& pump, const std::optional<NetworkError>& error) {
  if (life_.finished()) return;
  const bool programSide = &pump == appUp_.get() || &pump == appDown_.get();
  if (mode_.kind == ProxyRelayMode::Case::decrypt && !handshakeDone_ && programSide) {
    // Closing during the handshake is how many pinning programs refuse a leaf; judge it a moment
    // later, so a handshake outcome that is still on its way comes first.
    appClosedBeforeHandshake_ = true;
    return schedule(earlyCloseDelay, [](ProxyRelay& relay) { relay.appHandshakeFailed(std::nullopt); });
  }
  if (error) {
    log_.debug("relay pipe ended: " + escapedForLog(error->description));
    return life_.finish(std::nullopt, true);
  }
  if (--openPumps_ <= 0) return life_.finish(std::nullopt, true);
  if (plainPumps_.allDone()) {
    schedule(lingerAfterPlainPumps, [](ProxyRelay& relay) { relay.life_.finish(std::nullopt, true); });
  }
}

// Recording.

void ProxyRelay::record(std::vector<InspectorSession> sessions) {
  if (sessions.empty()) return;
  // What goes to the log now is gathered at the front of `sessions` itself.
  std::size_t outgoing = 0;
  for (std::size_t index = 0; index < sessions.size(); ++index) {
    InspectorSession& session = sessions[index];
    if (!ruleFlags_.empty()) session.flags.insert(ruleFlags_.begin(), ruleFlags_.end());
    const bool stream =
        session.proto == SessionProtocol::webSocket || session.proto == SessionProtocol::serverSentEvents;
    if (stream && session.phase == SessionPhase::open && session.frameCount >= 1) {
      // Live stream updates reach the log at most once per flush; the final state goes at once.
      pendingStreams_.insert_or_assign(session.id, std::move(session));
      continue;
    }
    if (!pendingStreams_.empty()) pendingStreams_.erase(session.id);
    if (index != outgoing) sessions[outgoing] = std::move(session);
    ++outgoing;
  }
  sessions.erase(sessions.begin() + static_cast<std::ptrdiff_t>(outgoing), sessions.end());
  if (!sessions.empty()) services_->record(std::move(sessions));
  if (!pendingStreams_.empty() && !streamFlush_ && !life_.finished()) {
    streamFlush_ = life_.timers()->scheduleAfter(streamFlushDelay, [weak = weak_from_this()] {
      const auto self = weak.lock();
      if (!self || self->life_.finished()) return;
      self->streamFlush_.reset();
      self->flushPendingStreams();
    });
  }
}

void ProxyRelay::flushPendingStreams() {
  if (streamFlush_) {
    life_.timers()->cancel(*streamFlush_);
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
  if (budget.reserve(std::max<std::int64_t>(conversation_->capturedBytes(), 0), life_.id())) return;
  record(conversation_->stopCapture(captureStopped, life_.clock()->now()));
  budget.reserve(std::max<std::int64_t>(conversation_->capturedBytes(), 0), life_.id());
}

InspectorSession ProxyRelay::connectionSession(SessionPhase phase, SessionDisposition disposition) const {
  InspectorSession session;
  session.id = life_.info().id;
  session.sequence = 0;
  session.started = life_.info().opened;
  session.app = life_.info().app;
  session.pid = life_.info().pid;
  session.remote = life_.info().remote;
  session.serverName = life_.info().serverName;
  session.proto = SessionProtocol::tcp;
  session.disposition = disposition;
  session.phase = phase;
  session.timing.connected = offset(life_.info().connected, life_.info().opened);
  session.timing.tlsEstablished = offset(life_.info().tlsEstablished, life_.info().opened);
  session.connectionID = life_.info().id;
  return session;
}

// The end.

void ProxyRelay::report(const std::optional<std::string>& failure, bool recordFinal) {
  const Date now = life_.clock()->now();
  flushPendingStreams();
  if (!recordFinal) return;
  // A session of the connection itself, for what has no exchange of its own to report.
  auto connectionEnd = [&](SessionDisposition disposition) {
    InspectorSession session = connectionSession(failure ? SessionPhase::failed : SessionPhase::complete, disposition);
    session.timing.completed = now - life_.info().opened;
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
      rawTap_->close(life_.info(), failure);
    } else {
      record({connectionEnd(mode_.disposition)});
    }
  } else if (mode_.kind != ProxyRelayMode::Case::sniffing && failure) {
    record({connectionEnd(SessionDisposition::inspected())});
  }
  // Nothing of the final state waits for a flush that will not come.
  flushPendingStreams();
}

void ProxyRelay::close() {
  if (ruleRelay_ && !ruleRelay_->finished()) ruleRelay_->finish(std::nullopt);
  for (const PumpPtr& pump : {appUp_, appDown_, waitingUpPump_}) {
    if (pump) pump->stop();
  }
  plainPumps_.stop();
  services_->captureBudget().release(life_.id());
  if (terminator_) terminator_->cancel();
}

std::string ProxyRelay::doneLine() const {
  return "relay done " + escapedForLog(programOf(life_.event().app)) + " up " +
         std::to_string(appUp_ ? appUp_->bytes() : 0) + " down " + std::to_string(appDown_ ? appDown_->bytes() : 0);
}

}  // namespace corvane
