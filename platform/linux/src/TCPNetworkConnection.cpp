#include "corvane/platform/linux/TCPNetworkConnection.hpp"

#include <sys/socket.h>

#include <asio/connect.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include "corvane/platform/helpers/ChunkPool.hpp"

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
  if (!receiving_) {
    const std::size_t size = std::max<std::size_t>(maximum, 1);
    if (scratch_.size() < size) scratch_.resize(size);
    receiving_ = true;
    asio::async_read(socket_, asio::buffer(scratch_.data(), size),
                     asio::transfer_at_least(std::max<std::size_t>(minimum, 1)),
                     [self = shared_from_this(), completion = std::move(completion)](const std::error_code& error,
                                                                                     std::size_t length) {
                       self->receiving_ = false;
                       std::optional<Bytes> bytes;
                       if (length > 0) bytes.emplace(chunkpool::copyOf(self->scratch_.data(), length));
                       if (error == asio::error::eof) return completion(std::move(bytes), true, std::nullopt);
                       completion(std::move(bytes), false, error ? std::optional(errorOf(error)) : std::nullopt);
                     });
    return;
  }
  // A second receive while one is outstanding reads into a buffer of its own.
  auto buffer = std::make_shared<Bytes>(std::max<std::size_t>(maximum, 1));
  asio::async_read(socket_, asio::buffer(*buffer), asio::transfer_at_least(std::max<std::size_t>(minimum, 1)),
                   [self = shared_from_this(), buffer, completion = std::move(completion)](const std::error_code& error,
                                                                                           std::size_t length) {
                     buffer->resize(length);
                     std::optional<Bytes> bytes;
                     if (length > 0) bytes = std::move(*buffer);
                     if (error == asio::error::eof) return completion(std::move(bytes), true, std::nullopt);
                     completion(std::move(bytes), false, error ? std::optional(errorOf(error)) : std::nullopt);
                   });
}

void TCPNetworkConnection::send(std::optional<Bytes> content, SendContext context, bool isComplete,
                                SendCompletion completion) {
  const bool ends = context == SendContext::finalMessage && isComplete;
  if (!sending_) {
    // The send in flight keeps its bytes here; once written their storage goes back to the pool.
    sending_ = true;
    outgoing_.clear();
    if (content) outgoing_ = std::move(*content);
    asio::async_write(socket_, asio::buffer(outgoing_),
                      [self = shared_from_this(), ends, completion = std::move(completion)](
                          const std::error_code& error, std::size_t) {
                        self->sending_ = false;
                        chunkpool::give(std::move(self->outgoing_));
                        if (!error && ends && !self->finalSent_) {
                          self->finalSent_ = true;
                          std::error_code ignored;
                          self->socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
                        }
                        if (completion) completion(error ? std::optional(errorOf(error)) : std::nullopt);
                      });
    return;
  }
  // A second send while one is out keeps its bytes in a buffer of its own.
  auto held = std::make_shared<Bytes>(content ? std::move(*content) : Bytes{});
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
