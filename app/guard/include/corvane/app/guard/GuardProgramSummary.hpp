#pragma once
// The launch list's two layouts as plain values. "By app" folds the launches into one summary per
// executable, gathers those into one group per application (its desktop entry, or an ".app"
// folder its path names, the outermost; an executable outside any is a group of its own) and
// files the groups under four sections. The timeline stays still at an anchor moment and counts
// what came after it. Pure; main thread (names are compared in the user's locale).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "corvane/shared/guard/GuardRecords.hpp"

namespace corvane {

class DesktopEntryIndex;

struct GuardProgramSummary {
  GuardEvent latest;
  std::int64_t count = 0;
  std::int64_t blockedCount = 0;
  Date firstTime;

  const std::string& id() const { return latest.exec.path; }
  bool operator==(const GuardProgramSummary&) const = default;
};

struct GuardAppGroup {
  // The desktop entry file; an executable outside any: its path.
  std::string id;
  std::string name;
  std::optional<std::string> appPath;
  std::vector<GuardProgramSummary> programs;

  // The most recent launch among the programs (the first program's on a tie). Non-empty groups only.
  const GuardEvent& latest() const;
  // The program with the most launches; on a tie the smaller file name by plain order, then the
  // earlier program. Non-empty groups only.
  const GuardProgramSummary& primary() const;
  std::int64_t launches() const;
  std::int64_t blocked() const;
  bool operator==(const GuardAppGroup&) const = default;
};

enum class GuardLaunchSection { blocked = 0, apps = 1, tools = 2, system = 3 };
std::optional<GuardLaunchSection> guardLaunchSectionFromRawValue(int value);

struct GuardSectionGroups {
  GuardLaunchSection section = GuardLaunchSection::apps;
  std::vector<GuardAppGroup> groups;
  bool operator==(const GuardSectionGroups&) const = default;
};

// The sections in case order, empty ones left out. `entries` null: paths alone decide the groups.
std::vector<GuardSectionGroups> buildGuardSections(std::span<const GuardEvent> events,
                                                   const DesktopEntryIndex* entries);

// The group a program falls into: its key, name and desktop entry file.
struct GuardGroupKey {
  std::string id;
  std::string name;
  std::optional<std::string> appPath;
};
GuardGroupKey guardGroupKey(const std::string& path, const DesktopEntryIndex* entries);

// The timeline's split of the log (newest first) at `anchor`: the events shown (a tail, from the
// first at or before the anchor) and how many newer ones were left out. No anchor: all, none new.
struct GuardTimelineSplit {
  std::span<const GuardEvent> shown;
  std::size_t newCount = 0;
};
GuardTimelineSplit splitAtAnchor(std::span<const GuardEvent> newestFirst, std::optional<Date> anchor);

// The localized standard order of file names (digits by value, case ignored): negative, 0, positive.
int guardCompareNames(const std::string& a, const std::string& b);

}  // namespace corvane
