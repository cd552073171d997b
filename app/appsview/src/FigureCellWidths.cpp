#include "corvane/app/appsview/FigureCellWidths.hpp"

#include <algorithm>
#include <cmath>

namespace corvane {

std::vector<double> figureCellWidths(std::span<const double> leastWidths, double width, double preferredFloor) {
  const std::vector<double> least(leastWidths.begin(), leastWidths.end());
  std::vector<double> preferred;
  preferred.reserve(least.size());
  double sumLeast = 0;
  double sumPreferred = 0;
  for (const double w : least) {
    preferred.push_back(std::max(preferredFloor, w));
    sumLeast += w;
    sumPreferred += preferred.back();
  }
  if (sumPreferred <= 0) return least;
  std::vector<double> widths(least.size());
  if (width >= sumPreferred) {
    for (std::size_t i = 0; i < least.size(); ++i) widths[i] = preferred[i] * width / sumPreferred;
    return widths;
  }
  const double room = width - sumLeast;
  if (room <= 0) return least;
  // The squeeze of Qt Quick's row layout, so the cells keep the widths they had as one.
  const double sumDesired = sumPreferred - sumLeast;
  std::vector<double> factors(least.size());
  double sumFactors = 0;
  for (std::size_t i = 0; i < least.size(); ++i) {
    const double desire = preferred[i] - least[i];
    factors[i] = desire * std::pow(room / sumDesired, desire / sumDesired);
    sumFactors += factors[i];
  }
  for (std::size_t i = 0; i < least.size(); ++i) widths[i] = least[i] + room * factors[i] / sumFactors;
  return widths;
}

}  // namespace corvane
