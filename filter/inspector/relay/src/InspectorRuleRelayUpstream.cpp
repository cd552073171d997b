// The rule relay's server side: one upstream connection at a time, reused while exchanges go to
// the same place, announced in the proxied-flow registry until it is ready or has failed, with a
// 502 answer for an answerable failure; and the pass-through mode with its two pumps.

#include <algorithm>
#include <asio/ip/tcp.hpp>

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
    upstream_->dial->cancel();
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
      life_.queue(), host, url.port,
      [weak, resolution, host,
       attempt = std::move(attempt)](std::expected<std::vector<std::string>, std::string> found) mutable {
        const auto self = weak.lock();
        if (!self || self->life_.finished() || self->resolution_ != resolution) return;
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
  auto upstream = std::make_shared<Upstream>();
  upstream->key = attempt.key;
  upstream->url = attempt.url;
  upstream->dial = std::make_shared<UpstreamDial>(life_.queue(), life_.timers(), life_.clock(), services_);
  UpstreamDial::Target target;
  target.addresses = std::move(attempt.addresses);
  target.connect = [services = services_, queue = life_.queue(), port = attempt.url.port, tlsName = attempt.tlsName](
                       const std::string& address) { return services->connection(queue, address, port, tlsName); };
  target.entryID = Uuid::random();
  target.entries = std::move(attempt.entries);
  target.timeout = connectTimeout;
  upstream_ = upstream;
  std::weak_ptr<InspectorRuleRelay> weak = weak_from_this();
  std::weak_ptr<Upstream> weakUpstream = upstream;
  const bool dialling = upstream->dial->start(
      std::move(target), [weak, weakUpstream, then = attempt.then](UpstreamDial::Outcome outcome) {
        const auto self = weak.lock();
        const auto upstream = weakUpstream.lock();
        if (!self || self->life_.finished() || !upstream || self->upstream_ != upstream) return;
        if (outcome.ready) {
          upstream->ready = true;
          upstream->pipe = std::make_shared<ConnectionPipe>(outcome.ready, self->life_.queue());
          return then({true, {}, false});
        }
        // A failure of TLS is not the program's to be told of; one of reaching the server is.
        switch (outcome.failure.kind) {
          case UpstreamFailure::Case::untrusted:
          case UpstreamFailure::Case::tls: return then({false, upstreamFailureText(outcome.failure), false});
          case UpstreamFailure::Case::unreachable: {
            std::string text = std::move(outcome.failure.description);
            return then({false, text.empty() ? std::string("connection failed") : std::move(text), true});
          }
          case UpstreamFailure::Case::timedOut: return then({false, "timed out", true});
        }
      });
  if (dialling) return;
  upstream_.reset();
  // Only TLS can be refused here: the filter has no trust store to verify the server with.
  const auto text = upstreamFailureText(UpstreamFailure::tls(upstreamTLSStatus::handshakeFailed));
  if (attempt.passThroughMode) return finish(text);
  attempt.then({false, text, false});
}

void InspectorRuleRelay::connectAndSend(RuleRequest request, bool pauseResponse) {
  if (life_.finished() || !exchange_) return;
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
  if (life_.finished()) return;
  if (!answerable) return finish(text);
  const std::string body = "Corvane Inspector could not reach " + url.authority() + ": " + text + "\n";
  answerAndEnd(request.serialized(),
               RuleResponse{"HTTP/1.1", 502, answerReasonPhrase(502), {}, Bytes(body.begin(), body.end())},
               request.method);
}

void InspectorRuleRelay::passThrough() {
  if (life_.finished()) return;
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
        if (life_.finished()) return;
        auto deliver = [this, responseLeftover = std::move(responseLeftover)]() mutable {
          if (responseLeftover.empty()) return startPumps();
          writeUnpaced(std::move(responseLeftover), [this] { startPumps(); });
        };
        if (requestLeftover.empty()) return deliver();
        std::weak_ptr<InspectorRuleRelay> weak = weak_from_this();
        upstream_->pipe->write(std::move(requestLeftover),
                               [weak, deliver = std::move(deliver)](std::optional<NetworkError> error) mutable {
                                 const auto self = weak.lock();
                                 if (!self || self->life_.finished()) return;
                                 if (error) return self->finish("write failed (" + error->description + ")");
                                 deliver();
                               });
      },
      true);
}

void InspectorRuleRelay::startPumps() {
  if (life_.finished() || !upstream_) return;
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
    if (!self || self->life_.finished()) return;
    if (error) return self->finish("relay ended (" + error->description + ")");
    if (--self->openPumps_ == 0) self->finish(std::nullopt);
  };
  // Only the server's side is left to relay when the program's has ended.
  openPumps_ = appEnded_ ? 1 : 2;
  pumps_.start(app_, upstream_->pipe, tap(true), tap(false), std::move(done), !appEnded_);
}

}  // namespace corvane
