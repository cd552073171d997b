#pragma once
// The inbound port blocks as the kernel holds them: a set in the filter's own table that the head
// of its input chain refuses, a new connection to a blocked transport and port (not over
// loopback) answered at once with a reset or port unreachable, before the queue. The filter says
// which blocks hold; the netfilter kernel installs the set and hands it over once its table is
// in place, and again after every start, so a restarted table blocks what was blocked.
//
// A timed block ends by our hand, not by an nftables timeout: those run on a clock that stands
// still while the machine sleeps, so an hour's block would outlast a night's suspend. Each end
// is kept on the boot clock too (Clock::continuous, which counts the time asleep), and a timer on
// that clock removes the element when it is due, at resume when it fell due asleep; logind's
// word of a resume can have the ends looked at again too (endInboundBlocksAtResume). An end that
// passes while no table is in place (the filter stopped) is left out at the next attach.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/platform/netfilter/LinuxNetfilterKernel.hpp"

namespace corvane {

class BootClockTimer;
class SleepWatch;

struct InboundPortBlock {
  std::uint8_t protocol = 0;  // IPPROTO_TCP or IPPROTO_UDP
  std::uint16_t port = 0;
  // None: until lifted.
  std::optional<Date> until;

  bool operator==(const InboundPortBlock&) const = default;
};

class InboundPortBlocks {
 public:
  // Asked after each change with the boot-clock moment (Clock::continuous) of the next end in
  // force, none when no timed block holds; endDue() is to run once the boot clock reaches it.
  using WakeAt = std::function<void(std::optional<std::chrono::nanoseconds>)>;

  // This machine: the system's clocks and a boot-clock timer of its own.
  InboundPortBlocks();
  // Tests: `clock` gives the time, `wakeAt` hears the next end; nothing ends unless endDue() runs.
  InboundPortBlocks(ClockPtr clock, WakeAt wakeAt);
  ~InboundPortBlocks();
  InboundPortBlocks(const InboundPortBlocks&) = delete;
  InboundPortBlocks& operator=(const InboundPortBlocks&) = delete;

  // Replaces the blocks; with a table in place, one netlink batch swaps the set's content. Ends
  // already past and port 0 are left out. False when the kernel refused the change (logged);
  // the blocks are kept and sent again with the next change or start.
  bool set(std::vector<InboundPortBlock> blocks);
  std::vector<InboundPortBlock> blocks() const;
  // The transports and ports the set holds (with a table in place) or will hold at the next
  // attach, as of the last change or end: the first block of each, while it has not ended.
  std::vector<InboundPortBlock> inForce() const;

  // Ends the blocks that are due: their end reached on the boot clock, or on the wall clock the
  // filter's own check reads. Run by the timer and at resume; false when the kernel refused the
  // change (logged), which the next change or start sends again.
  bool endDue();

  // The kernel's side: the table `table` of `layout` holds an empty set now; the blocks go in.
  bool attach(std::string table, LinuxNetfilterKernel::TableLayout layout);
  // The table is gone: nothing more is sent until the next attach.
  void detach();

 private:
  struct Held {
    InboundPortBlock block;
    // The end on the boot clock, reckoned when the block was set.
    std::optional<std::chrono::nanoseconds> bootEnd;
  };

  void reckonLocked();
  bool sendLocked();

  ClockPtr clock_;
  WakeAt wakeAt_;
  mutable std::mutex mutex_;
  std::vector<InboundPortBlock> blocks_;
  std::vector<Held> held_;
  std::vector<InboundPortBlock> inForce_;
  std::string table_;
  LinuxNetfilterKernel::TableLayout layout_ = LinuxNetfilterKernel::TableLayout::none;
  // Last, so it stops (and its callback with it) before the rest goes.
  std::unique_ptr<BootClockTimer> timer_;
};

using InboundPortBlocksPtr = std::shared_ptr<InboundPortBlocks>;

// Has `blocks` end what is due each time logind says the machine has woken, for as long as the
// watch is kept: the timer fires at resume for an end passed asleep, and this also ends what the
// wall clock, set meanwhile, has ended. `address`: empty for the system bus. In a file of its own,
// so a program that holds no port blocks links no bus.
std::unique_ptr<SleepWatch> endInboundBlocksAtResume(std::weak_ptr<InboundPortBlocks> blocks, std::string address = {});

}  // namespace corvane
