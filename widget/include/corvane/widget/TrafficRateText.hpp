#pragma once
// A rate in bytes per second as the widget shows it: a number text and a unit text, in steps of
// 1024 up to GB/s, with a full stop for the decimal point whatever the locale.

#include <string>

namespace corvane {

struct TrafficRateText {
  std::string number;  // "0", "1023", "1.5", "100"
  std::string unit;    // "B/s", "KB/s", "MB/s" or "GB/s"

  // Bytes never show decimals; a scaled value below 100 shows one ("%.1f", so 99.96 shows 100.0);
  // one of 100 or more its whole part. A negative or NaN rate shows as 0 B/s.
  static TrafficRateText of(double bytesPerSecond);

  // "1.5 KB/s".
  std::string joined() const { return number + " " + unit; }

  bool operator==(const TrafficRateText&) const = default;
};

}  // namespace corvane
