#pragma once
// The line widths, radii and opacities the overview's ring map draws with, per appearance, and its
// two drawing helpers: a steady phase offset per link and the control point that bends a link.

#include <string_view>

namespace corvane {

struct MapWeights {
  double allowWidth, allowBase, allowRecency, spokeAlpha, dotAlpha, dotRadius, alertWidth, alertAlpha, glowWidth,
      glowAlpha, haloAlpha, centerFieldAlpha, ringAlpha;

  static const MapWeights increasedContrast;
  static const MapWeights dark;
  static const MapWeights light;

  // Increased contrast wins over the appearance; otherwise light in light, dark in every other.
  static const MapWeights& forAppearance(bool lightAppearance, bool increasedContrastOn);

  // 0 to 0.999 in steps of 0.001 from a djb2 hash of the text's UTF-8 bytes; 0.381 for "".
  static double jitter(std::string_view text);

  bool operator==(const MapWeights&) const = default;
};

struct MapPoint {
  double x = 0, y = 0;
  bool operator==(const MapPoint&) const = default;
};

// The quadratic curve's control point: the link bulges by 14 % of its length away from `centre`.
MapPoint curveControlPoint(MapPoint from, MapPoint to, MapPoint centre);

}  // namespace corvane
