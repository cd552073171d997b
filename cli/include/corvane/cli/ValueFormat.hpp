#pragma once
// The short fixed forms in which the monitor and the stream printer show amounts, counts, clock
// times, uptimes and ages. Rates are formatBytes() of bytes per second followed by "/s".

#include <cstdint>
#include <string>

#include "corvane/platform/Date.hpp"

namespace corvane {

// Decimal units: "532 B", "12.3 KB", "532 MB", up to TB ("5000 TB"). Negative and non-finite
// amounts show as 0.
std::string formatBytes(double bytes);

// "999", "1.5k", "125k", "2.4M"; below 1000, negative values included, the plain integer.
std::string formatCount(std::int64_t count);

// "03:04:05", and from one day on "2d 03:04:05". Negative and non-finite times show as 0.
std::string formatUptime(double seconds);

// Whole seconds, minutes or hours from `since` to `now`: "59s", "1m", "49h"; "0s" for a time
// in the future.
std::string formatAge(Date since, Date now);

// Clock times as "HH:mm:ss" (24-hour) in the process's time zone.
class ClockFormatter {
 public:
  ClockFormatter();
  std::string format(Date date) const;
};

// The one shared formatter, made on first use.
const ClockFormatter& clockFormatter();

}  // namespace corvane
