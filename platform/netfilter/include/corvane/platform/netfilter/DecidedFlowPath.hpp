#pragma once
// What the netfilter host needs of a kernel fast path for flows it has decided: a place that
// answers a program's next connections to one destination itself (allowed ones marked so the
// ruleset lets them by, refused ones failing in connect()), told only the host's own verdicts,
// and reporting each flow it answered. The filter's entry adapts ConnectFastPath to it; tests
// use a fake.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "corvane/platform/ExecutableVersion.hpp"
#include "corvane/platform/netfilter/NetfilterKernel.hpp"

namespace corvane {

class DecidedFlowPath {
 public:
  struct Destination {
    // Numeric, as inet_ntop prints it.
    std::string address;
    std::uint16_t port = 0;
    // IPPROTO_TCP or IPPROTO_UDP.
    int protocol = 0;

    bool operator==(const Destination&) const = default;
  };

  // A flow the kernel answered: who, where, the answer, and the program's version as program()
  // named it. Read by the kernel in the connecting task: the process's start (clock ticks since
  // boot, as /proc/PID/stat counts; 0 when the path cannot tell) and the executable it ran then
  // (st_dev and st_ino, as stat gives them), so the report names that process and that code
  // without a look at what the pid runs by the time it is read. The parent the same way: its pid
  // (0 when the path could not read it), its start and its executable then.
  struct Report {
    pid_t pid = 0;
    uid_t uid = 0;
    std::string program;
    Destination destination;
    bool allowed = false;
    std::uint64_t startTime = 0;
    std::uint64_t executableDevice = 0;
    std::uint64_t executableInode = 0;
    pid_t parentPID = 0;
    std::uint64_t parentStartTime = 0;
    std::uint64_t parentExecutableDevice = 0;
    std::uint64_t parentExecutableInode = 0;
    // An allowed TCP flow's socket, which its Opening names; 0 when none will come.
    std::uint64_t socket = 0;
  };

  // The connection a reported socket opened, in the opener's direction, as its first packet went
  // out: the host takes it in by these ends, without reading conntrack's table.
  struct Opening {
    std::uint64_t socket = 0;
    ConnectionTuple connection;
  };

  virtual ~DecidedFlowPath() = default;

  // The program version the path keys its answers by, for an executable of that version (as stat
  // names it; the host reads it with the flow's identity, in one look at the process); none when
  // the path cannot key it.
  virtual std::optional<std::string> program(const ExecutableVersion& executable) const = 0;
  // Read before a flow is judged and passed to remember(): a forgetAll() in between makes the
  // verdict too old to remember.
  virtual std::uint64_t epoch() const = 0;
  // Answers `program`'s flows to `destination` with `allowed` in the kernel for `lifetime`. False
  // (the reason logged by the caller's choice) when the kernel cannot take it: a stale epoch, a
  // kind of flow it does not answer, a full map.
  virtual bool remember(const std::string& program, const Destination& destination, bool allowed,
                        std::chrono::nanoseconds lifetime, std::uint64_t judgedAt) = 0;
  // Nothing remembered answers any flow from the return on.
  virtual void forgetAll() = 0;
  // Every flow the kernel answers goes to `report`, on a thread of the path's own; an empty
  // function stops them. A report is valid during its call only.
  virtual void onReport(std::function<void(const Report&)> report) = 0;
  // The openings of reported sockets, on the reports' thread, each after its report; a path that
  // names no socket has none.
  virtual void onOpening(std::function<void(const Opening&)> opening) { (void)opening; }
  // Grows with each pass of that thread over the kernel's reports, each pass handing on every
  // report made before it began: once it is two past a value read at some moment, every flow the
  // kernel answered before that moment has reached `report`.
  virtual std::uint64_t readPasses() const = 0;
};

using DecidedFlowPathPtr = std::shared_ptr<DecidedFlowPath>;

}  // namespace corvane
