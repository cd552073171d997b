#include "corvane/filter/inspector/relay/RawTap.hpp"

namespace corvane {

std::shared_ptr<RawTap> RawTap::make(InspectedConnection connection, SchedulerPtr queue, ClockPtr clock,
                                     Record record) {
  return std::shared_ptr<RawTap>(
      new RawTap(std::move(connection), std::move(queue), std::move(clock), std::move(record)));
}

RawTap::RawTap(InspectedConnection connection, SchedulerPtr queue, ClockPtr clock, Record record)
    : recorder_(std::move(connection)),
      queue_(std::move(queue)),
      clock_(std::move(clock)),
      record_(std::move(record)) {}

void RawTap::take(std::span<const std::uint8_t> chunk, FrameDirection direction) {
  if (closed_) return;
  const Date now = clock_->now();
  if (direction == FrameDirection::sent) {
    recorder_.recordSent(chunk, now);
  } else {
    recorder_.recordReceived(chunk, now);
  }
  scheduleFlush();
}

void RawTap::scheduleFlush() {
  if (flushScheduled_) return;
  flushScheduled_ = true;
  queue_->scheduleAfter(flushDelay, [weak = weak_from_this()] {
    const auto self = weak.lock();
    if (!self) return;
    self->flushScheduled_ = false;
    if (!self->closed_) self->record_(self->recorder_.session(SessionPhase::open, std::nullopt, self->clock_->now()));
  });
}

void RawTap::markOpen(const InspectedConnection& connection) {
  recorder_.connection.connected = connection.connected;
  record_(recorder_.session(SessionPhase::open, std::nullopt, clock_->now()));
}

void RawTap::close(const InspectedConnection& connection, std::optional<std::string> failure) {
  if (closed_) return;
  closed_ = true;
  recorder_.connection.connected = connection.connected;
  const SessionPhase phase = failure ? SessionPhase::failed : SessionPhase::complete;
  record_(recorder_.session(phase, std::move(failure), clock_->now()));
}

}  // namespace corvane
