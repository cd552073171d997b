#pragma once
// Carries flow events and DNS activity to the filter's clients without ever holding up a flow.
//
// Best effort: an event is dropped without a trace when no client is registered or `maxPending`
// events already wait to be sent. An accepted event is handed, as its record, to the clients on
// the sink's serial queue, in the order of acceptance; the clients encode it once for all those
// registered when its turn comes, and drop one that cannot be encoded. Posting costs the caller one count of the
// clients, one atomic update and one queued task; it never waits for a client.
//
// Wiring: the filter's service implements EventClients; the filter's entry builds the sink over it, on a
// queue named queueLabel.

#include <atomic>
#include <cstddef>
#include <memory>
#include <string_view>

#include "corvane/filter/EventClients.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/shared/dns/DNSActivity.hpp"
#include "corvane/shared/protocol/FilterEvent.hpp"
#include "corvane/shared/records/FlowEvent.hpp"

namespace corvane {

class EventSink {
 public:
  static constexpr std::size_t maxPending = 1000;
  static constexpr std::string_view queueLabel = "quillot.corvane.filter.events";

  // `queue` must run its tasks one at a time (ThreadScheduler, ManualScheduler).
  EventSink(EventClientsPtr clients, SchedulerPtr queue);
  // Tasks still queued keep what they need alive; they send nothing once the queue drops them.
  ~EventSink() = default;
  EventSink(const EventSink&) = delete;
  EventSink& operator=(const EventSink&) = delete;

  // Queue the event for every registered client as `flowEvent:` / `dnsActivity:`. Any thread;
  // returns at once, true when the event was accepted.
  bool post(const FlowEvent& event);
  bool post(FlowEvent&& event);
  bool post(const DNSActivity& activity);

  // Events accepted and not yet handed to the clients.
  std::size_t pending() const;

 private:
  struct Core;

  bool postEvent(FilterEvent&& event);
  bool admit();

  std::shared_ptr<Core> core_;
  SchedulerPtr queue_;
};

}  // namespace corvane
