#include "corvane/app/map/WorldProjection.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvane {
namespace {

constexpr double radians = std::numbers::pi / 180;
// The flat map fills this much of the stage, leaving a margin for the outline and the labels.
constexpr double flatFill = 0.96;
constexpr double globeFill = 0.88;

}  // namespace

namespace worldprojection {

StagePoint naturalEarth(GeoCoord coord) {
  const double lambda = coord.lon * radians, phi = std::clamp(coord.lat, -90.0, 90.0) * radians;
  const double phi2 = phi * phi, phi4 = phi2 * phi2;
  return {lambda * (0.8707 - 0.131979 * phi2 + phi4 * (-0.013791 + phi4 * (0.003971 * phi2 - 0.001529 * phi4))),
          phi * (1.007226 + phi2 * (0.015085 + phi4 * (-0.044475 + 0.028874 * phi2 - 0.005916 * phi4)))};
}

Orthographic orthographic(GeoCoord coord, GeoCoord centre) {
  const double lambda = (coord.lon - centre.lon) * radians, phi = coord.lat * radians, phi0 = centre.lat * radians;
  const double cosPhi = std::cos(phi);
  const double cosC = std::sin(phi0) * std::sin(phi) + std::cos(phi0) * cosPhi * std::cos(lambda);
  return {cosPhi * std::sin(lambda), std::cos(phi0) * std::sin(phi) - std::sin(phi0) * cosPhi * std::cos(lambda),
          cosC >= 0};
}

}  // namespace worldprojection

double WorldCamera::scale() const {
  const double zoomed = std::max(zoom, 0.01);
  if (globe) return std::min(width, height) / 2 * globeFill * zoomed;
  return std::min(width / (2 * worldprojection::flatHalfWidth), height / (2 * worldprojection::flatHalfHeight)) *
         flatFill * zoomed;
}

StagePoint WorldCamera::place(GeoCoord coord) const {
  const double s = scale();
  if (globe) {
    const auto p = worldprojection::orthographic(coord, centre);
    return {width / 2 + p.x * s, height / 2 - p.y * s};
  }
  const StagePoint p = worldprojection::naturalEarth(coord), c = worldprojection::naturalEarth(centre);
  return {width / 2 + (p.x - c.x) * s, height / 2 - (p.y - c.y) * s};
}

std::optional<StagePoint> WorldCamera::project(GeoCoord coord) const {
  if (globe && !worldprojection::orthographic(coord, centre).front) return std::nullopt;
  return place(coord);
}

}  // namespace corvane
