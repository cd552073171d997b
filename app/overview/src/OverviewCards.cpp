#include "corvane/app/overview/OverviewCards.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <unordered_map>

#include "corvane/app/apps/ProgramName.hpp"
#include "corvane/app/traffic/DataBudget.hpp"
#include "corvane/app/traffic/ThroughputText.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {

namespace {

// The smallest of 1, 2 or 5 times a power of ten that is at least `value`.
double niceStep(double value) {
  const double power = std::pow(10.0, std::floor(std::log10(value)));
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    if (factor * power >= value) return factor * power;
  }
  return 10 * power;
}

}  // namespace

std::string shortDayLabel(std::string_view dayKey) {
  static constexpr std::array<std::string_view, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (dayKey.size() != 10 || dayKey[4] != '-' || dayKey[7] != '-') return {};
  int month = 0, day = 0;
  for (const char c : dayKey.substr(5, 2)) {
    if (c < '0' || c > '9') return {};
    month = month * 10 + (c - '0');
  }
  for (const char c : dayKey.substr(8, 2)) {
    if (c < '0' || c > '9') return {};
    day = day * 10 + (c - '0');
  }
  if (month < 1 || month > 12 || day < 1 || day > 31) return {};
  return std::string(months[static_cast<std::size_t>(month - 1)]) + " " + std::to_string(day);
}

DataUsage dataUsage(std::span<const ThroughputMonitor::DailyDataPoint> points, bool fresh) {
  DataUsage usage;
  double tallest = 0;
  for (const auto& point : points) {
    usage.down += point.down;
    usage.up += point.up;
    tallest = std::max(tallest, point.down + point.up);
  }
  for (const auto& point : points) {
    UsageColumn column{.day = point.id, .down = point.down, .up = point.up};
    if (tallest > 0) {
      column.downFraction = point.down / tallest;
      column.upFraction = point.up / tallest;
    }
    usage.columns.push_back(std::move(column));
  }
  for (std::size_t column = 0; column < points.size(); column += 7) {
    usage.dayLabels.push_back({column, shortDayLabel(points[column].id)});
  }
  if (tallest > 0) {
    const double step = niceStep(tallest / 3);
    for (double value = 0; value <= tallest * (1 + 1e-9); value += step) {
      usage.ticks.push_back({value / tallest, formatByteCount(value)});
    }
  }
  if (usage.total() > 0) {
    usage.totalText = formatByteCount(usage.total());
  } else {
    usage.emptyText = fresh ? cards::collecting : cards::usageOff;
  }
  usage.summary = formatByteCount(usage.down) + " down, " + formatByteCount(usage.up) + " up over " +
                  std::to_string(points.size()) + " days";
  return usage;
}

std::vector<BarRow> trafficBarRows(std::span<const TrafficRankRow> rows, const DesktopEntryIndex* entries) {
  const double peak = TrafficRankRow::peak(rows);
  std::vector<BarRow> bars;
  for (const TrafficRankRow& row : rows) {
    bars.push_back({.id = row.id,
                    .title = programName(row.path, row.name, entries),
                    .iconPath = row.path,
                    .figure = throughputRateText(row.total()) + "/s",
                    .downFraction = row.down / peak,
                    .upFraction = row.up / peak});
  }
  return bars;
}

std::vector<TopCount> topPrograms(std::span<const AppSummary> summaries, std::size_t limit) {
  std::vector<TopCount> counts;
  for (const AppSummary& summary : summaries) {
    int total = 0;
    for (const auto& [verdict, count] : summary.counts) total += static_cast<int>(count);
    counts.push_back({.key = summary.id,
                      .count = total,
                      .denied = static_cast<int>(summary.count(Verdict::deny)),
                      .asked = static_cast<int>(summary.count(Verdict::ask))});
  }
  // Equal counts keep the summaries' order.
  std::ranges::stable_sort(counts, [](const TopCount& a, const TopCount& b) { return a.count > b.count; });
  if (counts.size() > limit) counts.resize(limit);
  return counts;
}

std::vector<CountRow> countRows(std::span<const TopCount> counts, std::span<const AppSummary> summaries,
                                const DesktopEntryIndex* entries) {
  std::unordered_map<std::string, const AppSummary*> byId;
  for (const AppSummary& summary : summaries) byId.emplace(summary.id, &summary);
  const int largest = TopCount::largestCount(counts);
  std::vector<CountRow> rows;
  for (const TopCount& count : counts) {
    auto found = byId.find(count.key);
    rows.push_back({.key = count.key,
                    .title = found != byId.end() ? displayNameFromPath(found->second->identity, entries) : count.key,
                    .iconPath = found != byId.end() ? found->second->identity.path : std::string(),
                    .count = count.count,
                    .allowed = count.count - count.asked - count.denied,
                    .asked = count.asked,
                    .denied = count.denied,
                    .fraction = static_cast<double>(count.count) / largest});
  }
  return rows;
}

InstrumentCounts instrumentCounts(std::span<const FlowEvent> events) {
  InstrumentCounts counts;
  std::set<std::string> programs, hosts;
  for (const FlowEvent& event : events) {
    ++counts.connections;
    switch (event.verdict) {
      case Verdict::allow: ++counts.allowed; break;
      case Verdict::ask: ++counts.asked; break;
      case Verdict::deny: ++counts.denied; break;
    }
    programs.insert(storageKey(event.app));
    hosts.insert(event.remote.hostname && !event.remote.hostname->empty() ? *event.remote.hostname
                                                                          : event.remote.address);
  }
  counts.programs = static_cast<int>(programs.size());
  counts.hosts = static_cast<int>(hosts.size());
  return counts;
}

}  // namespace corvane
