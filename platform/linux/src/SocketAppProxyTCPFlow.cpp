#include "corvane/platform/linux/SocketAppProxyTCPFlow.hpp"

#include <asio/post.hpp>
#include <asio/write.hpp>

#include "corvane/platform/helpers/ChunkPool.hpp"

namespace corvane {

namespace {

NetworkError errorOf(const std::error_code& error) { return NetworkError{error.message(), error.value()}; }

}  // namespace

SocketAppProxyTCPFlow::SocketAppProxyTCPFlow(asio::ip::tcp::socket socket, ProxyEndpoint remote,
                                             std::optional<std::string> hostname, std::optional<pid_t> pid,
                                             std::optional<uid_t> uid)
    : socket_(std::move(socket)),
      queue_(socket_.get_executor()),
      remote_(std::move(remote)),
      hostname_(std::move(hostname)),
      pid_(pid),
      uid_(uid) {
  std::error_code ignored;
  socket_.non_blocking(true, ignored);
  // The relay writes the server's bytes as they come; Nagle would hold small ones back.
  socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
}

void SocketAppProxyTCPFlow::open(Completion completion) {
  // The connection is already accepted: opening only has to answer on the flow's executor.
  asio::post(socket_.get_executor(), [self = shared_from_this(), completion = std::move(completion)] {
    completion(self->socket_.is_open() ? std::nullopt : std::optional(NetworkError{"the flow is closed", EBADF}));
  });
}

void SocketAppProxyTCPFlow::readData(ReadCompletion completion) {
  if (!reading_) {
    if (scratch_.empty()) scratch_.resize(readLimit);
    reading_ = true;
    socket_.async_read_some(asio::buffer(scratch_), [self = shared_from_this(), completion = std::move(completion)](
                                                        const std::error_code& error, std::size_t length) {
      self->reading_ = false;
      if (error == asio::error::eof) return completion(std::nullopt, std::nullopt);
      if (error) return completion(std::nullopt, errorOf(error));
      completion(chunkpool::copyOf(self->scratch_.data(), length), std::nullopt);
    });
    return;
  }
  // A second read while one is outstanding reads into a buffer of its own.
  auto buffer = std::make_shared<Bytes>(readLimit);
  socket_.async_read_some(asio::buffer(*buffer),
                          [self = shared_from_this(), buffer, completion = std::move(completion)](
                              const std::error_code& error, std::size_t length) {
                            if (error == asio::error::eof) return completion(std::nullopt, std::nullopt);
                            if (error) return completion(std::nullopt, errorOf(error));
                            buffer->resize(length);
                            completion(std::move(*buffer), std::nullopt);
                          });
}

void SocketAppProxyTCPFlow::write(Bytes bytes, Completion completion) {
  if (!writing_) {
    // The write in flight keeps its bytes here; once written their storage goes back to the pool.
    writing_ = true;
    outgoing_ = std::move(bytes);
    asio::async_write(
        socket_, asio::buffer(outgoing_),
        [self = shared_from_this(), completion = std::move(completion)](const std::error_code& error, std::size_t) {
          self->writing_ = false;
          chunkpool::give(std::move(self->outgoing_));
          completion(error ? std::optional(errorOf(error)) : std::nullopt);
        });
    return;
  }
  // A second write while one is out keeps its bytes in a buffer of its own.
  auto held = std::make_shared<Bytes>(std::move(bytes));
  asio::async_write(
      socket_, asio::buffer(*held),
      [self = shared_from_this(), held, completion = std::move(completion)](const std::error_code& error, std::size_t) {
        completion(error ? std::optional(errorOf(error)) : std::nullopt);
      });
}

void SocketAppProxyTCPFlow::closeWrite() {
  std::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
}

void SocketAppProxyTCPFlow::closeRead() {
  std::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_receive, ignored);
}

void SocketAppProxyTCPFlow::close() {
  std::error_code ignored;
  socket_.close(ignored);
  // The descriptor is gone, so is the flow's place in the host's count.
  held_.reset();
}

}  // namespace corvane
