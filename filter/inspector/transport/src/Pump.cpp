#include "corvane/filter/inspector/transport/Pump.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <asio/post.hpp>
#include <cerrno>

namespace corvane {

std::shared_ptr<Pump> Pump::make(RelayPipePtr source, RelayPipePtr sink, Tap tap, Done done) {
  return std::shared_ptr<Pump>(new Pump(std::move(source), std::move(sink), std::move(tap), std::move(done)));
}

Pump::Pump(RelayPipePtr source, RelayPipePtr sink, Tap tap, Done done)
    : source_(std::move(source)), sink_(std::move(sink)), tap_(std::move(tap)), done_(std::move(done)) {}

Pump::~Pump() {
  for (const int end : kernelPipe_) {
    if (end >= 0) ::close(end);
  }
}

void Pump::start() { readNext(); }

void Pump::readNext() {
  if (!tap_ && startSplicing()) return;
  // Weakly: a pipe keeps an unanswered read's completion as long as it lives, and the pump holds
  // the pipe, so a strong hold here would keep both alive after the relay let them go.
  source_->read([weak = weak_from_this()](std::optional<Bytes> bytes, std::optional<NetworkError> error) {
    if (const PumpPtr self = weak.lock()) self->didRead(std::move(bytes), std::move(error));
  });
}

void Pump::didRead(std::optional<Bytes> bytes, std::optional<NetworkError> error) {
  if (stopped_) return;
  if (error) return finish(std::move(error));
  if (!bytes) {
    sink_->closeWrite();
    return finish(std::nullopt);
  }
  bytes_ += static_cast<std::int64_t>(bytes->size());
  if (tap_) tap_(*bytes);
  sink_->write(std::move(*bytes), [weak = weak_from_this()](std::optional<NetworkError> writeError) {
    if (const PumpPtr self = weak.lock()) self->didWrite(std::move(writeError));
  });
}

void Pump::didWrite(std::optional<NetworkError> error) {
  if (stopped_) return;
  if (error) return finish(std::move(error));
  readNext();
}

void Pump::finish(std::optional<NetworkError> error) {
  if (isDone_) return;
  isDone_ = true;
  if (done_) done_(*this, std::move(error));
}

namespace {

// As much as a pipe holds by default: one chunk in flight, as the copying pump keeps.
constexpr std::size_t spliceChunk = 65536;
// Chunks moved in one turn before the loop's other connections get theirs.
constexpr int chunksPerTurn = 16;

NetworkError spliceError(int code) {
  return NetworkError{std::error_code(code, std::system_category()).message(), code};
}

}  // namespace

bool Pump::startSplicing() {
  if (splicing()) return true;
  asio::ip::tcp::socket* from = source_->socket();
  asio::ip::tcp::socket* to = sink_->socket();
  // Both on this pump's loop, and neither able to block it.
  if (!from || !to || from->get_executor() != to->get_executor() || !from->non_blocking() || !to->non_blocking()) {
    return false;
  }
  if (::pipe2(kernelPipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    kernelPipe_[0] = kernelPipe_[1] = -1;
    return false;
  }
  splice();
  return true;
}

void Pump::splice() {
  if (stopped_ || isDone_) return;
  asio::ip::tcp::socket* from = source_->socket();
  asio::ip::tcp::socket* to = sink_->socket();
  // A pipe that let its socket go (the connection was cancelled, the flow closed) ends the pump.
  if (!from || !to) return finish(spliceError(EBADF));
  std::weak_ptr<Pump> weak = weak_from_this();
  auto resume = [weak](const std::error_code& error) {
    const auto self = weak.lock();
    if (!self || self->stopped_) return;
    if (error) return self->finish(spliceError(error.value()));
    self->splice();
  };
  int chunks = 0;
  for (;;) {
    if (inKernelPipe_ > 0) {
      const ssize_t given = ::splice(kernelPipe_[0], nullptr, to->native_handle(), nullptr, inKernelPipe_,
                                     SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
      if (given > 0) {
        inKernelPipe_ -= static_cast<std::size_t>(given);
        continue;
      }
      if (given < 0 && errno == EINTR) continue;
      if (given < 0 && errno != EAGAIN) return finish(spliceError(errno));
      // The sink is full: nothing more is taken from the source until it drains.
      return to->async_wait(asio::socket_base::wait_write, std::move(resume));
    }
    if (chunks++ == chunksPerTurn) {
      return asio::post(to->get_executor(), [resume = std::move(resume)] { resume({}); });
    }
    const ssize_t taken = ::splice(from->native_handle(), nullptr, kernelPipe_[1], nullptr, spliceChunk,
                                   SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
    if (taken > 0) {
      bytes_ += taken;
      inKernelPipe_ = static_cast<std::size_t>(taken);
      continue;
    }
    if (taken == 0) {
      sink_->closeWrite();
      return finish(std::nullopt);
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return finish(spliceError(errno));
    return from->async_wait(asio::socket_base::wait_read, std::move(resume));
  }
}

}  // namespace corvane
