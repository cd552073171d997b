#include "corvane/cli/MonitorSnapshot.hpp"

#include <algorithm>

namespace corvane {
namespace {

template <class Rate>
double peakOf(const std::vector<RateSample>& samples, Rate rate) {
  if (samples.empty()) return 0;
  double peak = rate(samples.front());
  for (const RateSample& sample : samples) peak = std::max(peak, rate(sample));
  return peak;
}

}  // namespace

double MonitorSnapshot::peakDown() const {
  return peakOf(samples, [](const RateSample& s) { return s.down; });
}

double MonitorSnapshot::peakUp() const {
  return peakOf(samples, [](const RateSample& s) { return s.up; });
}

}  // namespace corvane
