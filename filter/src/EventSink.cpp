#include "corvane/filter/EventSink.hpp"

#include <stdexcept>
#include <utility>

namespace corvane {

struct EventSink::Core {
  explicit Core(EventClientsPtr clients) : clients(std::move(clients)) {}

  const EventClientsPtr clients;
  std::atomic<std::size_t> pending{0};
};

EventSink::EventSink(EventClientsPtr clients, SchedulerPtr queue)
    : core_(std::make_shared<Core>(std::move(clients))), queue_(std::move(queue)) {
  if (!core_->clients || !queue_) throw std::invalid_argument("An event sink needs its clients and a queue.");
}

bool EventSink::post(const FlowEvent& event) { return postEvent(FilterEvent{event}); }

bool EventSink::post(FlowEvent&& event) { return postEvent(FilterEvent{std::move(event)}); }

bool EventSink::post(const DNSActivity& activity) { return postEvent(FilterEvent{activity}); }

std::size_t EventSink::pending() const { return core_->pending.load(std::memory_order_acquire); }

bool EventSink::admit() {
  // Compare and swap rather than add then undo: an undone add could make a concurrent post see
  // the limit reached when it is not.
  std::size_t current = core_->pending.load(std::memory_order_relaxed);
  do {
    if (current >= maxPending) return false;
  } while (!core_->pending.compare_exchange_weak(current, current + 1, std::memory_order_acq_rel,
                                                 std::memory_order_relaxed));
  return true;
}

bool EventSink::postEvent(FilterEvent&& event) {
  // Not even queued while nobody listens.
  if (core_->clients->registeredClientCount() == 0) return false;
  if (!admit()) return false;
  try {
    queue_->post([core = core_, event = std::move(event)] {
      try {
        core->clients->broadcast(event);
      } catch (...) {
        // Best effort: a send that fails loses this one event, never the queue.
      }
      core->pending.fetch_sub(1, std::memory_order_acq_rel);
    });
  } catch (...) {
    core_->pending.fetch_sub(1, std::memory_order_acq_rel);
    return false;
  }
  return true;
}

}  // namespace corvane
