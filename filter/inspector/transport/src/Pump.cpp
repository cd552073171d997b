#include "corvane/filter/inspector/transport/Pump.hpp"

namespace corvane {

std::shared_ptr<Pump> Pump::make(RelayPipePtr source, RelayPipePtr sink, Tap tap, Done done) {
  return std::shared_ptr<Pump>(new Pump(std::move(source), std::move(sink), std::move(tap), std::move(done)));
}

Pump::Pump(RelayPipePtr source, RelayPipePtr sink, Tap tap, Done done)
    : source_(std::move(source)), sink_(std::move(sink)), tap_(std::move(tap)), done_(std::move(done)) {}

void Pump::start() { readNext(); }

void Pump::readNext() {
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

}  // namespace corvane
