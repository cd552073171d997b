// The rule relay's server side: one upstream connection at a time, reused while exchanges go to
// the same place, announced in the proxied-flow registry until it is ready or has failed, with a
// 502 answer for an answerable failure; and the pass-through mode with its two pumps.

#include <algorithm>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>

#include "corvane/filter/inspector/relay/InspectorRuleRelay.hpp"
#include "corvane/filter/inspector/tls/PinningTracker.hpp"
#include "corvane/filter/inspector/tls/UpstreamTLSConnection.hpp"
#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/shared/records/IPAddress.hpp"

namespace corvane {

NetworkConnectionPtr FilterRuleRelayServices::connection(const asio::any_io_executor& queue, const std::string& host,
                                                         std::uint16_t port,
                                                         const std::optional<std::string>& tlsServerName) {
  // Without a trust store there is no verified TLS, and https never goes out in the clear.
  if (tlsServerName && !parts_.tls) return nullptr;
  return makeUpstreamConnection(queue, host, port, parts_.mark, tlsServerName, parts_.tls.get());
}

void RuleRelayServices::resolve(const asio::any_io_executor& queue, const std::string& host, std::uint16_t port,
                                Resolved done) {
  auto resolver = std::make_shared<asio::ip::tcp::resolver>(queue);
  // Every address the name has, IPv4 and IPv6 alike, whatever this host has configured: each is
  // one the connection may try.
  resolver->async_resolve(
      host, std::to_string(port), asio::ip::resolver_base::numeric_service,
      [resolver, done = std::move(done)](const std::error_code& error, asio::ip::tcp::resolver::results_type found) {
        if (error) return done(std::unexpected(error.message()));
        std::vector<std::string> addresses;
        for (const auto& entry : found) {
          const std::string text = entry.endpoint().address().to_string();
          std::string address = IPAddress::canonicalText(text).value_or(text);
          if (std::find(addresses.begin(), addresses.end(), address) == addresses.end()) {
            addresses.push_back(std::move(address));
          }
        }
        done(std::move(addresses));
      });
}

void InspectorRuleRelay::ensureUpstream(const RequestURL& url, std::function<void(ConnectResult)> then,
                                        bool passThroughMode) {
  const bool toOrigin = !exchange_ || (url.scheme == exchange_->original.scheme &&
                                       asciiLowercased(url.host) == asciiLowercased(exchange_->original.host) &&
                                       url.port == exchange_->original.port);
  const std::string key = toOrigin ? "origin" : url.scheme + "://" + url.authority() + url.target;
  if (upstream_) {
    if (upstream_->ready && !upstream_->closed && upstream_->key == key) return then({true, {}, false});
    upstream_->connection->cancel();
    upstream_.reset();
  }
  // A resolution still under way is for a connection no longer wanted.
  ++resolution_;
  responses_ = HTTP1MessageReader(HTTP1Kind::response, messageLimit);

  const std::string host = toOrigin && !origin_.address.empty() ? origin_.address : url.host;
  if (host.empty() || url.port == 0) {
    if (passThroughMode) return finish("no address");
    return then({false, "no address", true});
  }
  std::optional<std::string> tlsName;
  if (url.scheme == "https") tlsName = toOrigin && origin_.serverName ? *origin_.serverName : url.host;

  UpstreamAttempt attempt{key, url, tlsName, {}, {}, std::move(then), passThroughMode};
  if (IPAddress::canonicalText(host)) {
    attempt.addresses = {host};
    attempt.entries = {{Uuid{}, origin_.app, origin_.pid, toOrigin ? origin_.address : std::string(),
                        toOrigin ? origin_.hostname : std::optional<std::string>(url.host), url.port, Date{}}};
    return connectUpstream(std::move(attempt));
  }
  // The content filter sees only the address a connection goes to: a name is resolved here, and
  // every address it has is registered as the program's before the connection opens, so that the
  // connection is judged as the program's wherever it goes.
  const std::uint64_t resolution = resolution_;
  std::weak_ptr<InspectorRuleRelay> weak = weak_from_this();
  services_->resolve(
      queue_, host, url.port,
      [weak, resolution, host,
       attempt = std::move(attempt)](std::expected<std::vector<std::string>, std::string> found) mutable {
        const auto self = weak.lock();
        if (!self || self->finished_ || self->resolution_ != resolution) return;
        if (!found || found->empty()) {
          const std::string text = "could not resolve " + host + (found ? std::string() : " (" + found.error() + ")");
          if (attempt.passThroughMode) return self->finish(text);
          return attempt.then({false, text, true});
        }
        for (const std::string& address : *found) {
          attempt.entries.push_back({Uuid{}, self->origin_.app, self->origin_.pid, address,
                                     std::optional<std::string>(attempt.url.host), attempt.url.port, Date{}});
        }
        attempt.addresses = std::move(*found);
        self->connectUpstream(std::move(attempt));
      });
}

void InspectorRuleRelay::connectUpstream(UpstreamAttempt attempt) {
  // Registered before any connection exists; one id for every address of the attempt, so that
  // its end removes them all.
  const Uuid entryID = Uuid::random();
  const Date now = clock_->now();
  for (ProxiedFlowRegistry::Entry entry : attempt.entries) {
    entry.id = entryID;
    entry.registered = now;
    services_->registerUpstream(std::move(entry));
  }
  auto connection = services_->connection(queue_, attempt.addresses.front(), attempt.url.port, attempt.tlsName);
  if (!connection) {
    services_->unregister(entryID);
    // Only TLS can be refused here: the filter has no trust store to verify the server with.
    const auto text = upstreamFailureText(UpstreamFailure::tls(upstreamTLSStatus::handshakeFailed));
    if (attempt.passThroughMode) return finish(text);
    return attempt.then({false, text, false});
  }
  auto upstream = std::make_shared<Upstream>();
  upstream->key = attempt.key;
  upstream->url = attempt.url;
  upstream->connection = connection;
  upstream->pipe = std::make_shared<ConnectionPipe>(connection, queue_);
  upstream_ = upstream;
  registryEntry_ = entryID;
  auto answered = std::make_shared<AnsweredFlag>();
  std::weak_ptr<InspectorRuleRelay> weak = weak_from_this();
  // Only the first report of an attempt goes on: a time-out after a failure, or a failure after
  // the time-out, is dropped.
  auto report = [weak, answered, entryID, then = std::move(attempt.then)](ConnectResult result) {
    const auto self = weak.lock();
    if (!self || self->finished_ || answered->isSet) return;
    answered->isSet = true;
    self->services_->unregister(entryID);
    if (self->registryEntry_ == entryID) self->registryEntry_.reset();
    then(std::move(result));
  };
  // The addresses after the first, tried in turn while the connection fails before any TLS.
  auto remaining =
      std::make_shared<std::vector<std::string>>(std::next(attempt.addresses.begin()), attempt.addresses.end());
  auto watch = std::make_shared<std::function<void(const NetworkConnectionPtr&)>>();
  std::weak_ptr<std::function<void(const NetworkConnectionPtr&)>> weakWatch = watch;
  std::weak_ptr<Upstream> weakUpstream = upstream;
  *watch = [weak, weakUpstream, weakWatch, report, remaining, port = attempt.url.port,
            tlsName = attempt.tlsName](const NetworkConnectionPtr& watched) {
    watched->setStateHandler([weak, weakUpstream, weakWatch, report, remaining, port, tlsName](
                                 NetworkConnectionState state, std::optional<NetworkError> error) {
      const auto self = weak.lock();
      const auto upstream = weakUpstream.lock();
      if (!self || self->finished_ || !upstream || upstream->ready) return;
      switch (state) {
        case NetworkConnectionState::waiting:
        case NetworkConnectionState::failed:
          if (error && error->tlsStatus)
            return report({false, upstreamFailureText(UpstreamFailure::ofTLSStatus(*error->tlsStatus)), false});
          if (!remaining->empty()) {
            // The next address once this connection's handler has returned: the failed
            // connection is let go outside its own report.
            const std::string failure = error ? error->description : std::string("connection failed");
            asio::post(self->queue_, [weak, weakUpstream, weakWatch, report, remaining, port, tlsName, failure] {
              const auto self = weak.lock();
              const auto upstream = weakUpstream.lock();
              const auto again = weakWatch.lock();
              if (!self || self->finished_ || !upstream || !again || self->upstream_ != upstream || upstream->ready) {
                return;
              }
              auto next = self->services_->connection(self->queue_, remaining->front(), port, tlsName);
              if (!next) return report({false, failure, true});
              remaining->erase(remaining->begin());
              upstream->connection->cancel();
              upstream->connection = next;
              upstream->pipe = std::make_shared<ConnectionPipe>(next, self->queue_);
              (*again)(next);
              next->start();
            });
            return;
          }
          return report({false, error ? error->description : std::string("connection failed"), true});
        case NetworkConnectionState::ready: upstream->ready = true; return report({true, {}, false});
        default: return;
      }
    });
  };
  upstream->retry = watch;
  (*watch)(connection);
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
                               (exchange_->plan.pause && exchange_->plan.pause->options.pauseResponse) || pauseResponse;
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
