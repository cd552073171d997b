#include "corvane/app/geo/GeoCoord.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvane {
namespace {

constexpr double radians = std::numbers::pi / 180;
constexpr double degrees = 180 / std::numbers::pi;
constexpr double coincident = 1e-9;

}  // namespace

double GeoCoord::centralAngle(const GeoCoord& other) const {
  const double lat1 = lat * radians, lat2 = other.lat * radians;
  const double dLat = lat2 - lat1, dLon = (other.lon - lon) * radians;
  const double h = std::pow(std::sin(dLat / 2), 2) + std::cos(lat1) * std::cos(lat2) * std::pow(std::sin(dLon / 2), 2);
  return 2 * std::asin(std::min(1.0, std::sqrt(h)));
}

GeoCoord GeoCoord::interpolated(const GeoCoord& other, double fraction) const {
  const double angle = centralAngle(other);
  if (!(angle > coincident)) return *this;
  const double lat1 = lat * radians, lon1 = lon * radians, lat2 = other.lat * radians, lon2 = other.lon * radians;
  const double a = std::sin((1 - fraction) * angle) / std::sin(angle), b = std::sin(fraction * angle) / std::sin(angle);
  const double x = a * std::cos(lat1) * std::cos(lon1) + b * std::cos(lat2) * std::cos(lon2);
  const double y = a * std::cos(lat1) * std::sin(lon1) + b * std::cos(lat2) * std::sin(lon2);
  const double z = a * std::sin(lat1) + b * std::sin(lat2);
  return {std::atan2(y, x) * degrees, std::atan2(z, std::sqrt(x * x + y * y)) * degrees};
}

std::vector<GeoCoord> GeoCoord::greatCirclePath(const GeoCoord& other, int segments) const {
  const int count = std::max(segments, 0);
  std::vector<GeoCoord> path;
  path.reserve(static_cast<std::size_t>(count) + 1);
  const bool same = !(centralAngle(other) > coincident);
  for (int k = 0; k <= count; ++k) {
    path.push_back(same ? *this : interpolated(other, count == 0 ? 0 : static_cast<double>(k) / count));
  }
  return path;
}

}  // namespace corvane
