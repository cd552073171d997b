#pragma once
// Bytes per program and day for the last 30 days: a plain value the throughput monitor accrues
// into, with its day keys, window, pruning, merging, per-program totals and its file form
// (layout version 2 written; the older per-entry layout still read). Days are calendar days of
// the system's time zone.

#include <expected>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/Date.hpp"

namespace corvane {

struct AppDataTotal {
  std::string id;  // the app key
  std::string name;
  std::string path;
  double up = 0;
  double down = 0;
  bool operator==(const AppDataTotal&) const = default;
};

struct TrafficHistory {
  struct Usage {
    double up = 0;
    double down = 0;
    bool operator==(const Usage&) const = default;
  };
  struct AppInfo {
    std::string name;
    std::string path;
    bool operator==(const AppInfo&) const = default;
  };
  struct Entry {
    std::string name;
    std::string path;
    double up = 0;
    double down = 0;
    bool operator==(const Entry&) const = default;
  };

  std::map<std::string, AppInfo> apps;                       // app key → name and path last seen
  std::map<std::string, std::map<std::string, Usage>> days;  // day key → app key → bytes

  bool operator==(const TrafficHistory&) const = default;

  // "YYYY-MM-DD" of `date` in the system's time zone.
  static std::string dayKey(Date date);
  // The keys of `date`, `date` − 86 400 s, ... : `count` dates, at least one.
  static std::set<std::string> dayKeys(Date endingAt, int count);

  // Keeps only the days of the window of `keepingDays` ending at `now`; `apps` shrinks to the
  // keys the kept days use when their number differs.
  void prune(Date now, int keepingDays);
  // Adds `other` in: its names and paths win, bytes of the same day and key add up.
  void merge(const TrafficHistory& other);
  // Bytes per program over the window, largest first.
  std::vector<AppDataTotal> appTotals(Date endingAt, int days) const;

  // Layout version 2, compact.
  std::string encoded() const;
  // Either layout; an error sentence when the text is neither.
  static std::expected<TrafficHistory, std::string> decode(std::string_view text);
};

}  // namespace corvane
