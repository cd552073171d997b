#pragma once
// The overview's ranked lists: connections counted per host (or per the caller's program key), and
// programs ranked by their current rate in an order that stays put until a program moves clearly
// more than its neighbour. Pure functions, a single pass over a few hundred items; any thread.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/traffic/TrafficSnapshot.hpp"

namespace corvane {

class DesktopEntryIndex;

struct TopCount {
  std::string key;
  int count = 0;
  int denied = 0;
  int asked = 0;

  bool operator==(const TopCount&) const = default;

  // Keyed by host name, else address; busiest first, equal counts by key in plain byte order.
  static std::vector<TopCount> topHosts(std::span<const FlowEvent> events, std::size_t limit);
  // The largest count, at least 1, so a bar can always be divided by it.
  static int largestCount(std::span<const TopCount> counts);
};

struct TrafficRankRow {
  // The signing identifier when the traffic report has one, else the executable path.
  std::string id;
  std::string name;
  std::string path;
  double down = 0;
  double up = 0;
  std::optional<AppIdentity> identity;

  double total() const { return down + up; }
  bool operator==(const TrafficRankRow&) const = default;

  // Rows of the programs that move data, highest total first (equal totals by name as the file
  // manager orders names). `identities` in priority order: the first one per signing identifier
  // and per path wins.
  static std::vector<TrafficRankRow> rows(std::span<const AppTraffic> programs, std::span<const AppIdentity> identities,
                                          std::size_t limit, const DesktopEntryIndex* entries);
  // Keeps the ids shown last time in their places; a row climbs above its neighbour only when
  // its total is more than (1 + margin) times the neighbour's.
  static std::vector<TrafficRankRow> steadyOrder(std::vector<TrafficRankRow> fresh,
                                                 std::span<const std::string> previous, std::size_t limit,
                                                 double margin);
  // The largest total, at least 1.
  static double peak(std::span<const TrafficRankRow> rows);
};

// The margin the top-traffic card keeps its order with.
inline constexpr double trafficRankMargin = 0.3;

}  // namespace corvane
