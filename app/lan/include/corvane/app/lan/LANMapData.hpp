#pragma once
// The data behind the local-network diagram: one node per scanned device and per private-address
// peer of the connection log that no scanned device has, each with its flows aggregated by
// program, service and verdict; ordered gateway first, then busiest, then by address, cut to a
// limit. Pure values and functions; any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/app/geo/VerdictCounts.hpp"
#include "corvane/app/lan/LANDevice.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/shared/records/FlowEvent.hpp"

namespace corvane {

struct LANMapNode {
  struct Flow {
    std::string app;      // the program's file name without its extension
    std::string service;  // "HTTPS :443", "UDP :9999"
    Verdict verdict = Verdict::allow;
    int count = 1;
    bool operator==(const Flow&) const = default;
  };

  std::string id;  // the hardware address of a scanned device; "ip:" and the address for a peer
  std::string name;
  std::string ip;
  std::optional<std::string> mac;  // none for a peer
  LANDeviceKind kind = LANDeviceKind::unknown;
  bool isGateway = false;
  std::vector<std::string> services;
  std::optional<Date> lastSeen;  // a peer's: its newest connection event
  std::vector<Flow> flows;
  bool known = false;  // made from a scanned device
  bool operator==(const LANMapNode&) const = default;

  // Deny when any flow was denied, else ask when any was asked, else allow (also without flows).
  Verdict dominantVerdict() const;
  int totalCount() const;
  // Whether `first` goes before `second`: the gateway, then nodes with flows, then the larger
  // total, then the smaller address key.
  static bool displayOrder(const LANMapNode& first, const LANMapNode& second);
};

struct LANMapData {
  std::vector<LANMapNode> nodes;  // at most the limit, in display order
  VerdictCounts counts;           // over the flows of `nodes` only
  int omitted = 0;                // nodes left out by the limit
  bool operator==(const LANMapData&) const = default;

  static const std::array<std::pair<std::uint16_t, std::string_view>, 25> wellKnownPorts;

  // Joins the devices (in the monitor's order) with the events (newest first) to local addresses.
  static LANMapData build(std::span<const LANDevice> devices, std::span<const FlowEvent> flows, std::size_t limit,
                          const OUIDatabase& makers);
  // The port's well-known name, else the transport upper-cased; then " :" and the port.
  static std::string serviceLabel(std::uint16_t port, TransportProtocol transport);
  // Up to four dotted parts, each an 8-bit decimal number or 0, packed high to low.
  static std::uint32_t addressSortKey(std::string_view address);
};

}  // namespace corvane
