#pragma once
// What the netfilter host needs of the kernel's record of who opened a TCP connection: the task
// that called connect() and the one that sent the SYN, each read by the kernel in its own context
// (the filter's entry adapts ConnectRecord to it; tests use a fake). With it a queued TCP
// connection is named by the task that called connect(), not by whoever holds its socket when it
// is judged, which any holder can change by handing the socket on. It also keeps who sent each
// datagram, with the group its thread held, which the LAN scan's pass reads.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "corvane/platform/ConnectingTask.hpp"
#include "corvane/platform/netfilter/NetfilterKernel.hpp"

namespace corvane {

class ConnectingTasks {
 public:
  using Task = ConnectingTask;
  using Opening = ConnectionOpening;

  virtual ~ConnectingTasks() = default;

  // The opening of the outbound TCP connection `connection` (its source is the local end): false
  // when none is recorded (a socket the record does not watch, one with a mark of its own, a record
  // lost for room). Fills `into`.
  // `socketUID` is the socket's uid as the queue reported it (none: not reported): the record keeps
  // each uid's openings apart.
  virtual bool opening(const ConnectionTuple& connection, std::optional<std::uint32_t> socketUID, Opening& into) = 0;

  // The task that sent the outbound UDP datagram `connection` (its source is the local end), taken
  // from the record so each is read once: false when none is recorded (a socket connected before it
  // was bound, one with a mark of its own, a record lost for room). Fills `into`.
  virtual bool datagramSender(const ConnectionTuple& connection, std::optional<std::uint32_t> socketUID, Task& into) {
    (void)connection;
    (void)socketUID;
    (void)into;
    return false;
  }
};

using ConnectingTasksPtr = std::shared_ptr<ConnectingTasks>;

}  // namespace corvane
