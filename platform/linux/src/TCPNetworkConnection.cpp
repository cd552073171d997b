#include "corvane/platform/linux/TCPNetworkConnection.hpp"

#include <sys/socket.h>

#include <asio/connect.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

namespace corvane {

namespace {

NetworkError errorOf(const std::error_code& error) { return NetworkError{error.message(), error.value()}; }

}  // namespace

TCPNetworkConnection::TCPNetworkConnection(asio::any_io_executor executor, std::string host, std::uint16_t port,
                                           std::uint32_t mark)
    : executor_(executor), host_(std::move(host)), port_(port), mark_(mark), resolver_(executor), socket_(executor) {}

void TCPNetworkConnection::report(NetworkConnectionState state, std::optional<NetworkError> error) {
  if (state_ == NetworkConnectionState::cancelled || state_ == NetworkConnectionState::failed) return;
  state_ = state;
  if (stateHandler_) stateHandler_(state, std::move(error));
}

void TCPNetworkConnection::start() {
  asio::post(executor_, [self = shared_from_this()] {
    self->report(NetworkConnectionState::preparing);
    if (self->state_ != NetworkConnectionState::preparing) return;
    // An address needs no resolver: its lookup would only be a round trip through the resolver's thread.
    std::error_code notAnAddress;
    const asio::ip::address address = asio::ip::make_address(self->host_, notAnAddress);
    if (!notAnAddress) {
      return self->connect(asio::ip::tcp::resolver::results_type::create(asio::ip::tcp::endpoint(address, self->port_),
                                                                         self->host_, std::to_string(self->port_)));
    }
    self->resolver_.async_resolve(self->host_, std::to_string(self->port_), asio::ip::resolver_base::numeric_service,
                                  [self](const std::error_code& error, asio::ip::tcp::resolver::results_type found) {
                                    if (error) return self->report(NetworkConnectionState::failed, errorOf(error));
                                    self->connect(std::move(found));
                                  });
  });
}

void TCPNetworkConnection::connect(asio::ip::tcp::resolver::results_type endpoints) {
  endpoints_ = std::move(endpoints);
  attempt(endpoints_.begin());
}

// Each attempt opens a socket of the endpoint's family: the mark has to be on it before the SYN.
void TCPNetworkConnection::attempt(asio::ip::tcp::resolver::results_type::const_iterator at) {
  if (state_ != NetworkConnectionState::preparing) return;
  std::error_code error;
  socket_.close(error);
  socket_.open(at->endpoint().protocol(), error);
  if (!error && mark_ != 0 && ::setsockopt(socket_.native_handle(), SOL_SOCKET, SO_MARK, &mark_, sizeof mark_) != 0) {
    error = std::error_code(errno, std::system_category());
  }
  if (error) return report(NetworkConnectionState::failed, errorOf(error));
  socket_.non_blocking(true, error);
  socket_.async_connect(at->endpoint(), [self = shared_from_this(), at](const std::error_code& connectError) {
    if (self->state_ != NetworkConnectionState::preparing) return;
    if (!connectError) {
      // A relay forwards what it is given as it comes: small writes (handshake flights, requests)
      // must not wait for the peer's delayed acknowledgement.
      std::error_code ignored;
      self->socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
      return self->report(NetworkConnectionState::ready);
    }
    const auto next = std::next(at);
    if (next == self->endpoints_.end()) return self->report(NetworkConnectionState::failed, errorOf(connectError));
    self->attempt(next);
  });
}

void TCPNetworkConnection::receive(std::size_t minimum, std::size_t maximum, ReceiveCompletion completion) {
  if (minimum <= 1) {
    receives_.push_back(Receive{std::max<std::size_t>(maximum, 1), std::move(completion)});
    if (!waitingReadable_) serveReceives(true);
    return;
  }
  // More than a byte at least: Asio gathers it.
  auto buffer = std::make_shared<Bytes>(std::max<std::size_t>(maximum, 1));
  asio::async_read(socket_, asio::buffer(*buffer), asio::transfer_at_least(minimum),
                   [self = shared_from_this(), buffer, completion = std::move(completion)](const std::error_code& error,
                                                                                           std::size_t length) {
                     buffer->resize(length);
                     std::optional<Bytes> bytes;
                     if (length > 0) bytes = std::move(*buffer);
                     if (error == asio::error::eof) return completion(std::move(bytes), true, std::nullopt);
                     completion(std::move(bytes), false, error ? std::optional(errorOf(error)) : std::nullopt);
                   });
}

void TCPNetworkConnection::serveReceives(bool insideCall) {
  std::vector<std::function<void()>> answers;
  while (!receives_.empty()) {
    if (empty_) {
      awaitReadable();
      break;
    }
    Receive& next = receives_.front();
    if (scratch_.size() < next.maximum) scratch_.resize(next.maximum);
    std::error_code error;
    const std::size_t length = socket_.read_some(asio::buffer(scratch_.data(), next.maximum), error);
    if (error == asio::error::would_block || error == asio::error::try_again) {
      empty_ = true;
      awaitReadable();
      break;
    }
    ReceiveCompletion completion = std::move(next.completion);
    const std::size_t asked = next.maximum;
    receives_.pop_front();
    // A read short of what was asked most likely emptied the socket: the next one waits for the
    // socket to turn readable instead of trying first (a failed recv per relayed chunk).
    if (!error && length < asked) {
      empty_ = true;
      awaitReadable();
    }
    std::optional<Bytes> bytes;
    if (length > 0) bytes.emplace(scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(length));
    const bool ended = error == asio::error::eof;
    std::optional<NetworkError> failure;
    if (error && !ended) failure = errorOf(error);
    answers.emplace_back(
        [completion = std::move(completion), bytes = std::move(bytes), ended, failure = std::move(failure)]() mutable {
          completion(std::move(bytes), ended, std::move(failure));
        });
  }
  // From receive() the answers wait for a later turn; from the readiness wait (already a turn of
  // the queue) they run now, a pass through the loop fewer per chunk.
  for (std::function<void()>& answer : answers) {
    if (insideCall) {
      asio::post(executor_, std::move(answer));
    } else {
      answer();
    }
  }
}

void TCPNetworkConnection::awaitReadable() {
  // Armed as soon as the socket is thought empty, whether or not a receive waits: the loop's
  // edge-triggered readiness that comes while no wait is out would otherwise be missed.
  if (waitingReadable_) return;
  waitingReadable_ = true;
  socket_.async_wait(asio::socket_base::wait_read, [weak = weak_from_this()](const std::error_code& error) {
    const auto self = weak.lock();
    if (!self) return;
    self->waitingReadable_ = false;
    self->empty_ = false;
    if (!error) return self->serveReceives(false);
    // The socket was closed under the wait: every receive waiting learns so.
    std::deque<Receive> failed = std::move(self->receives_);
    self->receives_.clear();
    for (Receive& receive : failed) receive.completion(std::nullopt, false, errorOf(error));
  });
}

void TCPNetworkConnection::send(std::optional<Bytes> content, SendContext context, bool isComplete,
                                SendCompletion completion) {
  auto held = std::make_shared<Bytes>(content ? std::move(*content) : Bytes{});
  const bool ends = context == SendContext::finalMessage && isComplete;
  asio::async_write(socket_, asio::buffer(*held),
                    [self = shared_from_this(), held, ends, completion = std::move(completion)](
                        const std::error_code& error, std::size_t) {
                      if (!error && ends && !self->finalSent_) {
                        self->finalSent_ = true;
                        std::error_code ignored;
                        self->socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
                      }
                      if (completion) completion(error ? std::optional(errorOf(error)) : std::nullopt);
                    });
}

void TCPNetworkConnection::cancel() {
  std::error_code ignored;
  resolver_.cancel();
  socket_.close(ignored);
  if (state_ != NetworkConnectionState::cancelled) {
    state_ = NetworkConnectionState::cancelled;
    // The handler often holds the connection itself: it is let go here, after its last call.
    StateHandler handler = std::move(stateHandler_);
    stateHandler_ = nullptr;
    if (handler) handler(NetworkConnectionState::cancelled, std::nullopt);
  }
}

}  // namespace corvane
