// The rule relay's request side: reading, refusing, streaming oversized requests, planning,
// carrying out a request's outcome, local answers, and the relay's end.

#include "corvane/filter/inspector/relay/InspectorRuleRelay.hpp"

#include <asio/post.hpp>
#include <cmath>

namespace corvane {
namespace {

using Bytes = RelayPipe::Bytes;

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

constexpr std::string_view continueAnswer = "HTTP/1.1 100 Continue\r\n\r\n";

}  // namespace

InspectorRuleRelay::Origin InspectorRuleRelay::Origin::of(const InspectedConnection& connection,
                                                          std::optional<std::string> serverName) {
  return {connection.app,         connection.pid,       connection.remote.address, connection.remote.hostname,
          connection.remote.port, std::move(serverName)};
}

std::shared_ptr<InspectorRuleRelay> InspectorRuleRelay::make(RelayPipePtr app, Origin origin, Hooks hooks,
                                                             asio::any_io_executor queue, SchedulerPtr timers,
                                                             ClockPtr clock,
                                                             std::shared_ptr<RuleRelayServices> services) {
  // No flow: the owner's pipe is the program's side, and the owner hears of the end through its
  // hooks, not as a proxy hears of a relay's.
  RelayLifecycle::Parts parts{nullptr,           FlowEvent{},      nullptr, std::move(queue),
                              std::move(timers), std::move(clock), services};
  auto relay = std::shared_ptr<InspectorRuleRelay>(new InspectorRuleRelay(
      std::move(app), std::move(origin), std::move(hooks), std::move(parts), std::move(services)));
  relay->life_.bind(relay);
  return relay;
}

InspectorRuleRelay::InspectorRuleRelay(RelayPipePtr app, Origin origin, Hooks hooks, RelayLifecycle::Parts parts,
                                       std::shared_ptr<RuleRelayServices> services)
    : app_(std::move(app)),
      origin_(std::move(origin)),
      hooks_(std::move(hooks)),
      services_(std::move(services)),
      life_(std::move(parts)) {}

std::string InspectorRuleRelay::programName() const {
  return escapedForLog(origin_.app.signingIdentifier.value_or(origin_.app.path));
}

void InspectorRuleRelay::afterSeconds(double seconds, std::function<void()> task) {
  if (!(seconds > 0)) return task();
  life_.schedule(std::chrono::nanoseconds(std::llround(seconds * 1e9)), std::move(task));
}

void InspectorRuleRelay::pacingWait(std::chrono::nanoseconds delay, std::function<void()> task) {
  life_.schedule(delay, std::move(task));
}

void InspectorRuleRelay::pacingFailed(const NetworkError& error) { finish("write failed (" + error.description + ")"); }

void InspectorRuleRelay::pacedWriteToApp(Bytes bytes, std::function<void()> then) {
  pacedWrite(weak_from_this(), std::move(bytes), app_, exchange_ ? exchange_->plan.kbitPerSecond : std::nullopt,
             std::move(then));
}

// Toward the server the first slice goes as the connection's own send, a complete message in the
// default context, which is what the upstream pipe's write is.
void InspectorRuleRelay::pacedSend(Bytes bytes, std::function<void()> then) {
  if (!upstream_) return;
  pacedWrite(weak_from_this(), std::move(bytes), upstream_->pipe,
             exchange_ ? exchange_->plan.kbitPerSecond : std::nullopt, std::move(then));
}

void InspectorRuleRelay::writeUnpaced(Bytes bytes, std::function<void()> then) {
  std::weak_ptr<InspectorRuleRelay> weak = weak_from_this();
  app_->write(std::move(bytes), [weak, then = std::move(then)](std::optional<NetworkError> error) {
    const auto self = weak.lock();
    if (!self || self->life_.finished()) return;
    if (error) return self->finish("write failed (" + error->description + ")");
    then();
  });
}

void InspectorRuleRelay::readRequest() {
  if (life_.finished()) return;
  exchange_.reset();
  const auto step = requests_.next(std::nullopt, false);
  using Case = HTTP1MessageReader::Step::Case;
  switch (step.kind) {
    case Case::message: return handleRequest(step.message());
    case Case::needMore: {
      if (appEnded_) {
        if (!requests_.bytes.empty()) return refuseRequest(Refusal::unreadable);
        return finish(std::nullopt);
      }
      std::weak_ptr<InspectorRuleRelay> weak = weak_from_this();
      app_->read([weak](std::optional<Bytes> bytes, std::optional<NetworkError> error) {
        const auto self = weak.lock();
        if (!self || self->life_.finished()) return;
        if (error) return self->finish("app connection failed (" + error->description + ")");
        if (bytes) {
          self->requests_.bytes.insert(self->requests_.bytes.end(), bytes->begin(), bytes->end());
          if (!self->updateBudget()) return self->streamOversizedRequest();
          return self->readRequest();
        }
        self->appEnded_ = true;
        self->readRequest();
      });
      return;
    }
    case Case::expectsContinue: return writeUnpaced(bytesOf(continueAnswer), [this] { readRequest(); });
    case Case::failed:
    case Case::interim: return refuseRequest(Refusal::unreadable);
    case Case::tooLarge: return streamOversizedRequest();
  }
}

void InspectorRuleRelay::handleRequest(const HTTP1MessageReader::Message& message) {
  updateBudget();
  const auto* line = message.head.start.request();
  if (!line) return refuseRequest(Refusal::unreadable);
  RuleRequest request{line->method, line->target, line->version, message.head.headers, message.body};
  auto [url, plan] = planRequest(request);
  const auto pause = plan.pause;
  url = openExchange(std::move(request), std::move(url), std::move(plan));
  if (pause && pause->options.pauseRequest) return holdRequest(HeldRequest{exchange_->request, url, *pause});
  applyRequestOutcome({BreakpointResolution::RequestOutcome::Send{
      exchange_->request, url, 0, pause ? pause->options.pauseResponse : false, {}}});
}

std::pair<RequestURL, InspectorRulePlan> InspectorRuleRelay::planRequest(const RuleRequest& request) {
  RequestURL url;
  if (origin_.serverName) {
    url.scheme = "https";
    url.host = *origin_.serverName;
  } else {
    url.scheme = "http";
    if (auto host = request.hostFromHeader())
      url.host = std::move(*host);
    else
      url.host = origin_.hostname.value_or(origin_.address);
  }
  url.port = origin_.port;
  url.target = request.target.empty() ? "/" : request.target;
  const auto rules = services_->rules();
  InspectorRulePlan plan(rules, origin_.app, request.method, url.host, request.target);
  return {std::move(url), std::move(plan)};
}

RequestURL InspectorRuleRelay::openExchange(RuleRequest request, RequestURL url, InspectorRulePlan plan) {
  if (!plan.hits.empty()) countHits(plan.hits);
  if (hooks_.flags) hooks_.flags(plan.sessionFlags());
  for (const auto& refusal : applyRewrites(plan.requestOps, request.headers, request.body))
    log_.info("request rewrite refused under rules for " + programName() + ": " + refusal);
  RequestURL original = url;
  if (plan.remote) {
    url = url.applying(*plan.remote);
    setHeader("Host", url.authority(), request.headers);
  }
  // Rules that read the response body need it without content coding.
  if (plan.readsResponseBody()) removeHeaders("Accept-Encoding", request.headers);
  exchange_ = Exchange{std::move(plan), std::move(request), url, std::move(original)};
  return url;
}

void InspectorRuleRelay::applyRequestOutcome(BreakpointResolution::RequestOutcome outcome) {
  if (life_.finished() || !exchange_) return;
  const double latency = static_cast<double>(exchange_->plan.latencyMs) / 1000.0;
  if (auto* answer = std::get_if<BreakpointResolution::RequestOutcome::Answer>(&outcome.value)) {
    for (const auto& refusal : answer->refusals)
      log_.info("breakpoint answer field refused for " + programName() + ": " + refusal);
    return afterSeconds(
        latency, [this, response = std::move(answer->response)] { answerLocally(exchange_->request, response); });
  }
  auto* sent = std::get_if<BreakpointResolution::RequestOutcome::Send>(&outcome.value);
  if (!sent) return finish("dropped at a breakpoint");
  auto& send = *sent;
  for (const auto& refusal : send.refusals) log_.info("breakpoint edit refused for " + programName() + ": " + refusal);
  const double wait = latency + send.delay;
  if (exchange_->plan.answer) {
    return afterSeconds(wait, [this, request = std::move(send.request)] {
      RuleRefusals refusals;
      auto response = RuleResponse::from(*exchange_->plan.answer, refusals);
      for (const auto& refusal : refusals)
        log_.info("local answer field refused under rules for " + programName() + ": " + refusal);
      answerLocally(request, std::move(response));
    });
  }
  exchange_->request = std::move(send.request);
  exchange_->url = std::move(send.url);
  afterSeconds(wait, [this, pauseResponse = send.pauseResponse] { connectAndSend(exchange_->request, pauseResponse); });
}

void InspectorRuleRelay::answerLocally(RuleRequest request, RuleResponse response) {
  if (life_.finished()) return;
  if (hooks_.client) hooks_.client(request.serialized());
  auto bytes = response.serialized(request.method);
  if (hooks_.server) hooks_.server(bytes);
  pacedWriteToApp(std::move(bytes), [this, request = std::move(request), response = std::move(response)] {
    afterAnswer(request, response);
  });
}

void InspectorRuleRelay::afterAnswer(const RuleRequest& request, const RuleResponse& response) {
  if (life_.finished()) return;
  if (request.wantsClose() || response.wantsClose()) {
    return end(Ending::answered);
  }
  readRequest();
}

void InspectorRuleRelay::refuseRequest(Refusal refusal) {
  if (life_.finished()) return;
  std::vector<std::string> names;
  if (origin_.serverName) names.push_back(*origin_.serverName);
  if (origin_.hostname) names.push_back(*origin_.hostname);
  if (!origin_.address.empty()) names.push_back(origin_.address);
  const auto rules = services_->rules();
  // The rules changed since the connection began: nothing applies any more, so nothing is refused.
  if (!rulesApply(rules, origin_.app, names)) return passThrough();
  Bytes taken = requests_.bytes;
  // Why the reader refused it: a server may frame such a request differently, so the program is
  // told what to fix rather than the request being guessed at.
  const std::optional<HTTP1ParseError> reason = requests_.failure;
  requests_.consume(static_cast<std::int64_t>(taken.size()));
  updateBudget();
  const bool tooLarge = refusal == Refusal::tooLarge;
  const std::int64_t status = tooLarge ? 413 : 400;
  std::string body =
      tooLarge ? "Corvane Inspector rules apply to this connection, and this request is larger than they can read (" +
                     std::to_string(messageLimit >> 20) + " MB). Turn the rule off to send it.\n"
               : "Corvane Inspector rules apply to this connection, and this request is not HTTP/1 they can read, so "
                 "it was not sent.";
  if (!tooLarge) body += reason ? " " + std::string(description(*reason)) + "\n" : "\n";
  log_.info("request refused under rules for " + programName() + ": " +
            (tooLarge ? std::string("too large")
                      : "unframeable" + (reason ? " (" + std::string(text(*reason)) + ")" : std::string())));
  answerAndEnd(taken, RuleResponse{"HTTP/1.1", status, answerReasonPhrase(status), {}, bytesOf(body)}, "GET");
}

void InspectorRuleRelay::answerAndEnd(const Bytes& request, const RuleResponse& answer, const std::string& method) {
  if (!request.empty() && hooks_.client) hooks_.client(request);
  auto serialized = answer.serialized(method);
  if (hooks_.server) hooks_.server(serialized);
  if (life_.finished()) return;
  auto answered = [this] { end(Ending::answered); };
  if (serialized.empty()) return answered();
  writeUnpaced(std::move(serialized), answered);
}

void InspectorRuleRelay::streamOversizedRequest() {
  if (life_.finished()) return;
  if (!requests_.current || !requests_.current->head.start.request()) return refuseRequest(Refusal::tooLarge);
  const HTTP1Head head = requests_.current->head;
  const auto& line = *head.start.request();
  RuleRequest request{line.method, line.target, line.version, head.headers, {}};
  auto [url, plan] = planRequest(request);
  if (!plan.streamable()) return refuseRequest(Refusal::tooLarge);
  auto streaming = requests_.beginStreaming();
  if (!streaming) return refuseRequest(Refusal::tooLarge);
  updateBudget();
  const bool pauseResponse = plan.pause ? plan.pause->options.pauseResponse : false;
  url = openExchange(std::move(request), std::move(url), std::move(plan));
  Bytes buffered = std::move(streaming->second);
  bool waitsContinue = false;
  for (const auto& token : HTTPHeader::tokens("Expect", head.headers))
    if (token == "100-continue") waitsContinue = buffered.empty();
  log_.info("request over the rules limit streamed, no rule reads its body");
  const double latency = static_cast<double>(exchange_->plan.latencyMs) / 1000.0;
  afterSeconds(latency, [this, url, framing = head.headers, buffered = std::move(buffered), waitsContinue,
                         pauseResponse]() mutable {
    ensureUpstream(
        url,
        [this, framing = std::move(framing), buffered = std::move(buffered), waitsContinue,
         pauseResponse](ConnectResult result) mutable {
          if (!result.ready) return failUpstream(result.failure, result.answerable, exchange_->request, exchange_->url);
          if (!upstream_) return finish(std::nullopt);
          auto streamedHead = exchange_->request.streamedHead(framing);
          if (hooks_.client) hooks_.client(streamedHead);
          const std::string method = exchange_->request.method;
          const bool needsBody = !exchange_->plan.responseOps.empty() ||
                                 (exchange_->plan.pause && exchange_->plan.pause->options.pauseResponse) ||
                                 pauseResponse;
          pacedSend(std::move(streamedHead),
                    [this, buffered = std::move(buffered), waitsContinue, method, needsBody, pauseResponse]() mutable {
                      auto body = [this, buffered = std::move(buffered), method, needsBody, pauseResponse]() mutable {
                        streamRequestBody(std::move(buffered), [this, method, needsBody, pauseResponse] {
                          readResponse(method, needsBody, pauseResponse);
                        });
                      };
                      if (waitsContinue) return writeUnpaced(bytesOf(continueAnswer), std::move(body));
                      body();
                    });
        },
        false);
  });
}

void InspectorRuleRelay::streamRequestBody(Bytes chunk, std::function<void()> then) {
  if (life_.finished() || !upstream_) return;
  const auto step = requests_.next(std::nullopt, false);
  using Case = HTTP1MessageReader::Step::Case;
  if (step.kind == Case::message) {
    // The body ended within this chunk; what follows it is the start of the next request.
    const auto held = static_cast<std::int64_t>(requests_.bytes.size()) +
                      static_cast<std::int64_t>(requests_.current ? requests_.current->body.size() : 0);
    const std::int64_t length = static_cast<std::int64_t>(chunk.size()) - held;
    Bytes part;
    if (length >= 1) part.assign(chunk.begin(), chunk.begin() + length);
    requests_.discardsBody = false;
    updateBudget();
    if (!part.empty() && hooks_.client) hooks_.client(part);
    return pacedSend(std::move(part), std::move(then));
  }
  if (step.kind == Case::needMore) {
    updateBudget();
    if (!chunk.empty() && hooks_.client) hooks_.client(chunk);
    return pacedSend(std::move(chunk), [this, then = std::move(then)]() mutable {
      if (appEnded_) return finish("the app ended a request before its body");
      std::weak_ptr<InspectorRuleRelay> weak = weak_from_this();
      app_->read([weak, then = std::move(then)](std::optional<Bytes> bytes, std::optional<NetworkError> error) mutable {
        const auto self = weak.lock();
        if (!self || self->life_.finished()) return;
        if (error) return self->finish("app connection failed (" + error->description + ")");
        if (!bytes) {
          self->appEnded_ = true;
          return self->finish("the app ended a request before its body");
        }
        self->requests_.bytes.insert(self->requests_.bytes.end(), bytes->begin(), bytes->end());
        self->streamRequestBody(std::move(*bytes), std::move(then));
      });
    });
  }
  log_.info("streamed request body under rules cannot be framed, closing the connection");
  finish("request body could not be framed");
}

bool InspectorRuleRelay::updateBudget() {
  std::int64_t usage = static_cast<std::int64_t>(requests_.bytes.size() + responses_.bytes.size());
  if (requests_.current) usage += static_cast<std::int64_t>(requests_.current->body.size());
  if (responses_.current) usage += static_cast<std::int64_t>(responses_.current->body.size());
  return services_->captureBudget().reserve(std::max<std::int64_t>(usage, 0), life_.id());
}

void InspectorRuleRelay::finish(std::optional<std::string> reason) { end(Ending::onItsOwn, std::move(reason)); }

void InspectorRuleRelay::stop() { end(Ending::stopped); }

void InspectorRuleRelay::end(Ending ending, std::optional<std::string> reason) {
  if (life_.finished()) return;
  answered_ = ending == Ending::answered;
  life_.finish(std::move(reason), ending != Ending::stopped);
}

void InspectorRuleRelay::report(const std::optional<std::string>& failure, bool record) {
  ownerHears_ = record;
  endReason_ = failure;
}

void InspectorRuleRelay::close() {
  if (answered_) app_->closeWrite();
  services_->captureBudget().release(life_.id());
  abandonHold();
  pumps_.stop();
  // An attempt that never reported would otherwise leave its entry for the filter to find.
  if (upstream_) upstream_->dial->cancel();
  if (ownerHears_ && hooks_.finished) hooks_.finished(std::move(endReason_));
}

std::string InspectorRuleRelay::doneLine() const {
  return "rule relay done " + programName() + " port " + std::to_string(origin_.port) + " up " +
         std::to_string(pumps_.upBytes()) + " down " + std::to_string(pumps_.downBytes());
}

}  // namespace corvane
