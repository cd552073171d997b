#include "corvane/cli/ValueFormat.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "corvane/platform/helpers/DecimalPointFormat.hpp"

namespace corvane {
namespace {

template <class... Args>
std::string printed(const char* format, Args... args) {
  // The widest value printed here is a finite double with no decimals: at most 309 digits.
  char buffer[400];
  const int length = formatWithDecimalPoint(buffer, sizeof buffer, format, args...);
  if (length < 0) return {};
  return std::string(buffer, static_cast<std::size_t>(std::min<int>(length, sizeof buffer - 1)));
}

// Whole seconds of a non-negative duration, saturating instead of overflowing.
long long wholeSeconds(double seconds) {
  if (!(seconds > 0)) return 0;
  if (seconds >= 9.0e18) return 9'000'000'000'000'000'000LL;
  return static_cast<long long>(seconds);
}

}  // namespace

std::string formatBytes(double bytes) {
  if (!std::isfinite(bytes) || bytes < 0) bytes = 0;
  if (bytes < 1000) return printed("%.0f B", std::trunc(bytes));
  static constexpr const char* units[] = {"KB", "MB", "GB", "TB"};
  int unit = -1;
  while (bytes >= 1000 && unit < 3) {
    bytes /= 1000;
    ++unit;
  }
  if (bytes < 100) return printed("%.1f %s", bytes, units[unit]);
  return printed("%.0f %s", std::round(bytes), units[unit]);
}

std::string formatCount(std::int64_t count) {
  if (count < 1000) return std::to_string(count);
  if (count < 10000) return printed("%.1fk", static_cast<double>(count) / 1000);
  if (count < 1000000) return printed("%.0fk", static_cast<double>(count) / 1000);
  return printed("%.1fM", static_cast<double>(count) / 1000000);
}

std::string formatUptime(double seconds) {
  const long long total = wholeSeconds(seconds);
  const long long days = total / 86400;
  const int inDay = static_cast<int>(total % 86400);
  const int hours = inDay / 3600;
  const int minutes = inDay % 3600 / 60;
  const int secs = inDay % 60;
  if (days > 0) return printed("%lldd %02d:%02d:%02d", days, hours, minutes, secs);
  return printed("%02d:%02d:%02d", hours, minutes, secs);
}

std::string formatAge(Date since, Date now) {
  const long long seconds = wholeSeconds(now - since);
  if (seconds < 60) return std::to_string(seconds) + "s";
  if (seconds >= 3600) return std::to_string(seconds / 3600) + "h";
  return std::to_string(seconds / 60) + "m";
}

ClockFormatter::ClockFormatter() { tzset(); }

std::string ClockFormatter::format(Date date) const {
  // Dates outside the system's range (or not a number) would overflow the calendar conversion.
  double seconds = std::isnan(date.sinceReference) ? 0 : date.sinceReference;
  seconds = std::clamp(seconds, Date::distantPast().sinceReference, Date::distantFuture().sinceReference);
  const auto unix = static_cast<std::time_t>(std::floor(seconds + Date::unixEpochOffset));
  std::tm parts{};
  if (!localtime_r(&unix, &parts)) return "00:00:00";
  return printed("%02d:%02d:%02d", parts.tm_hour, parts.tm_min, parts.tm_sec);
}

const ClockFormatter& clockFormatter() {
  static const ClockFormatter formatter;
  return formatter;
}

}  // namespace corvane
