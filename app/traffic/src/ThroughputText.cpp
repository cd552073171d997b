#include "corvane/app/traffic/ThroughputText.hpp"
#include "corvane/platform/helpers/DecimalPointFormat.hpp"

#include <cmath>
#include <cstdio>

namespace corvane {
namespace {

std::string printed(const char* format, double value) {
  char text[64];
  formatWithDecimalPoint(text, sizeof text, format, value);
  return text;
}

}  // namespace

std::string throughputRateText(double v) {
  if (!(v > 0)) v = 0;
  if (v < 1000) return printed("%.0f B", std::round(v));
  if (v < 1e6) return printed("%.0f KB", v / 1e3);
  if (v < 1e9) return printed("%.1f MB", v / 1e6);
  return printed("%.2f GB", v / 1e9);
}

}  // namespace corvane
