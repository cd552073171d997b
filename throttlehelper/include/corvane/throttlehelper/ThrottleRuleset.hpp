#pragma once
// The shaping a plan asks for, computed without touching the system: HTB classes (one per limited
// program, then the cap, which is also the class of every packet no filter picks) and u32 filters
// that steer a program's endpoints into its class. Leaving traffic is matched by destination on
// each interface's root; arriving traffic by source on the ifb device that the interfaces'
// ingress feeds. Filters are tried in their order, so a program's endpoints win over the cap.
//
// Programs are told apart by endpoint only: tc meets arriving packets before conntrack, and this
// kernel has no connmark, ctinfo, skbedit or fw, so no cgroup or mark reaches ingress. Programs
// that share an endpoint share its limit.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "corvane/shared/throttle/ThrottleRecords.hpp"

namespace corvane {

struct ThrottleRuleset {
  // The class minors, the shaper's handle majors and the range of filter priorities it owns.
  static constexpr std::uint16_t capClass = 0x100;
  static constexpr std::uint16_t firstProgramClass = 1;
  static constexpr std::uint16_t lastProgramClass = 255;
  static constexpr std::uint16_t qdiscMajor = 0x7148;
  static constexpr std::uint16_t ipv4FilterPriority = 1;
  static constexpr std::uint16_t ipv6FilterPriority = 2;
  // The priority of the ingress filter that sends an interface's arriving traffic to the ifb.
  static constexpr std::uint16_t redirectPriority = 0x7148;

  struct Class {
    std::uint16_t minor = 0;
    std::int64_t bitsPerSecond = 0;
    bool operator==(const Class&) const = default;
  };

  enum class Direction : std::uint8_t { leaving, arriving };
  enum class Family : std::uint8_t { ipv4, ipv6 };

  // One 32-bit word of the packet, from the start of its IP header, compared under a mask.
  struct Key {
    std::uint32_t value = 0;  // host order
    std::uint32_t mask = 0;
    std::int32_t offset = 0;
    bool operator==(const Key&) const = default;
  };

  struct Filter {
    Direction direction = Direction::leaving;
    Family family = Family::ipv4;
    std::vector<Key> keys;
    std::uint16_t classMinor = 0;
    std::uint16_t priority = 0;
    bool operator==(const Filter&) const = default;
  };

  std::vector<Class> classes;
  std::vector<Filter> filters;
  // The HTB default class: the cap's when there is one, else none (unclassified traffic passes
  // unshaped).
  std::optional<std::uint16_t> defaultClass;
  bool empty = true;

  // The rule set of a plan; an error sentence for an endpoint whose address is not an IP address
  // (IPv4 dotted or IPv6 text, optionally with a "/prefix").
  static std::expected<ThrottleRuleset, std::string> make(const ThrottlePlan& plan);

  bool operator==(const ThrottleRuleset&) const = default;
};

}  // namespace corvane
