#include "corvane/widget/TrafficRateText.hpp"

#include <array>
#include <cmath>

#include "corvane/platform/helpers/DecimalPointFormat.hpp"

namespace corvane {

TrafficRateText TrafficRateText::of(double bytesPerSecond) {
  static constexpr std::array<const char*, 4> units = {"B/s", "KB/s", "MB/s", "GB/s"};
  // `x > 0` is false for a NaN too, and -0 becomes 0 rather than "-0".
  double v = bytesPerSecond > 0 ? bytesPerSecond : 0;
  std::size_t u = 0;
  while (v >= 1024 && u < 3) {
    v /= 1024;
    ++u;
  }
  // "%.0f" of the whole part: exact for any finite double, where a cast to an integer is not.
  char text[400];
  if (u > 0 && v < 100) {
    formatWithDecimalPoint(text, sizeof text, "%.1f", v);
  } else {
    formatWithDecimalPoint(text, sizeof text, "%.0f", std::trunc(v));
  }
  return {text, units[u]};
}

}  // namespace corvane
