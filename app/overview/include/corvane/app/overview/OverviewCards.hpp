#pragma once
// What the overview's cards show, computed from plain values: the 30-day usage columns with their
// total, the top-traffic rows with their bars and rates, the busiest hosts and programs by
// connections with their verdict split, and the geek instrument strip's counters. Pure; any thread.

#include <span>
#include <string>
#include <vector>

#include "corvane/app/connections/AppSummary.hpp"
#include "corvane/app/overview/TrafficRankings.hpp"
#include "corvane/app/traffic/ThroughputMonitor.hpp"

namespace corvane {

class DesktopEntryIndex;

struct UsageColumn {
  std::string day;
  double down = 0, up = 0;
  // Of the tallest column: 0…1 each, stacked.
  double downFraction = 0, upFraction = 0;
  bool operator==(const UsageColumn&) const = default;
};

// A scale mark of the usage chart: its height as a fraction of the tallest column and its amount.
struct UsageTick {
  double fraction = 0;
  std::string label;
  bool operator==(const UsageTick&) const = default;
};

// A day named under the chart: its column and "Dec 4".
struct UsageDayLabel {
  std::size_t column = 0;
  std::string label;
  bool operator==(const UsageDayLabel&) const = default;
};

struct DataUsage {
  std::vector<UsageColumn> columns;  // oldest first
  // Round amounts from 0 up to the tallest column, about three; none while nothing was measured.
  std::vector<UsageTick> ticks;
  // Every seventh day from the first.
  std::vector<UsageDayLabel> dayLabels;
  double down = 0, up = 0;
  double total() const { return down + up; }
  // "1.5 GB" or empty while nothing was measured.
  std::string totalText;
  // The chart's spoken summary: "1.5 GB down, 200 MB up over 30 days".
  std::string summary;
  // What replaces the chart when the 30 days moved nothing.
  std::string emptyText;
};

DataUsage dataUsage(std::span<const ThroughputMonitor::DailyDataPoint> points, bool fresh);

// "Dec 4" of a day key "2026-12-04"; empty for a key that is not one.
std::string shortDayLabel(std::string_view dayKey);

struct BarRow {
  std::string id;
  std::string title;
  // The program's executable, whose icon the row draws.
  std::string iconPath;
  // The row's figure: a rate ("1.2 MB/s") or an amount.
  std::string figure;
  // Widths against the list's peak, 0…1; a non-zero part is never drawn thinner than a sliver.
  double downFraction = 0, upFraction = 0;
  bool operator==(const BarRow&) const = default;
};

std::vector<BarRow> trafficBarRows(std::span<const TrafficRankRow> rows, const DesktopEntryIndex* entries);

struct CountRow {
  std::string key;
  std::string title;
  // A program row's executable, whose icon it draws; empty for a host.
  std::string iconPath;
  int count = 0, allowed = 0, asked = 0, denied = 0;
  // count / largest count of the list.
  double fraction = 0;
  bool operator==(const CountRow&) const = default;
};

// The busiest programs by logged connections (keyed as the log's summaries are), named by path.
std::vector<TopCount> topPrograms(std::span<const AppSummary> summaries, std::size_t limit);
std::vector<CountRow> countRows(std::span<const TopCount> counts, std::span<const AppSummary> summaries,
                                const DesktopEntryIndex* entries);

struct InstrumentCounts {
  int connections = 0, allowed = 0, asked = 0, denied = 0, programs = 0, hosts = 0;
  bool operator==(const InstrumentCounts&) const = default;
};

InstrumentCounts instrumentCounts(std::span<const FlowEvent> events);

namespace cards {
inline constexpr std::string_view collecting = "Collecting usage, give it a moment.";
inline constexpr std::string_view usageOff =
    "Turn on Measure traffic volume in Settings under Traffic to chart daily usage.";
inline constexpr std::string_view noTraffic = "Nothing is moving data right now.";
inline constexpr std::string_view trafficOff =
    "Turn on Measure traffic volume in Settings under Traffic to see who sends data.";
}  // namespace cards

}  // namespace corvane
