#pragma once
// Where the ring map's nodes go in a drawing of a given size: this computer in the middle, the
// hosts on an outer ellipse where each world region owns one arc, the programs on an inner one,
// each turned towards its hosts and spread so none hides another. Angles in radians, y growing
// downwards: -pi/2 is up, growing angles turn clockwise. Pure; any thread.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "corvane/app/connections/MapWeights.hpp"
#include "corvane/app/overview/MapGraph.hpp"

namespace corvane {

// `full` keeps wide margins for labels; the overview's ring draws `ambient`.
enum class MapStyle : std::uint8_t { full, ambient };

struct MapSize {
  double width = 0, height = 0;
  bool operator==(const MapSize&) const = default;
};

struct MapLayout {
  struct Arc {
    GeoRegion region = GeoRegion::unknown;
    double start = 0, end = 0;
    bool operator==(const Arc&) const = default;
  };
  MapSize size;
  MapPoint center;
  MapSize hostRadius, appRadius;  // the ellipses' semi-axes
  std::unordered_map<std::string, MapPoint> positions;
  std::unordered_map<std::string, double> angles;
  std::vector<Arc> arcs;                           // one per region group, in the graph's order
  std::unordered_map<std::string, int> ranks;      // program id: its place clockwise from the top
  std::unordered_map<std::string, int> hostIndex;  // host id: its index within its region's arc
  double labelInset = 0;

  static MapLayout build(const MapGraph& graph, MapStyle style, MapSize size);
  // The angles pushed apart to at least `minGap` where they can be (same length and order).
  static std::vector<double> spread(std::vector<double> angles, double minGap);
  // The angle in [-pi/2, 3pi/2), so ordering by it runs clockwise from the top.
  static double normalised(double angle);
};

}  // namespace corvane
