#pragma once
// What the geek connections table shows, from the flows it works on: the protocol filter, one row per
// flow with its matched rule (one rule engine for the whole pass), the search, the verdict counts
// (which ignore the verdict filter), then the verdict filter and the sort.

#include <cstdint>
#include <string_view>
#include <vector>

#include "corvane/app/connections/ConnectionColumns.hpp"
#include "corvane/app/connections/ConnectionRowModel.hpp"

namespace corvane {

class DesktopEntryIndex;

struct ConnectionSort {
  ConnectionColumn column = ConnectionColumn::time;
  bool ascending = false;
  bool operator==(const ConnectionSort&) const = default;
};

struct GeekConnectionsRows {
  std::vector<ConnectionRowModel> shown;
  std::int64_t allowed = 0;
  std::int64_t denied = 0;
  std::int64_t asked = 0;
  std::int64_t total = 0;
};

// Rows of the kept flows, in flow order: protocol filter, rows, search.
std::vector<ConnectionRowModel> connectionRows(const std::vector<FlowEvent>& events, const TieredRuleEngine& engine,
                                               std::optional<TransportProtocol> transport, std::string_view search,
                                               const DesktopEntryIndex* entries);

GeekConnectionsRows geekConnectionsRows(const std::vector<FlowEvent>& events, const TieredRuleEngine& engine,
                                        const ConnectionFilter& filter, std::string_view search,
                                        const ConnectionSort& sort, const DesktopEntryIndex* entries);

// Stable sort by one column's field: texts in plain byte order, the date, pid and port by value.
void sortRows(std::vector<ConnectionRowModel>& rows, const ConnectionSort& sort);

// The draft rule of a row for the rule editor: program, host, port and transport of the flow; allow.
Rule draftRule(const ConnectionRowModel& row, Date now);

}  // namespace corvane
