#pragma once
// The filter's registered clients as the event sink reaches them. The service's client list
// (XPCClients) implements it; tests use a fake.

#include <cstddef>
#include <memory>

#include "corvane/shared/protocol/FilterEvent.hpp"

namespace corvane {

class EventClients {
 public:
  virtual ~EventClients() = default;
  // How many clients are registered now. Called on posting threads, for every event: takes the
  // service's lock only to count.
  virtual std::size_t registeredClientCount() = 0;
  // Encodes `event` once and sends it to every client registered now, in list order; an event
  // that cannot be encoded is dropped. Must not wait for a client: a client that does not read
  // loses the event. Called only on the sink's queue, one event at a time, in the order the
  // events were accepted.
  virtual void broadcast(const FilterEvent& event) = 0;
};

using EventClientsPtr = std::shared_ptr<EventClients>;

}  // namespace corvane
