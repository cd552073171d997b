#pragma once
// The inbound port blocks as the kernel holds them: a set in the filter's own table that the head
// of its input chain refuses, a new connection to a blocked transport and port (not over
// loopback) answered at once with a reset or port unreachable, before the queue. The filter says
// which blocks hold; the netfilter kernel installs the set and hands it over once its table is
// in place, and again after every start, so a restarted table blocks what was blocked. An end
// date becomes the element's timeout, so the kernel opens the port by itself when it passes.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "corvane/platform/Date.hpp"
#include "corvane/platform/netfilter/LinuxNetfilterKernel.hpp"

namespace corvane {

struct InboundPortBlock {
  std::uint8_t protocol = 0;  // IPPROTO_TCP or IPPROTO_UDP
  std::uint16_t port = 0;
  // None: until lifted.
  std::optional<Date> until;

  bool operator==(const InboundPortBlock&) const = default;
};

class InboundPortBlocks {
 public:
  // Replaces the blocks; with a table in place, one netlink batch swaps the set's content. Ends
  // already past and port 0 are left out. False when the kernel refused the change (logged);
  // the blocks are kept and sent again with the next change or start.
  bool set(std::vector<InboundPortBlock> blocks);
  std::vector<InboundPortBlock> blocks() const;

  // The kernel's side: the table `table` of `layout` holds an empty set now; the blocks go in.
  bool attach(std::string table, LinuxNetfilterKernel::TableLayout layout);
  // The table is gone: nothing more is sent until the next attach.
  void detach();

 private:
  bool sendLocked();

  mutable std::mutex mutex_;
  std::vector<InboundPortBlock> blocks_;
  std::string table_;
  LinuxNetfilterKernel::TableLayout layout_ = LinuxNetfilterKernel::TableLayout::none;
};

using InboundPortBlocksPtr = std::shared_ptr<InboundPortBlocks>;

}  // namespace corvane
