// The rule relay's server side: one upstream connection at a time, reused while exchanges go to
// the same place, announced in the proxied-flow registry until it is ready or has failed, with a
// 502 answer for an answerable failure; and the pass-through mode with its two pumps.

#include <asio/post.hpp>

#include "corvane/filter/InspectorRuleRelay.hpp"
#include "corvane/filter/PinningTracker.hpp"
#include "corvane/filter/UpstreamTLSConnection.hpp"

namespace corvane {
namespace {

std::string lowercased(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

NetworkConnectionPtr FilterRuleRelayServices::connection(const asio::any_io_executor& queue, const std::string& host,
                                                         std::uint16_t port,
                                                         const std::optional<std::string>& tlsServerName) {
  // Without a trust store there is no verified TLS, and https never goes out in the clear.
  if (tlsServerName && !parts_.tls) return nullptr;
  return makeUpstreamConnection(queue, host, port, parts_.mark, tlsServerName, parts_.tls.get());
}

void InspectorRuleRelay::ensureUpstream(const RequestURL& url, std::function<void(ConnectResult)> then,
                                        bool passThroughMode) {
  const bool toOrigin = !exchange_ || (url.scheme == exchange_->original.scheme &&
                                       lowercased(url.host) == lowercased(exchange_->original.host) &&
                                       url.port == exchange_->original.port);
  const std::string key = toOrigin ? "origin" : url.scheme + "://" + url.authority() + url.target;
  if (upstream_) {
    if (upstream_->ready && !upstream_->closed && upstream_->key == key) return then({true, {}, false});
    upstream_->connection->cancel();
    upstream_.reset();
  }
  responses_ = HTTP1MessageReader(HTTP1Kind::response, messageLimit);

  const std::string host = toOrigin && !origin_.address.empty() ? origin_.address : url.host;
  if (host.empty() || url.port == 0) {
    if (passThroughMode) return finish("no address");
    return then({false, "no address", true});
  }
  std::optional<std::string> tlsName;
  if (url.scheme == "https") tlsName = toOrigin && origin_.serverName ? *origin_.serverName : url.host;
  auto connection = services_->connection(queue_, host, url.port, tlsName);
  if (!connection) {
    // Only TLS can be refused here: the filter has no trust store to verify the server with.
    const auto text = upstreamFailureText(UpstreamFailure::tls(upstreamTLSStatus::handshakeFailed));
    if (passThroughMode) return finish(text);
    return then({false, text, false});
  }
  auto upstream = std::make_shared<Upstream>();
  upstream->key = key;
  upstream->url = url;
  upstream->connection = connection;
  upstream->pipe = std::make_shared<ConnectionPipe>(connection, queue_);
  upstream_ = upstream;

  const Uuid entryID = Uuid::random();
  services_->registerUpstream({entryID, origin_.app, origin_.pid, toOrigin ? origin_.address : std::string(),
                               toOrigin ? origin_.hostname : std::optional<std::string>(url.host), url.port,
                               clock_->now()});
  registryEntry_ = entryID;
  auto answered = std::make_shared<AnsweredFlag>();
  std::weak_ptr<InspectorRuleRelay> weak = weak_from_this();
  // Only the first report of an attempt goes on: a time-out after a failure, or a failure after
  // the time-out, is dropped.
  auto report = [weak, answered, entryID, then = std::move(then)](ConnectResult result) {
    const auto self = weak.lock();
    if (!self || self->finished_ || answered->isSet) return;
    answered->isSet = true;
    self->services_->unregister(entryID);
    if (self->registryEntry_ == entryID) self->registryEntry_.reset();
    then(std::move(result));
  };
  std::weak_ptr<Upstream> weakUpstream = upstream;
  connection->setStateHandler(
      [weak, weakUpstream, report](NetworkConnectionState state, std::optional<NetworkError> error) {
        const auto self = weak.lock();
        const auto upstream = weakUpstream.lock();
        if (!self || self->finished_ || !upstream || upstream->ready) return;
        switch (state) {
          case NetworkConnectionState::waiting:
          case NetworkConnectionState::failed:
            if (error && error->tlsStatus)
              return report({false, upstreamFailureText(UpstreamFailure::ofTLSStatus(*error->tlsStatus)), false});
            return report({false, error ? error->description : std::string("connection failed"), true});
          case NetworkConnectionState::ready:
            upstream->ready = true;
            return report({true, {}, false});
          default: return;
        }
      });
  after(connectTimeout, [weak, weakUpstream, report] {
    const auto self = weak.lock();
    const auto upstream = weakUpstream.lock();
    if (self && upstream && self->upstream_ == upstream && !upstream->ready) report({false, "timed out", true});
  });
  connection->start();
}

void InspectorRuleRelay::connectAndSend(RuleRequest request, bool pauseResponse) {
  if (finished_ || !exchange_) return;
  const RequestURL url = exchange_->url;
  ensureUpstream(
      url,
      [this, request = std::move(request), url, pauseResponse](ConnectResult result) {
        if (!result.ready) return failUpstream(result.failure, result.answerable, request, url);
        if (!upstream_) return finish(std::nullopt);
        auto bytes = request.serialized();
        if (hooks_.client) hooks_.client(bytes);
        const bool needsBody = !exchange_->plan.responseOps.empty() ||
                               (exchange_->plan.pause && exchange_->plan.pause->options.pauseResponse) ||
                               pauseResponse;
        pacedSend(std::move(bytes), [this, method = request.method, needsBody, pauseResponse] {
          readResponse(method, needsBody, pauseResponse);
        });
      },
      false);
}

void InspectorRuleRelay::failUpstream(const std::string& text, bool answerable, const RuleRequest& request,
                                      const RequestURL& url) {
  if (finished_) return;
  if (!answerable) return finish(text);
  const std::string body = "Corvane Inspector could not reach " + url.authority() + ": " + text + "\n";
  answerAndEnd(request.serialized(),
               RuleResponse{"HTTP/1.1", 502, answerReasonPhrase(502), {}, Bytes(body.begin(), body.end())},
               request.method);
}

void InspectorRuleRelay::passThrough() {
  if (finished_) return;
  Bytes requestLeftover = requests_.bytes;
  requests_.consume(static_cast<std::int64_t>(requestLeftover.size()));
  Bytes responseLeftover = responses_.bytes;
  responses_.consume(static_cast<std::int64_t>(responseLeftover.size()));
  RequestURL url;
  if (exchange_) {
    url = exchange_->url;
  } else {
    url.scheme = origin_.serverName ? "https" : "http";
    url.host = origin_.serverName ? *origin_.serverName : origin_.hostname.value_or(origin_.address);
    url.port = origin_.port;
    url.target = "/";
  }
  // The reader of the connection's responses is replaced with a new connection; what the old one
  // held must still reach the program.
  ensureUpstream(
      url,
      [this, requestLeftover = std::move(requestLeftover),
       responseLeftover = std::move(responseLeftover)](ConnectResult result) mutable {
        if (!result.ready) return finish(result.failure);
        if (!upstream_) return finish(std::nullopt);
        if (!requestLeftover.empty() && hooks_.client) hooks_.client(requestLeftover);
        if (!responseLeftover.empty() && hooks_.server) hooks_.server(responseLeftover);
        if (finished_) return;
        auto deliver = [this, responseLeftover = std::move(responseLeftover)]() mutable {
          if (responseLeftover.empty()) return startPumps();
          writeUnpaced(std::move(responseLeftover), [this] { startPumps(); });
        };
        if (requestLeftover.empty()) return deliver();
        std::weak_ptr<InspectorRuleRelay> weak = weak_from_this();
        upstream_->pipe->write(std::move(requestLeftover),
                               [weak, deliver = std::move(deliver)](std::optional<NetworkError> error) mutable {
                                 const auto self = weak.lock();
                                 if (!self || self->finished_) return;
                                 if (error) return self->finish("write failed (" + error->description + ")");
                                 deliver();
                               });
      },
      true);
}

void InspectorRuleRelay::startPumps() {
  if (finished_ || !upstream_) return;
  if (appEnded_) upstream_->pipe->closeWrite();
  std::weak_ptr<InspectorRuleRelay> weak = weak_from_this();
  auto tap = [weak](bool toServer) {
    return [weak, toServer](const Bytes& chunk) {
      const auto self = weak.lock();
      if (!self) return;
      const auto& hook = toServer ? self->hooks_.client : self->hooks_.server;
      if (hook) hook(chunk);
    };
  };
  auto done = [weak](Pump&, std::optional<NetworkError> error) {
    const auto self = weak.lock();
    if (!self || self->finished_) return;
    if (error) return self->finish("relay ended (" + error->description + ")");
    if (--self->openPumps_ == 0) self->finish(std::nullopt);
  };
  auto down = Pump::make(upstream_->pipe, app_, tap(false), done);
  if (appEnded_) {
    pumps_ = {down};
  } else {
    pumps_ = {Pump::make(app_, upstream_->pipe, tap(true), done), down};
  }
  openPumps_ = static_cast<int>(pumps_.size());
  for (const auto& pump : pumps_) pump->start();
}

}  // namespace corvane
