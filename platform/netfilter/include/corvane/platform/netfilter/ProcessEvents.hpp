#pragma once
// The kernel's process events (the netlink connector's process channel): which processes began,
// ran a new program, took another uid or ended since the last look. Needs CAP_NET_ADMIN; the
// kernel sends them only to sockets of the initial network namespace, so a process in another one
// opens its socket there. Read without blocking by whoever looks: events wait in the socket.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "corvane/platform/helpers/FileDescriptor.hpp"

namespace corvane {

class ProcessEvents {
 public:
  enum class Kind : std::uint8_t {
    began,  // a fork: a new process (a new thread is no event here)
    exec,   // the process runs another program
    uid,    // the process took another uid
    ended,  // the process (its thread group) is gone
  };
  struct Event {
    Kind kind = Kind::began;
    pid_t pid = 0;
  };

  // Subscribed, with the kernel's acknowledgement seen; the sentence says why not.
  static std::expected<std::unique_ptr<ProcessEvents>, std::string> open();

  // The events that came since the last call, in order, added to `events`. False when the kernel
  // dropped some (the socket's buffer overflowed): then any process may have changed unseen.
  bool drain(std::vector<Event>& events);

 private:
  explicit ProcessEvents(FileDescriptor socket) : socket_(std::move(socket)) {}
  FileDescriptor socket_;
};

using ProcessEventsPtr = std::unique_ptr<ProcessEvents>;

}  // namespace corvane
