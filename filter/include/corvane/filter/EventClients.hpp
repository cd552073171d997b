#pragma once
// The filter's registered clients as the event sink reaches them. The service's client list
// (XPCClients) implements it; tests use a fake.

#include <cstddef>
#include <memory>

#include "corvane/platform/Json.hpp"
#include "corvane/shared/protocol/FilterProtocol.hpp"

namespace corvane {

class EventClients {
 public:
  virtual ~EventClients() = default;
  // How many clients are registered now. Called on posting threads, for every event: takes the
  // service's lock only to count.
  virtual std::size_t registeredClientCount() = 0;
  // Sends `event` with its one data argument `payload` to every client registered now, in list
  // order. Must not wait for a client: a client that does not read loses the event. Called only
  // on the sink's queue, one event at a time, in the order the events were accepted.
  virtual void broadcast(AppEvent event, const json::Value& payload) = 0;
};

using EventClientsPtr = std::shared_ptr<EventClients>;

}  // namespace corvane
