#pragma once
// The simple overview's recent apps split by whether a whole-app decision exists: the apps
// Corvane still asks about first, then the decided ones, each row with its activity line. Pure;
// any thread.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvane/app/connections/AppSummary.hpp"
#include "corvane/app/kit/VerdictCharts.hpp"

namespace corvane {

class DesktopEntryIndex;

struct DecisionRow {
  std::string id;  // the summary's key
  std::string name;
  std::string iconPath;  // the program's executable, whose icon the row draws
  // "12 connections to 3 servers, 2 blocked"
  std::string subtitle;
  // The whole-app verdict shown: ask when there is none.
  Verdict verdict = Verdict::ask;
  bool isUnsigned = false;
  std::string lastSeen;  // "2 min ago"
  // The last hour in two-minute columns, oldest first.
  std::vector<SparkBucket> activity;
  bool operator==(const DecisionRow&) const = default;
};

inline constexpr int decisionSparkColumns = 30;

struct DecisionGroup {
  std::string title;
  std::string detail;
  std::vector<DecisionRow> rows;  // at most the limit
  std::size_t size = 0;           // all the group's apps
  // "Show all 14 in Apps" when the group holds more than the limit; empty otherwise.
  std::string showAll;
  bool operator==(const DecisionGroup&) const = default;
};

std::string decisionSubtitle(const AppSummary& app);

// No verdict or ask: undecided; allow or deny: decided. Groups without apps are left out.
std::vector<DecisionGroup> decisionGroups(std::span<const AppSummary> apps,
                                          const std::function<std::optional<Verdict>(const AppIdentity&)>& verdict,
                                          std::size_t limit, Date now, const DesktopEntryIndex* entries);

}  // namespace corvane
