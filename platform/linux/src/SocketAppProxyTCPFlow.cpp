#include "corvane/platform/linux/SocketAppProxyTCPFlow.hpp"

#include <asio/post.hpp>
#include <asio/write.hpp>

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
  reads_.push_back(std::move(completion));
  if (!waitingReadable_) serveReads(true);
}

void SocketAppProxyTCPFlow::serveReads(bool insideCall) {
  std::vector<std::function<void()>> answers;
  while (!reads_.empty()) {
    if (empty_) {
      awaitReadable();
      break;
    }
    if (scratch_.empty()) scratch_.resize(readLimit);
    std::error_code error;
    const std::size_t length = socket_.read_some(asio::buffer(scratch_), error);
    if (error == asio::error::would_block || error == asio::error::try_again) {
      empty_ = true;
      awaitReadable();
      break;
    }
    ReadCompletion completion = std::move(reads_.front());
    reads_.pop_front();
    // A read short of the buffer most likely emptied the socket: the next one waits for the
    // socket to turn readable instead of trying first (a failed recv per relayed chunk).
    if (!error && length < scratch_.size()) {
      empty_ = true;
      awaitReadable();
    }
    if (error == asio::error::eof) {
      answers.emplace_back([completion = std::move(completion)] { completion(std::nullopt, std::nullopt); });
    } else if (error) {
      answers.emplace_back([completion = std::move(completion), error] { completion(std::nullopt, errorOf(error)); });
    } else {
      const auto start = scratch_.begin();
      answers.emplace_back([completion = std::move(completion),
                            bytes = Bytes(start, start + static_cast<std::ptrdiff_t>(length))]() mutable {
        completion(std::move(bytes), std::nullopt);
      });
    }
  }
  // From readData the answers wait for a later turn; from the readiness wait (already a turn of
  // the queue) they run now, a pass through the loop fewer per chunk.
  for (std::function<void()>& answer : answers) {
    if (insideCall) {
      asio::post(queue_, std::move(answer));
    } else {
      answer();
    }
  }
}

void SocketAppProxyTCPFlow::awaitReadable() {
  // Armed as soon as the socket is thought empty, whether or not a read waits: the loop's edge-
  // triggered readiness that comes while no wait is out would otherwise be missed.
  if (waitingReadable_) return;
  waitingReadable_ = true;
  socket_.async_wait(asio::socket_base::wait_read, [weak = weak_from_this()](const std::error_code& error) {
    const auto self = weak.lock();
    if (!self) return;
    self->waitingReadable_ = false;
    self->empty_ = false;
    if (!error) return self->serveReads(false);
    // The socket was closed under the wait: every read waiting learns so.
    std::deque<ReadCompletion> failed = std::move(self->reads_);
    self->reads_.clear();
    for (ReadCompletion& completion : failed) completion(std::nullopt, errorOf(error));
  });
}

void SocketAppProxyTCPFlow::write(Bytes bytes, Completion completion) {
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
