#pragma once
// The interface monitor's sampling step, without Qt: two successive readings of the same
// interface become its receive and send rates (only when the earlier one is more than 0 and at
// most 10 s old, 0 for a counter that went backwards), each interface keeps the time it was
// first seen up and its last 40 combined rates, and the rows come in display order (active
// interfaces first, then the busiest, then by name).

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "corvane/platform/Date.hpp"
#include "corvane/platform/interfaces/InterfaceReading.hpp"

namespace corvane {

struct InterfaceStat {
  std::string name;
  InterfaceKind kind = InterfaceKind::other;
  bool isUp = false;
  int mtu = 0;
  std::vector<std::string> addresses;
  std::uint64_t totalIn = 0, totalOut = 0;
  double downBytesPerSecond = 0, upBytesPerSecond = 0;
  std::optional<WiFiInfo> wifi;
  std::uint64_t errorsIn = 0, errorsOut = 0, drops = 0;
  std::optional<Date> upSince;

  // Up and not loopback.
  bool isActive() const { return isUp && kind != InterfaceKind::loopback; }
  // The first IPv4 address, and the first IPv6 one.
  std::optional<std::string> primaryAddress() const;
  std::optional<std::string> ipv6Address() const;

  bool operator==(const InterfaceStat&) const = default;
};

class InterfaceSampler {
 public:
  static constexpr std::size_t historyLength = 40;
  static constexpr double longestGap = 10;

  // One step at `now` with `readings`: the rows and each interface's recent combined rates.
  void sample(const std::vector<InterfaceReading>& readings, Date now);

  const std::vector<InterfaceStat>& interfaces() const { return interfaces_; }
  const std::map<std::string, std::vector<double>>& history() const { return history_; }

 private:
  struct Previous {
    InterfaceReading reading;
    Date date;
  };
  std::vector<InterfaceStat> interfaces_;
  std::map<std::string, std::vector<double>> history_;
  std::map<std::string, Previous> previous_;
  std::map<std::string, Date> upSince_;
};

// Three canned interfaces for demo mode: a Wi-Fi radio wlp2s0 on "Studio", a WireGuard link wg0
// and the loopback lo, whose counters grow from `firstReading` on so the rates look steady.
std::vector<InterfaceReading> demoInterfaceReadings(Date now, Date firstReading);

}  // namespace corvane
