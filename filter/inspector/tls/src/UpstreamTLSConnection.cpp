#include "corvane/filter/inspector/tls/UpstreamTLSConnection.hpp"

#include "TLSSessionReads.hpp"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <asio/post.hpp>

#include "corvane/platform/helpers/ChunkPool.hpp"

#include "corvane/platform/linux/TCPNetworkConnection.hpp"

namespace corvane {
namespace {

constexpr std::size_t transportReadLimit = 65536;
constexpr std::int32_t closedAbort = -9806;

using tlsreads::openSSLReason;

NetworkError cancelledError() { return NetworkError{"the connection was cancelled", 125}; }

}  // namespace

std::shared_ptr<UpstreamTLSConnection> UpstreamTLSConnection::make(NetworkConnectionPtr transport,
                                                                   const UpstreamTLSContext& context,
                                                                   const std::string& serverName,
                                                                   asio::any_io_executor queue) {
  return std::shared_ptr<UpstreamTLSConnection>(
      new UpstreamTLSConnection(std::move(transport), context.newSession(serverName), std::move(queue)));
}

std::shared_ptr<UpstreamTLSConnection> UpstreamTLSConnection::make(NetworkConnectionPtr transport,
                                                                   const UpstreamTLSContext& context,
                                                                   const std::string& serverName, std::uint16_t port,
                                                                   asio::any_io_executor queue) {
  return std::shared_ptr<UpstreamTLSConnection>(
      new UpstreamTLSConnection(std::move(transport), context.newSession(serverName, port), std::move(queue)));
}

UpstreamTLSConnection::UpstreamTLSConnection(NetworkConnectionPtr transport, SSL* session, asio::any_io_executor queue)
    : transport_(std::move(transport)), session_(session), queue_(std::move(queue)) {
  if (!session_) return;
  BIO* input = BIO_new(BIO_s_mem());
  BIO* output = BIO_new(BIO_s_mem());
  if (!input || !output) {
    BIO_free(input);
    BIO_free(output);
    SSL_free(session_);
    session_ = nullptr;
    return;
  }
  BIO_set_mem_eof_return(input, -1);
  BIO_set_mem_eof_return(output, -1);
  SSL_set_bio(session_, input, output);
  SSL_set_connect_state(session_);
}

UpstreamTLSConnection::~UpstreamTLSConnection() {
  if (session_) SSL_free(session_);
}

std::string UpstreamTLSConnection::negotiatedProtocol() const {
  const unsigned char* protocol = nullptr;
  unsigned int length = 0;
  SSL_get0_alpn_selected(session_, &protocol, &length);
  return std::string(reinterpret_cast<const char*>(protocol), length);
}

bool UpstreamTLSConnection::resumedSession() const { return session_ && SSL_session_reused(session_) == 1; }

void UpstreamTLSConnection::report(NetworkConnectionState state, std::optional<NetworkError> error) {
  if (state_ == NetworkConnectionState::cancelled || state_ == NetworkConnectionState::failed) return;
  state_ = state;
  if (stateHandler_) stateHandler_(state, std::move(error));
}

NetworkError UpstreamTLSConnection::tlsError(const std::string& what) const {
  const UpstreamFailure failure = upstreamTLSFailure(SSL_get_verify_result(session_));
  return NetworkError{what, 0, failure.status};
}

void UpstreamTLSConnection::start() {
  std::weak_ptr<UpstreamTLSConnection> weak = weak_from_this();
  transport_->setStateHandler([weak](NetworkConnectionState state, std::optional<NetworkError> error) {
    if (const auto self = weak.lock()) self->transportState(state, std::move(error));
  });
  transport_->start();
}

void UpstreamTLSConnection::transportState(NetworkConnectionState state, std::optional<NetworkError> error) {
  if (state_ == NetworkConnectionState::cancelled || state_ == NetworkConnectionState::failed) return;
  switch (state) {
    case NetworkConnectionState::preparing: return report(NetworkConnectionState::preparing);
    case NetworkConnectionState::ready:
      if (!session_) {
        return report(NetworkConnectionState::failed,
                      NetworkError{"the server name cannot be used for TLS", 0, upstreamTLSStatus::handshakeFailed});
      }
      return handshake();
    case NetworkConnectionState::waiting:
    case NetworkConnectionState::failed:
      if (!handshakeDone_) return report(state, std::move(error));
      return;
    default: return;
  }
}

void UpstreamTLSConnection::handshake() {
  ERR_clear_error();
  const int result = SSL_do_handshake(session_);
  queueOutput(nullptr, false);
  writeNext();
  if (result == 1) {
    handshakeDone_ = true;
    report(NetworkConnectionState::ready);
    // Bytes that came with the server's last handshake flight wait for the first receive.
    return;
  }
  const int reason = SSL_get_error(session_, result);
  if (reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE) {
    if (transportEOF_)
      return failHandshake(NetworkError{"the server closed the connection during the TLS handshake", 0, closedAbort});
    if (transportError_) return failHandshake(*transportError_);
    return readTransport();
  }
  const std::string what = openSSLReason(ERR_peek_error());
  ERR_clear_error();
  failHandshake(tlsError(what));
}

void UpstreamTLSConnection::failHandshake(NetworkError error) {
  report(NetworkConnectionState::failed, std::move(error));
  if (transport_) transport_->cancel();
}

void UpstreamTLSConnection::readTransport() {
  if (reading_ || transportEOF_ || transportError_ || state_ == NetworkConnectionState::cancelled) return;
  reading_ = true;
  std::weak_ptr<UpstreamTLSConnection> weak = weak_from_this();
  transport_->receive(1, transportReadLimit,
                      [weak](std::optional<Bytes> bytes, bool isComplete, std::optional<NetworkError> error) {
                        if (const auto self = weak.lock())
                          self->transportBytes(std::move(bytes), isComplete, std::move(error));
                      });
}

void UpstreamTLSConnection::transportBytes(std::optional<Bytes> bytes, bool isComplete,
                                           std::optional<NetworkError> error) {
  reading_ = false;
  if (state_ == NetworkConnectionState::cancelled || state_ == NetworkConnectionState::failed) return;
  if (bytes && !bytes->empty()) BIO_write(SSL_get_rbio(session_), bytes->data(), static_cast<int>(bytes->size()));
  if (bytes) chunkpool::give(std::move(*bytes));
  if (isComplete) transportEOF_ = true;
  if (error) transportError_ = std::move(error);
  if (!handshakeDone_) return handshake();
  // Already a completion on the queue: a read it finishes is answered at once, not a hop later.
  serveReceive(false);
}

void UpstreamTLSConnection::receive(std::size_t minimum, std::size_t maximum, ReceiveCompletion completion) {
  if (state_ == NetworkConnectionState::cancelled || !handshakeDone_) {
    asio::post(queue_, [completion = std::move(completion)] { completion(std::nullopt, false, cancelledError()); });
    return;
  }
  waitingReceive_ =
      WaitingReceive{std::max<std::size_t>(minimum, 1), std::max<std::size_t>(maximum, 1), std::move(completion)};
  serveReceive(true);
}

void UpstreamTLSConnection::serveReceive(bool insideCall) {
  if (!waitingReceive_) return;
  const std::size_t limit = waitingReceive_->maximum;
  Bytes bytes;
  if (!peerClosed_ && !fatal_) {
    tlsreads::Drained drained = tlsreads::drain(session_, limit);
    bytes = std::move(drained.bytes);
    peerClosed_ = drained.peerClosed;
    if (drained.failure) fatal_ = tlsError(*drained.failure);
  }
  const std::size_t total = bytes.size();
  // Reading may owe the server an answer (a key update).
  queueOutput(nullptr, false);
  writeNext();
  // A close without close_notify ends the stream too; what it cut short is for the reader to judge.
  const bool ended = peerClosed_ || (transportEOF_ && SSL_pending(session_) == 0);
  auto complete = [this, insideCall](std::optional<Bytes> result, bool isComplete, std::optional<NetworkError> error) {
    ReceiveCompletion completion = std::move(waitingReceive_->completion);
    waitingReceive_.reset();
    if (!insideCall) return completion(std::move(result), isComplete, std::move(error));
    asio::post(queue_,
               [completion = std::move(completion), result = std::move(result), isComplete,
                error = std::move(error)]() mutable { completion(std::move(result), isComplete, std::move(error)); });
  };
  if (total >= waitingReceive_->minimum || (total > 0 && (ended || fatal_ || transportError_))) {
    return complete(std::move(bytes), false, std::nullopt);
  }
  if (ended) return complete(std::nullopt, true, std::nullopt);
  if (fatal_) return complete(std::nullopt, false, fatal_);
  if (transportError_) return complete(std::nullopt, false, transportError_);
  readTransport();
}

void UpstreamTLSConnection::send(std::optional<Bytes> content, SendContext context, bool isComplete,
                                 SendCompletion completion) {
  auto refuse = [this, &completion](NetworkError error) {
    asio::post(queue_, [completion = std::move(completion), error = std::move(error)] {
      if (completion) completion(error);
    });
  };
  if (state_ == NetworkConnectionState::cancelled || !handshakeDone_) return refuse(cancelledError());
  if (transportError_) return refuse(*transportError_);
  if (content && !content->empty()) {
    if (finalSent_) return refuse(NetworkError{"the connection's sending side is closed", 32});
    tlsreads::clearErrorsBeforeCall();
    const int written = SSL_write(session_, content->data(), static_cast<int>(content->size()));
    chunkpool::give(std::move(*content));
    if (written <= 0) {
      const std::string what = openSSLReason(ERR_peek_error());
      ERR_clear_error();
      return refuse(tlsError(what));
    }
  }
  const bool closes = context == SendContext::finalMessage && isComplete && !finalSent_;
  if (closes) {
    finalSent_ = true;
    ERR_clear_error();
    SSL_shutdown(session_);
    ERR_clear_error();
  }
  queueOutput(std::move(completion), closes);
  writeNext();
}

void UpstreamTLSConnection::queueOutput(SendCompletion done, bool closes) {
  BIO* output = SSL_get_wbio(session_);
  const std::size_t pending = BIO_ctrl_pending(output);
  if (pending == 0 && !done && !closes) return;
  Outgoing entry{{}, std::move(done), closes};
  if (pending > 0) {
    entry.bytes = chunkpool::take();
    entry.bytes.resize(pending);
    const int n = BIO_read(output, entry.bytes.data(), static_cast<int>(pending));
    entry.bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  }
  outgoing_.push_back(std::move(entry));
}

// One write at a time on the transport, so records leave in the order they were made.
void UpstreamTLSConnection::writeNext() {
  if (writing_ || outgoing_.empty() || state_ == NetworkConnectionState::cancelled) return;
  Outgoing& front = outgoing_.front();
  if (front.bytes.empty() && !front.closes) {
    SendCompletion done = std::move(front.done);
    outgoing_.pop_front();
    if (done) asio::post(queue_, [done = std::move(done)] { done(std::nullopt); });
    return writeNext();
  }
  writing_ = true;
  std::optional<Bytes> content;
  if (!front.bytes.empty()) content = std::move(front.bytes);
  std::weak_ptr<UpstreamTLSConnection> weak = weak_from_this();
  transport_->send(std::move(content), front.closes ? SendContext::finalMessage : SendContext::defaultMessage, true,
                   [weak](std::optional<NetworkError> error) {
                     const auto self = weak.lock();
                     if (!self) return;
                     self->writing_ = false;
                     if (self->outgoing_.empty()) return;
                     SendCompletion done = std::move(self->outgoing_.front().done);
                     self->outgoing_.pop_front();
                     if (error && !self->transportError_) self->transportError_ = error;
                     if (done) done(error);
                     self->writeNext();
                   });
}

void UpstreamTLSConnection::cancel() {
  if (state_ == NetworkConnectionState::cancelled) return;
  state_ = NetworkConnectionState::cancelled;
  transport_->cancel();
  if (waitingReceive_) {
    asio::post(queue_, [completion = std::move(waitingReceive_->completion)] {
      completion(std::nullopt, false, cancelledError());
    });
    waitingReceive_.reset();
  }
  for (Outgoing& entry : outgoing_) {
    if (entry.done) asio::post(queue_, [done = std::move(entry.done)] { done(cancelledError()); });
  }
  outgoing_.clear();
  StateHandler handler = std::move(stateHandler_);
  stateHandler_ = nullptr;
  if (handler) handler(NetworkConnectionState::cancelled, std::nullopt);
}

NetworkConnectionPtr makeUpstreamConnection(asio::any_io_executor queue, const std::string& host, std::uint16_t port,
                                            std::uint32_t mark, const std::optional<std::string>& serverName,
                                            const UpstreamTLSContext* context) {
  auto transport = std::make_shared<TCPNetworkConnection>(queue, host, port, mark);
  if (!serverName || !context) return transport;
  return UpstreamTLSConnection::make(std::move(transport), *context, *serverName, port, std::move(queue));
}

}  // namespace corvane
