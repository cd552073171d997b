#pragma once
// The Traffic and Log pane (measuring traffic, the in-memory connection log's fill and clearing it)
// and the Modules pane's counter of the modules switched on. Pure values.

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "corvane/app/settings/SettingsRows.hpp"

namespace corvane {

struct TrafficInputs {
  bool measureTraffic = false;
  bool lockSettings = false;
  std::size_t count = 0;
  std::size_t capacity = 0;
};

namespace TrafficActions {
inline constexpr const char* measureTraffic = "measureTraffic";
inline constexpr const char* clearLog = "clearLog";
}  // namespace TrafficActions

// The meter's filled share: count over the capacity (never below 1), at most 1.
double logFill(std::size_t count, std::size_t capacity);
// "312 of 500".
std::string logCountText(std::size_t count, std::size_t capacity);
std::vector<SettingsGroupSpec> trafficGroups(const TrafficInputs& inputs);

inline constexpr const char* modulesNote =
    "Modules ship inside Corvane; installing one turns it on. Some download their own data, like the blocklists.";
// "3 of 12 on": the catalogue's modules whose raw identifier is enabled, of those available.
std::string modulesCounterText(const std::set<std::string>& enabled);

}  // namespace corvane
