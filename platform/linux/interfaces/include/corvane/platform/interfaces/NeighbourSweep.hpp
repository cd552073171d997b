#pragma once
// The kernel lists only the neighbours this computer has talked to, so a LAN scan first sweeps:
// one empty UDP datagram to the discard port (9) of each address of the on-link IPv4 prefixes of
// the interfaces that are up, which makes the kernel resolve each address (ARP) before it sends.
// Only addresses inside a prefix are swept, never its network or broadcast address nor this
// computer's own, and at most the `limit` nearest this computer's address in each prefix.

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace corvane {

// One IPv4 address of this computer on a link that is up and reaches its neighbours directly
// (not loopback, not point-to-point), with its prefix length.
struct OnLinkPrefix {
  std::uint32_t address = 0;  // host order
  std::uint8_t length = 0;
  std::string interface;

  bool operator==(const OnLinkPrefix&) const = default;
};

struct NeighbourSweep {
  static constexpr std::size_t defaultLimit = 1024;
  static constexpr std::uint16_t discardPort = 9;
  // Datagrams a second.
  static constexpr int rate = 200;

  // The on-link prefixes of the calling thread's network namespace now.
  static std::vector<OnLinkPrefix> onLinkPrefixes();

  // The addresses to sweep (host order): per prefix in turn, its host addresses nearest the own
  // one first (the lower of two as near), at most `limit` of each, none twice.
  static std::vector<std::uint32_t> targets(std::span<const OnLinkPrefix> prefixes, std::size_t limit = defaultLimit);

  // Sends one empty datagram to the discard port of each target, `pause` between two sends (one
  // `rate`th of a second); what a send fails with is left to the kernel's table to show. Gives the
  // number of datagrams the kernel took.
  static std::size_t send(std::span<const std::uint32_t> targets,
                          const std::function<void(std::chrono::nanoseconds)>& pause);
};

// "a.b.c.d" of a host-order address.
std::string dottedIPv4(std::uint32_t address);

}  // namespace corvane
