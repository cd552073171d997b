#pragma once
// A point on the earth in degrees, with the great-circle figures the map's arcs and the globe's
// camera use. Pure; any thread.

#include <vector>

namespace corvane {

struct GeoCoord {
  double lon = 0, lat = 0;
  bool operator==(const GeoCoord&) const = default;

  // The haversine central angle to `other`, in radians.
  double centralAngle(const GeoCoord& other) const;
  // The point `fraction` (0 to 1) of the way along the great circle; this point when the two
  // (nearly) coincide.
  GeoCoord interpolated(const GeoCoord& other, double fraction) const;
  // segments + 1 points from here to `other`, point k at fraction k / segments.
  std::vector<GeoCoord> greatCirclePath(const GeoCoord& other, int segments) const;
};

}  // namespace corvane
