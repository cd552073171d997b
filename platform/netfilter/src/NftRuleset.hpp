#pragma once
// The filter's nftables tables, built with libnftnl and sent in one netlink batch with libmnl.

#include <cstdint>
#include <expected>
#include <string>

#include "corvane/platform/LinuxNetfilterKernel.hpp"

namespace corvane::nft {

struct RulesetOptions {
  std::string table;
  std::uint16_t queue = 0;
  std::uint16_t dnsQueue = 0;
  std::uint32_t rejectPacketMark = 0;
  // False for a probe: regular chains on no hook, so no packet ever meets them.
  bool hooked = true;
};

// Installs the tables in one batch that also removes a stale copy of the same name in every
// family, so there is no moment without them. Tries one inet table first, then ip and ip6 tables.
// The error is a sentence with the kernel's reason.
std::expected<LinuxNetfilterKernel::TableLayout, std::string> install(const RulesetOptions& options);

// Removes the tables of that name in every family; true when none is left.
bool remove(const std::string& table);

}  // namespace corvane::nft
