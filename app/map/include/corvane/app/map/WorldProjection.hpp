#pragma once
// Where a point of the earth lands on the world stage: the flat map in the Natural Earth
// projection, the globe in the orthographic one seen from above its centre. The camera says the
// stage's size, zoom and centre; pure, any thread.

#include <numbers>
#include <optional>

#include "corvane/app/geo/GeoCoord.hpp"

namespace corvane {

struct StagePoint {
  double x = 0, y = 0;  // view points, origin top left
  bool operator==(const StagePoint&) const = default;
};

namespace worldprojection {

// Natural Earth (Šavrič, Patterson, Jenny 2011) of a point in degrees, in units of the earth's
// radius: x east, y north; the map spans ±2.7354 by ±1.4224.
StagePoint naturalEarth(GeoCoord coord);
inline constexpr double flatHalfWidth = 0.8707 * std::numbers::pi, flatHalfHeight = 1.422390506730596;

// The orthographic projection from above `centre`: x east, y north on the unit disc; `front` is
// false for a point on the far side, whose x, y are still the projection (inside the disc).
struct Orthographic {
  double x = 0, y = 0;
  bool front = true;
};
Orthographic orthographic(GeoCoord coord, GeoCoord centre);

}  // namespace worldprojection

struct WorldCamera {
  double width = 0, height = 0;
  bool globe = false;
  double zoom = 1;  // 1 shows the whole earth
  GeoCoord centre;  // of the view; on the globe the point seen head-on
  bool operator==(const WorldCamera&) const = default;

  // Points per earth radius on the flat map; the globe's radius in points.
  double scale() const;
  // Where the coordinate lands; none for the far side of the globe.
  std::optional<StagePoint> project(GeoCoord coord) const;
  // The view point without the far-side check (the globe's back points mirror through the disc).
  StagePoint place(GeoCoord coord) const;
};

}  // namespace corvane
