#include "corvane/app/traffic/DataBudget.hpp"
#include "corvane/platform/helpers/DecimalPointFormat.hpp"

#include <QCollator>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace corvane {
namespace {

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysIn(int year, int month) {
  static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 30;
  return month == 2 && isLeapYear(year) ? 29 : days[static_cast<std::size_t>(month - 1)];
}

// A date outside what time_t and struct tm hold gives no day, so the callers' 0 and 30 apply.
std::optional<std::time_t> unixSeconds(Date date) {
  const double seconds = std::floor(date.unixTime());
  if (!std::isfinite(seconds) || seconds < -6.0e10 || seconds > 6.0e10) return std::nullopt;
  return static_cast<std::time_t>(seconds);
}

CalendarDay dayFrom(const std::tm& parts) {
  CalendarDay day;
  day.year = parts.tm_year + 1900;
  day.month = parts.tm_mon + 1;
  day.day = parts.tm_mday;
  day.daysInMonth = daysIn(day.year, day.month);
  return day;
}

double roundHalfAway(double value) { return std::round(value); }

}  // namespace

BudgetCalendar systemBudgetCalendar() {
  return [](Date date) {
    const std::optional<std::time_t> seconds = unixSeconds(date);
    std::tm parts{};
    if (!seconds || !localtime_r(&*seconds, &parts)) return CalendarDay{};
    return dayFrom(parts);
  };
}

BudgetCalendar fixedOffsetBudgetCalendar(int secondsEastOfUTC) {
  return [secondsEastOfUTC](Date date) {
    const std::optional<std::time_t> seconds = unixSeconds(date + static_cast<double>(secondsEastOfUTC));
    std::tm parts{};
    if (!seconds || !gmtime_r(&*seconds, &parts)) return CalendarDay{};
    return dayFrom(parts);
  };
}

std::string_view rawValue(DataBudgetUnit unit) { return unit == DataBudgetUnit::megabytes ? "megabytes" : "gigabytes"; }

std::optional<DataBudgetUnit> dataBudgetUnitFromRaw(std::string_view raw) {
  if (raw == "megabytes") return DataBudgetUnit::megabytes;
  if (raw == "gigabytes") return DataBudgetUnit::gigabytes;
  return std::nullopt;
}

std::int64_t bytesPerUnit(DataBudgetUnit unit) { return unit == DataBudgetUnit::megabytes ? 1'000'000 : 1'000'000'000; }

const DataBudgetState& DataBudgetState::empty() {
  static const DataBudgetState state;
  return state;
}

double DataBudgetState::usedBytes(const std::string& key) const {
  const auto entry = period.usage.find(key);
  return entry == period.usage.end() ? 0.0 : entry->second.bytes;
}

std::optional<double> DataBudgetState::fractionUsed(const std::string& key) const {
  const auto budget = budgets.find(key);
  if (budget == budgets.end() || budget->second <= 0) return std::nullopt;
  return usedBytes(key) / static_cast<double>(budget->second);
}

DataBudgetStatus DataBudgetState::budgetStatus(const std::string& key) const {
  const std::optional<double> fraction = fractionUsed(key);
  if (!fraction) return DataBudgetStatus::noBudget;
  if (*fraction >= 1.0) return DataBudgetStatus::over;
  if (*fraction >= nearBudgetShare) return DataBudgetStatus::near;
  return DataBudgetStatus::under;
}

void DataBudgetState::setBudget(const std::string& key, std::int64_t bytes) {
  if (bytes <= 0) {
    budgets.erase(key);
    period.alerted.erase(key);
    return;
  }
  budgets[key] = bytes;
  const auto usage = period.usage.find(key);
  // A program alerted this month is not alerted again for a budget it already exceeds.
  if (usage != period.usage.end() && static_cast<double>(bytes) <= usage->second.bytes) return;
  period.alerted.erase(key);
}

void DataBudgetState::rollOver(Date time, const BudgetCalendar& calendar) {
  std::string key = makeMonthKey(time, calendar);
  if (key == period.monthKey) return;
  period = DataBudgetPeriod{};
  period.monthKey = std::move(key);
}

void DataBudgetState::recordSamples(const std::vector<AppTrafficSample>& samples, Date time,
                                    const BudgetCalendar& calendar) {
  rollOver(time, calendar);
  if (!period.lastSampleAt) {
    period.lastSampleAt = time;
    return;
  }
  const double elapsed = time - *period.lastSampleAt;
  if (elapsed > 0) {
    const double step = std::min(elapsed, longestCountedStep);
    for (const AppTrafficSample& sample : samples) {
      const double rate = sample.bytesPerSecond;
      const double added = rate * step;
      auto entry = period.usage.find(sample.id);
      if (std::isnan(rate) || rate < 0 || !(added > 0)) {
        // A silent program gets no entry; one already counted keeps its bytes under its new name.
        if (entry != period.usage.end()) entry->second.name = sample.name;
        continue;
      }
      if (entry == period.usage.end()) {
        period.usage.emplace(sample.id, AppDataUsage{sample.name, added});
      } else {
        entry->second.name = sample.name;
        entry->second.bytes += added;
      }
    }
  }
  period.lastSampleAt = time;
}

std::vector<DataBudgetCrossing> DataBudgetState::takeCrossings() {
  std::vector<DataBudgetCrossing> crossings;
  for (const auto& [key, budget] : budgets) {
    if (budget <= 0) continue;
    const auto usage = period.usage.find(key);
    if (usage == period.usage.end()) continue;
    const double used = usage->second.bytes;
    if (used < static_cast<double>(budget) || period.alerted.contains(key)) continue;
    period.alerted.insert(key);
    crossings.push_back({key, usage->second.name, used, budget});
  }
  std::stable_sort(crossings.begin(), crossings.end(), [](const DataBudgetCrossing& a, const DataBudgetCrossing& b) {
    return budgetNameBefore(a.name, b.name);
  });
  return crossings;
}

std::string makeMonthKey(Date date, const BudgetCalendar& calendar) {
  const CalendarDay day = calendar(date);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d", day.year, day.month);
  return text;
}

MonthPosition monthPosition(Date date, const BudgetCalendar& calendar) {
  static constexpr std::array<const char*, 12> names{"January",   "February", "March",    "April",
                                                     "May",       "June",     "July",     "August",
                                                     "September", "October",  "November", "December"};
  const CalendarDay day = calendar(date);
  MonthPosition position;
  if (day.month >= 1 && day.month <= 12) position.label = names[static_cast<std::size_t>(day.month - 1)];
  position.day = day.day;
  position.daysInMonth = day.daysInMonth > 0 ? day.daysInMonth : 30;
  return position;
}

std::string dataBudgetResetText(int day, int daysInMonth) {
  if (day == daysInMonth) return "resets tomorrow";
  return "resets in " + std::to_string(daysInMonth - day + 1) + " days";
}

std::string formatByteCount(double count) {
  const double v = count >= 0 ? count : 0.0;  // NaN fails the test too
  const char* unit = nullptr;
  double divisor = 1;
  if (v >= 1e9) {
    unit = "GB";
    divisor = 1e9;
  } else if (v >= 1e6) {
    unit = "MB";
    divisor = 1e6;
  } else if (v >= 1e3) {
    unit = "KB";
    divisor = 1e3;
  }
  char text[64];
  if (!unit) {
    formatWithDecimalPoint(text, sizeof text, "%.0f B", roundHalfAway(v));
    return text;
  }
  const double q = v / divisor;
  if (q >= 100) {
    formatWithDecimalPoint(text, sizeof text, "%.0f %s", roundHalfAway(q), unit);
  } else {
    formatWithDecimalPoint(text, sizeof text, "%.1f %s", q, unit);
  }
  return text;
}

bool budgetNameBefore(const std::string& a, const std::string& b) {
  // Made once: the user's locale is read when the first names are compared.
  static const QCollator collator = [] {
    QCollator made;
    made.setCaseSensitivity(Qt::CaseInsensitive);
    return made;
  }();
  return collator.compare(QString::fromStdString(a), QString::fromStdString(b)) < 0;
}

json::Value encodeDataBudgetState(const DataBudgetState& state) {
  json::Value budgets = json::Value::object();
  for (const auto& [key, bytes] : state.budgets) budgets[key] = bytes;
  json::Value usage = json::Value::object();
  for (const auto& [key, entry] : state.period.usage) {
    usage[key] = json::Value{{"name", entry.name}, {"bytes", json::number(entry.bytes)}};
  }
  json::Value alerted = json::Value::array();
  for (const std::string& key : state.period.alerted) alerted.push_back(key);
  json::Value period{{"monthKey", state.period.monthKey}, {"usage", std::move(usage)}, {"alerted", std::move(alerted)}};
  if (state.period.lastSampleAt) {
    period["lastSampleAt"] = json::date(*state.period.lastSampleAt, json::DateForm::referenceSeconds);
  }
  return json::Value{{"budgets", std::move(budgets)}, {"period", std::move(period)}};
}

json::Result<DataBudgetState> decodeDataBudgetState(std::string_view text) {
  json::Result<json::Value> parsed = json::parse(text);
  if (!parsed) return std::unexpected(parsed.error());
  return json::decode([&] {
    const json::Reader root(*parsed, "data budget");
    DataBudgetState state;
    const json::Reader budgets = root.object("budgets");
    for (const auto& [key, value] : budgets.value().items()) {
      state.budgets[key] = json::Reader::integerValue<std::int64_t>(value, budgets.describe(key));
    }
    const json::Reader period = root.object("period");
    state.period.monthKey = period.string("monthKey");
    const json::Reader usage = period.object("usage");
    for (const auto& [key, value] : usage.value().items()) {
      const json::Reader entry(value, usage.describe(key));
      const double bytes = entry.number("bytes");
      if (!std::isfinite(bytes)) json::fail("The byte count of \"" + entry.path() + "\" is not a finite number.");
      state.period.usage[key] = AppDataUsage{entry.string("name"), bytes};
    }
    state.period.lastSampleAt = period.optionalDate("lastSampleAt", json::DateForm::referenceSeconds);
    for (std::string& key : json::readList(period.array("alerted"), period.describe("alerted"),
                                           [](const json::Value&item, const std::string&name) {
                                             if (!item.is_string()) json::Reader::wrongType(name, "a string", item);
                                             return item.get<std::string>();
                                           })) {
      state.period.alerted.insert(std::move(key));
    }
    return state;
  });
}

}  // namespace corvane
