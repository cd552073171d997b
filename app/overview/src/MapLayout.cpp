#include "corvane/app/overview/MapLayout.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace corvane {
namespace {

constexpr double pi = std::numbers::pi;
constexpr double smallestAxis = 40;
constexpr double regionWeight = 1.4;
constexpr double regionGap = 0.16;
constexpr double firstArcStart = -pi / 2 + 0.08;
constexpr double programGap = 0.42;
constexpr int spreadingPasses = 24;

struct StyleFigures {
  double marginX, marginY, labelInset, widthFactor;
};

StyleFigures figures(MapStyle style) {
  return style == MapStyle::full ? StyleFigures{108, 58, 108, 1.5} : StyleFigures{18, 14, 18, 1.9};
}

MapPoint onEllipse(MapPoint center, MapSize radius, double angle) {
  return {center.x + radius.width * std::cos(angle), center.y + radius.height * std::sin(angle)};
}

// Indices ordered by normalised angle, equal angles keeping their order.
std::vector<std::size_t> clockwiseOrder(const std::vector<double>& angles) {
  std::vector<std::size_t> order(angles.size());
  std::iota(order.begin(), order.end(), 0);
  std::ranges::stable_sort(order, {}, [&](std::size_t at) { return MapLayout::normalised(angles[at]); });
  return order;
}

}  // namespace

double MapLayout::normalised(double angle) {
  double a = std::fmod(angle, 2 * pi);
  if (a < -pi / 2) a += 2 * pi;
  if (a >= 3 * pi / 2) a -= 2 * pi;
  return a;
}

std::vector<double> MapLayout::spread(std::vector<double> angles, double minGap) {
  const std::size_t n = angles.size();
  if (n < 2) return angles;
  const std::vector<std::size_t> order = clockwiseOrder(angles);
  std::vector<double> s(n);
  for (std::size_t j = 0; j < n; ++j) s[j] = normalised(angles[order[j]]);
  for (int pass = 0; pass < spreadingPasses; ++pass) {
    bool moved = false;
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t next = k + 1 == n ? 0 : k + 1;
      const double gap = s[next] - s[k] + (k + 1 == n ? 2 * pi : 0);
      if (minGap > gap) {
        const double push = (minGap - gap) * 0.5;
        s[k] -= push;
        s[next] += push;
        moved = true;
      }
    }
    if (!moved) break;
  }
  for (std::size_t j = 0; j < n; ++j) angles[order[j]] = s[j];
  return angles;
}

MapLayout MapLayout::build(const MapGraph& graph, MapStyle style, MapSize size) {
  const StyleFigures f = figures(style);
  MapLayout layout;
  layout.size = size;
  layout.center = {size.width * 0.5, size.height * 0.5};
  layout.labelInset = f.labelInset;
  const double rx = std::max(layout.center.x - f.marginX, smallestAxis);
  const double ry = std::max(layout.center.y - f.marginY, smallestAxis);
  layout.hostRadius.width = std::min(f.widthFactor * ry, rx);
  layout.hostRadius.height = std::min(layout.hostRadius.width, ry);
  layout.appRadius = {layout.hostRadius.width * 0.5, layout.hostRadius.height * 0.5};
  if (graph.hosts.empty()) return layout;

  double total = 0;
  for (const MapGraph::RegionGroup& group : graph.regions)
    total += static_cast<double>(group.hostIds.size()) + regionWeight;
  const double available = 2 * pi - regionGap * static_cast<double>(graph.regions.size());
  double start = firstArcStart;
  for (const MapGraph::RegionGroup& group : graph.regions) {
    const double span = (static_cast<double>(group.hostIds.size()) + regionWeight) * available / total;
    layout.arcs.push_back({group.region, start, start + span});
    const double n = static_cast<double>(group.hostIds.size());
    for (std::size_t j = 0; j < group.hostIds.size(); ++j) {
      const double angle = start + span * (static_cast<double>(j) + 0.5) / n;
      layout.angles[group.hostIds[j]] = angle;
      layout.hostIndex[group.hostIds[j]] = static_cast<int>(j);
      layout.positions[group.hostIds[j]] = onEllipse(layout.center, layout.hostRadius, angle);
    }
    start += span + regionGap;
  }

  std::unordered_map<std::string, std::pair<double, double>> directions;
  for (const MapGraph::Edge& edge : graph.edges) {
    auto angle = layout.angles.find(edge.hostId);
    if (angle == layout.angles.end()) continue;
    auto& [cosines, sines] = directions[edge.appId];
    cosines += std::cos(angle->second);
    sines += std::sin(angle->second);
  }
  std::vector<double> preferred;
  for (const MapGraph::AppNode& app : graph.apps) {
    auto found = directions.find(app.id);
    const bool none = found == directions.end() || (found->second.first == 0 && found->second.second == 0);
    preferred.push_back(none ? -pi / 2 : std::atan2(found->second.second, found->second.first));
  }
  const double minGap = std::min(2 * pi / static_cast<double>(std::max<std::size_t>(graph.apps.size(), 1)), programGap);
  const std::vector<double> angles = spread(std::move(preferred), minGap);
  for (std::size_t at = 0; at < graph.apps.size(); ++at) {
    layout.angles[graph.apps[at].id] = angles[at];
    layout.positions[graph.apps[at].id] = onEllipse(layout.center, layout.appRadius, angles[at]);
  }
  const std::vector<std::size_t> order = clockwiseOrder(angles);
  for (std::size_t k = 0; k < order.size(); ++k) layout.ranks[graph.apps[order[k]].id] = static_cast<int>(k);
  return layout;
}

}  // namespace corvane
