#pragma once
// The data budgets' model: monthly byte budgets per program, the counts of the current calendar
// month integrated from rate samples, the budget status of a program, newly reached budgets, the
// month of a date in the user's calendar, and the short byte-count text every budget text uses.
// Plain values, no threads; the data budget centre owns the one state and decides when it is
// written.
//
// A program is known by its program key: its signing identifier when the traffic report names
// one, else its executable's path. Upload and download count together.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/Date.hpp"
#include "corvane/platform/Json.hpp"

namespace corvane {

// One day as the user's calendar sees it: the year, the month (1 to 12), the day of the month and
// the number of days in that month.
struct CalendarDay {
  int year = 0;
  int month = 0;
  int day = 0;
  int daysInMonth = 30;
  bool operator==(const CalendarDay&) const = default;
};

// The user's calendar: which day a moment falls on, in its time zone.
using BudgetCalendar = std::function<CalendarDay(Date)>;
// The Gregorian calendar in the system's time zone (TZ, /etc/localtime).
BudgetCalendar systemBudgetCalendar();
// The Gregorian calendar at a fixed offset from UTC, for tests and tools.
BudgetCalendar fixedOffsetBudgetCalendar(int secondsEastOfUTC);

enum class DataBudgetStatus { noBudget, under, near, over };

enum class DataBudgetUnit { megabytes, gigabytes };
std::string_view rawValue(DataBudgetUnit unit);
std::optional<DataBudgetUnit> dataBudgetUnitFromRaw(std::string_view raw);
// The decimal number of bytes the unit stands for.
std::int64_t bytesPerUnit(DataBudgetUnit unit);

struct AppDataUsage {
  std::string name;
  // Fractional: bytes are integrated from rates.
  double bytes = 0;
  bool operator==(const AppDataUsage&) const = default;
};

// One program's rate in one sampling step (not stored).
struct AppTrafficSample {
  std::string id;
  std::string name;
  double bytesPerSecond = 0;
};

// A program just found at or over its budget (not stored).
struct DataBudgetCrossing {
  std::string id;
  std::string name;
  double usedBytes = 0;
  std::int64_t budgetBytes = 0;
  bool operator==(const DataBudgetCrossing&) const = default;
};

struct DataBudgetPeriod {
  std::string monthKey;
  std::map<std::string, AppDataUsage> usage;
  std::optional<Date> lastSampleAt;
  std::set<std::string> alerted;
  bool operator==(const DataBudgetPeriod&) const = default;
};

// A sampling step never counts more than this much time of the current rates.
inline constexpr double longestCountedStep = 30.0;
// The share of a budget from which a program is near it.
inline constexpr double nearBudgetShare = 0.8;

struct DataBudgetState {
  std::map<std::string, std::int64_t> budgets;
  DataBudgetPeriod period;

  static const DataBudgetState& empty();

  // Used bytes over the budget, when the key has a budget above 0.
  std::optional<double> fractionUsed(const std::string& key) const;
  DataBudgetStatus budgetStatus(const std::string& key) const;
  // The usage bytes of a key, 0 without an entry.
  double usedBytes(const std::string& key) const;

  // 0 or less removes the budget and the alerted mark; a budget above the usage re-arms the alert.
  void setBudget(const std::string& key, std::int64_t bytes);
  // Starts a fresh period when the time's month key differs from the period's (earlier months too).
  void rollOver(Date time, const BudgetCalendar& calendar);
  // Adds one sampling step: the first sample of a period only stamps its time; a step counts at
  // most longestCountedStep seconds; a repeated or earlier time counts nothing.
  void recordSamples(const std::vector<AppTrafficSample>& samples, Date time, const BudgetCalendar& calendar);
  // The programs newly at or over their budget, marked alerted, by name ignoring case.
  std::vector<DataBudgetCrossing> takeCrossings();

  bool operator==(const DataBudgetState&) const = default;
};

// "2026-03": the year and month of the date in the calendar.
std::string makeMonthKey(Date date, const BudgetCalendar& calendar);

// The month's full English name, the day of the month and the number of days in the month.
struct MonthPosition {
  std::string label;
  int day = 1;
  int daysInMonth = 30;
  bool operator==(const MonthPosition&) const = default;
};
MonthPosition monthPosition(Date date, const BudgetCalendar& calendar);
// "resets tomorrow" on the last day, else "resets in N days" (N counts today).
std::string dataBudgetResetText(int day, int daysInMonth);

// Short byte count in decimal units: "512 B", "12.0 KB", "250 MB", "1.5 GB". Never localised.
std::string formatByteCount(double count);

// Orders names as the user reads them: case-insensitive, in the user's locale.
bool budgetNameBefore(const std::string& a, const std::string& b);

// The state file's JSON: no envelope, dates in seconds since 2001, "lastSampleAt" left out when
// absent. Every other key is required; a missing key or a wrong type fails the whole file.
json::Value encodeDataBudgetState(const DataBudgetState& state);
json::Result<DataBudgetState> decodeDataBudgetState(std::string_view text);

}  // namespace corvane
