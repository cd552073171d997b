#pragma once
// The filter's nftables tables, built with libnftnl and sent in one netlink batch with libmnl.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "corvane/platform/netfilter/LinuxNetfilterKernel.hpp"

namespace corvane::nft {

// The packet marks of verdicts finished by the rules (see Settings::verdictPacketMarks).
namespace verdict_marks {
inline constexpr std::uint32_t baseMask = 0xfffff000;
inline constexpr std::uint32_t rejectCode = 0x100;
inline constexpr std::uint32_t acceptCode = 0x200;
// The bits of netfilter_marks::connectionMarkMask, lowest first.
inline constexpr std::uint32_t connectionBits[] = {0x00010000, 0x00020000, 0x00400000, 0x00800000};

constexpr std::uint32_t reject(std::uint32_t base) { return (base & baseMask) | rejectCode; }

constexpr std::uint32_t acceptWith(std::uint32_t base, std::uint32_t connectionMark) {
  std::uint32_t index = 0;
  for (int bit = 0; bit < 4; ++bit) {
    if ((connectionMark & connectionBits[bit]) != 0) index |= 1u << bit;
  }
  return (base & baseMask) | acceptCode | index;
}

constexpr std::uint32_t connectionMarkOf(std::uint32_t index) {
  std::uint32_t mark = 0;
  for (int bit = 0; bit < 4; ++bit) {
    if ((index & (1u << bit)) != 0) mark |= connectionBits[bit];
  }
  return mark;
}

static_assert((connectionBits[0] | connectionBits[1] | connectionBits[2] | connectionBits[3]) ==
              netfilter_marks::connectionMarkMask);
}  // namespace verdict_marks

struct RulesetOptions {
  std::string table;
  // New connections go to queues queue .. queue + queueCount - 1, spread by CPU.
  std::uint16_t queue = 0;
  std::uint16_t queueCount = 1;
  std::uint16_t dnsQueue = 0;
  std::uint32_t verdictPacketMarks = 0;
  // The mark the kernel fast path gives the sockets of flows it allowed in this run; 0: no fast
  // path. Their packets pass before the queue only while the lease set holds the mark: installed
  // with it for `fastPathLease`, and kept there by renewFastPathLease.
  std::uint32_t fastPathMark = 0;
  std::chrono::milliseconds fastPathLease{3000};
  // New connections a local uid may send to the queue per second, and at once: beyond them its
  // first packets are dropped before the queue (0: no limit).
  std::uint32_t newFlowsPerSecondPerUid = 0;
  std::uint32_t newFlowBurstPerUid = 0;
  // False for a probe: regular chains on no hook, so no packet ever meets them.
  bool hooked = true;
  // The nflog group that hears of the inbound connections the port blocks refuse (rate-limited);
  // 0: they are refused unheard.
  std::uint16_t inboundLogGroup = 0;
  // Whether the connections the chains see have conntrack tell only of their start, their end
  // and, once a FIN or a reset passed, their closing steps: the reader of updates needs nothing
  // else, and each update the kernel tells costs a message built in the packet's path (two of
  // them within every TCP connect).
  bool quietConnectionSteps = false;
};

// One element of the inbound block set: a transport (IPPROTO_TCP or IPPROTO_UDP) and a local
// port, held until it is removed.
struct InboundSetElement {
  std::uint8_t protocol = 0;
  std::uint16_t port = 0;

  bool operator==(const InboundSetElement&) const = default;
};

// The name of the set in the filter's table that the head of its input chain refuses.
inline constexpr const char* inboundBlockSet = "inbound_blocks";

// The name of the set of marks whose sockets pass as the kernel fast path's allowed flows.
inline constexpr const char* fastPathLeaseSet = "fast_path_lease";

// Installs the tables in one batch that also removes a stale copy of the same name in every
// family, so there is no moment without them. Tries one inet table first, then ip and ip6 tables.
// The error is a sentence with the kernel's reason.
std::expected<LinuxNetfilterKernel::TableLayout, std::string> install(const RulesetOptions& options);

// Removes the tables of that name in every family; true when none is left.
bool remove(const std::string& table);

// Holds `mark` in the lease set of the installed table for `lease` from now; the error is the
// kernel's errno (ENOENT: the table or the set is gone).
std::expected<void, int> renewFastPathLease(const std::string& table, LinuxNetfilterKernel::TableLayout layout,
                                            std::uint32_t mark, std::chrono::milliseconds lease);

// Empties the lease set: no mark passes as the fast path's any more.
std::expected<void, int> endFastPathLease(const std::string& table, LinuxNetfilterKernel::TableLayout layout);

// Replaces the inbound block set of the installed table with `elements`, in one batch: the set
// is never seen half changed. The error is the kernel's errno.
std::expected<void, int> replaceInboundBlocks(const std::string& table, LinuxNetfilterKernel::TableLayout layout,
                                              const std::vector<InboundSetElement>& elements);

}  // namespace corvane::nft
