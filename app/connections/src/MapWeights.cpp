#include "corvane/app/connections/MapWeights.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace corvane {

const MapWeights MapWeights::increasedContrast{1.6, 0.55, 0.3, 0.22, 0.7, 2.0, 2.6, 1.0, 5.0, 0.26, 0.4, 0.2, 0.6};
const MapWeights MapWeights::dark{0.8, 0.24, 0.2, 0.1, 0.32, 1.6, 1.7, 0.96, 4.0, 0.18, 0.34, 0.16, 0.5};
const MapWeights MapWeights::light{1.1, 0.38, 0.22, 0.16, 0.6, 1.9, 1.9, 0.96, 4.0, 0.16, 0.3, 0.12, 0.46};

const MapWeights& MapWeights::forAppearance(bool lightAppearance, bool increasedContrastOn) {
  if (increasedContrastOn) return increasedContrast;
  return lightAppearance ? light : dark;
}

double MapWeights::jitter(std::string_view text) {
  std::uint32_t h = 5381;
  for (const char c : text) h = h * 33u + static_cast<unsigned char>(c);
  return static_cast<double>(h % 1000u) / 1000.0;
}

MapPoint curveControlPoint(MapPoint from, MapPoint to, MapPoint centre) {
  const double d = std::max(1.0, std::hypot(to.x - from.x, to.y - from.y));
  const MapPoint mid{(from.x + to.x) / 2, (from.y + to.y) / 2};
  const MapPoint normal{-(to.y - from.y) / d, (to.x - from.x) / d};
  const double s = (centre.x - mid.x) * normal.x + (centre.y - mid.y) * normal.y;
  const double k = s > 0 ? -0.14 * d : 0.14 * d;
  return {mid.x + k * normal.x, mid.y + k * normal.y};
}

}  // namespace corvane
