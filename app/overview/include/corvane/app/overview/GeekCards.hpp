#pragma once
// What the geek dashboard's own cards show, from plain values: the instrument strip's six cells,
// the pulse legend of the last hour, the throughput card's scale, the newest denials with the rule
// that decides them now, the data per app and the camera and microphone strip. Pure; any thread.

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "corvane/app/kit/Tone.hpp"
#include "corvane/app/traffic/TrafficHistory.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/shared/evaluation/TieredRuleEngine.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"
#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/rules/Rule.hpp"

namespace corvane {

class DesktopEntryIndex;

// "1,204": grouped in threes, as the strip and the legends show counts.
std::string groupedCount(long long value);

// Of `total`: "no flows" when there are none, else the share rounded down, "66% of all".
std::string shareOfAll(long long part, long long total);

// Enabled rules without an expiry or with one later than `now` (one at `now` has expired).
int activeRuleCount(std::span<const Rule> rules, Date now);

struct InstrumentCellText {
  std::string title, value, detail;
  Tone tint = Tone::Primary;
  // Whether the cell draws the log's allowed, denied and asked split.
  bool share = false;
  bool operator==(const InstrumentCellText&) const = default;
};

struct InstrumentInputs {
  std::span<const FlowEvent> events;
  std::size_t capacity = 0;
  std::size_t waiting = 0;
  std::span<const Rule> rules;
  FilterSettings settings;
  Date now;
};

// Connections, Allowed, Denied, Asked, Active rules, Default: in that order.
std::vector<InstrumentCellText> instrumentCells(const InstrumentInputs& inputs);

struct PulseLegend {
  long long allowed = 0, asked = 0, denied = 0;
  bool operator==(const PulseLegend&) const = default;
};

// The events younger than an hour at `now`; every verdict but allow and deny counts as asked.
PulseLegend pulseLegend(std::span<const FlowEvent> events, Date now);

// The throughput card's scale top in bytes per second: the peak (at least 1000) with autoscale,
// else a fixed 1 MB/s.
double throughputCardTop(bool autoscale, double rawPeak);

// The newest denied events, in log order, at most `limit`; the scan stops at the last one needed.
std::vector<FlowEvent> recentDenied(std::span<const FlowEvent> events, std::size_t limit);

struct DenialRow {
  std::string id;
  std::string time;
  std::string iconPath;
  std::string name;
  std::string host;
  std::string port;  // ":443"
  // The rule that decides such a flow under the current rules, or "default verdict".
  std::string rule;
  std::string accessible;
  bool operator==(const DenialRow&) const = default;
};

DenialRow denialRow(const FlowEvent& event, const TieredRuleEngine& engine, const std::string& time,
                    const DesktopEntryIndex* entries);

struct DataPerAppRow {
  std::string id;
  std::string name;
  std::string total;
  double downFraction = 0, upFraction = 0;
  std::string accessible;
  bool operator==(const DataPerAppRow&) const = default;
};

struct DataPerApp {
  std::vector<DataPerAppRow> rows;  // at most six, largest first
  std::string emptyText;            // only without rows
};

// `totals` sorted largest first (the history's or the session's totals).
DataPerApp dataPerApp(std::span<const AppDataTotal> totals, bool fresh, const DesktopEntryIndex* entries);

namespace geek {
inline constexpr std::size_t denialLimit = 6;
inline constexpr std::size_t dataRowLimit = 6;
inline constexpr std::string_view defaultVerdictRule = "default verdict";
inline constexpr std::string_view nothingDenied = "Nothing denied yet.";
inline constexpr std::string_view showAllDenied = "Show all denied in Connections";
inline constexpr std::string_view noLiveThroughput =
    "No live traffic data. Turn on Measure traffic volume in Settings under Traffic to see inbound and outbound "
    "throughput.";
inline constexpr std::string_view dataPerAppOff =
    "Turn on Measure traffic volume in Settings under Traffic to collect per app usage.";
inline constexpr std::string_view autoscaleKey = "corvane.throughputAutoscale";
inline constexpr std::string_view dataLast30Key = "corvane.dataStatsLast30";
}  // namespace geek

}  // namespace corvane
