// The ring map's layout: the ellipses of each style, the regions' arcs and the programs' spreading.

#include "corvane/app/overview/MapLayout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvane {
namespace {

constexpr double pi = std::numbers::pi;

MapGraph::RegionGroup group(GeoRegion region, std::vector<std::string> hostIds) {
  return {.region = region, .hostIds = std::move(hostIds)};
}

MapGraph graphWithHosts(const std::vector<MapGraph::RegionGroup>& regions) {
  MapGraph graph;
  graph.regions = regions;
  for (const auto& region : regions) {
    for (const auto& id : region.hostIds) graph.hosts.push_back({.id = id, .region = region.region});
  }
  return graph;
}

TEST(MapLayout, EachStyleHasItsMarginsAndEllipses) {
  struct Case {
    MapStyle style;
    MapSize size;
    MapPoint center;
    MapSize host, app;
    double inset;
  };
  const Case cases[] = {
      {MapStyle::ambient, {400, 300}, {200, 150}, {182, 136}, {91, 68}, 18},
      {MapStyle::full, {1000, 700}, {500, 350}, {392, 292}, {196, 146}, 108},
      // Both axes at their floor of 40: the ellipse reaches beyond the drawing.
      {MapStyle::ambient, {60, 40}, {30, 20}, {40, 40}, {20, 20}, 18},
  };
  for (const Case& c : cases) {
    const MapLayout layout = MapLayout::build(MapGraph{}, c.style, c.size);
    EXPECT_EQ(layout.size, c.size);
    EXPECT_EQ(layout.center, c.center);
    EXPECT_EQ(layout.hostRadius, c.host) << c.size.width;
    EXPECT_EQ(layout.appRadius, c.app) << c.size.width;
    EXPECT_EQ(layout.labelInset, c.inset);
    EXPECT_TRUE(layout.positions.empty());
    EXPECT_TRUE(layout.angles.empty());
    EXPECT_TRUE(layout.arcs.empty());
    EXPECT_TRUE(layout.ranks.empty());
    EXPECT_TRUE(layout.hostIndex.empty());
  }
}

TEST(MapLayout, OneHostSitsStraightBelowTheCentre) {
  const MapGraph graph = graphWithHosts({group(GeoRegion::europe, {"europe|a.example"})});
  const MapLayout layout = MapLayout::build(graph, MapStyle::ambient, {400, 300});
  ASSERT_EQ(layout.arcs.size(), 1u);
  EXPECT_NEAR(layout.arcs[0].start, -pi / 2 + 0.08, 1e-12);
  EXPECT_NEAR(layout.arcs[0].end, 3 * pi / 2 - 0.08, 1e-12);
  EXPECT_NEAR(layout.angles.at("europe|a.example"), pi / 2, 1e-12);
  EXPECT_NEAR(layout.positions.at("europe|a.example").x, 200, 1e-9);
  EXPECT_NEAR(layout.positions.at("europe|a.example").y, 150 + 136, 1e-9);
}

TEST(MapLayout, RegionsShareTheCircleByTheirHostsWithEqualGaps) {
  const MapGraph graph =
      graphWithHosts({group(GeoRegion::northAmerica, {"n|1"}), group(GeoRegion::europe, {"e|1", "e|2", "e|3"})});
  const MapLayout layout = MapLayout::build(graph, MapStyle::full, {1000, 700});
  ASSERT_EQ(layout.arcs.size(), 2u);
  EXPECT_EQ(layout.arcs[0].region, GeoRegion::northAmerica);
  EXPECT_NEAR(layout.arcs[0].start, -1.4908, 1e-4);
  EXPECT_NEAR(layout.arcs[0].end, 0.61386, 1e-5);
  EXPECT_NEAR(layout.arcs[1].start, 0.77386, 1e-5);
  EXPECT_NEAR(layout.arcs[1].end, 4.63239, 1e-5);
  EXPECT_NEAR(layout.angles.at("n|1"), -0.43847, 1e-5);
  EXPECT_NEAR(layout.angles.at("e|1"), 1.41695, 1e-5);
  EXPECT_NEAR(layout.angles.at("e|2"), 2.70312, 1e-5);
  EXPECT_NEAR(layout.angles.at("e|3"), 3.9893, 1e-4);
  EXPECT_EQ(layout.hostIndex.at("n|1"), 0);
  EXPECT_EQ(layout.hostIndex.at("e|3"), 2);
  // The gap across the top is as wide as the one between the arcs.
  EXPECT_NEAR(layout.arcs[0].start + 2 * pi - layout.arcs[1].end, 0.16, 1e-12);
}

MapGraph programsTowards(const std::vector<std::string>& hostOfEach, const MapGraph& hosts) {
  MapGraph graph = hosts;
  for (std::size_t at = 0; at < hostOfEach.size(); ++at) {
    const std::string id = "path:/p" + std::to_string(at);
    graph.apps.push_back({.id = id});
    if (!hostOfEach[at].empty())
      graph.edges.push_back({.id = id + "->" + hostOfEach[at], .appId = id, .hostId = hostOfEach[at]});
  }
  return graph;
}

TEST(MapLayout, ProgramsTurnTowardsTheirHostsAndSpreadApart) {
  const MapGraph below = graphWithHosts({group(GeoRegion::europe, {"e|1"})});  // the host at pi/2
  struct Case {
    const char* name;
    std::vector<std::string> hostOfEach;
    std::vector<double> angles;
  };
  const Case cases[] = {
      {"one program, not spread", {"e|1"}, {pi / 2}},
      {"one program without links points up", {""}, {-pi / 2}},
      {"two on one direction go 0.21 either side", {"e|1", "e|1"}, {pi / 2 - 0.21, pi / 2 + 0.21}},
  };
  for (const Case& c : cases) {
    const MapLayout layout = MapLayout::build(programsTowards(c.hostOfEach, below), MapStyle::ambient, {400, 300});
    for (std::size_t at = 0; at < c.angles.size(); ++at) {
      EXPECT_NEAR(layout.angles.at("path:/p" + std::to_string(at)), c.angles[at], 1e-6) << c.name << " " << at;
    }
  }
  // Three programs towards one host below: the middle one stays, the others go 0.42 either side.
  const MapLayout layout =
      MapLayout::build(programsTowards({"e|1", "e|1", "e|1"}, below), MapStyle::ambient, {400, 300});
  EXPECT_NEAR(layout.angles.at("path:/p0"), pi / 2 - 0.42, 1e-6);
  EXPECT_NEAR(layout.angles.at("path:/p1"), pi / 2, 1e-6);
  EXPECT_NEAR(layout.angles.at("path:/p2"), pi / 2 + 0.42, 1e-6);
  EXPECT_NEAR(layout.positions.at("path:/p1").y, 150 + 68, 1e-6);
  EXPECT_EQ(layout.ranks.at("path:/p0"), 0);
  EXPECT_EQ(layout.ranks.at("path:/p2"), 2);
  // Straight up, the first is pushed past the top and kept so: it is not normalised again.
  const std::vector<double> spread = MapLayout::spread({-pi / 2, -pi / 2, -pi / 2}, 0.42);
  EXPECT_NEAR(spread[0], -pi / 2 - 0.42, 1e-6);
  EXPECT_NEAR(spread[1], -pi / 2, 1e-6);
  EXPECT_NEAR(spread[2], -pi / 2 + 0.42, 1e-6);
  // Ranks follow the clockwise order from the top, whatever the order of the programs.
  const MapGraph left = graphWithHosts({group(GeoRegion::europe, {"e|1"}), group(GeoRegion::africa, {"a|1"})});
  const MapLayout turned = MapLayout::build(programsTowards({"a|1", "e|1"}, left), MapStyle::ambient, {400, 300});
  EXPECT_EQ(turned.ranks.at("path:/p1"), 0);
  EXPECT_EQ(turned.ranks.at("path:/p0"), 1);
}

TEST(MapLayout, ManyProgramsWantASmallerGap) {
  // Twenty programs without links all prefer the top; they are spread by 2 pi / 20, not 0.42.
  std::vector<std::string> none(20, "");
  const MapGraph graph = programsTowards(none, graphWithHosts({group(GeoRegion::europe, {"e|1"})}));
  const MapLayout layout = MapLayout::build(graph, MapStyle::ambient, {400, 300});
  const std::vector<double> up(20, -pi / 2);
  const std::vector<double> wanted = MapLayout::spread(up, 2 * pi / 20);
  ASSERT_NE(wanted, MapLayout::spread(up, 0.42));
  for (std::size_t at = 0; at < 20; ++at) {
    EXPECT_DOUBLE_EQ(layout.angles.at("path:/p" + std::to_string(at)), wanted[at]) << at;
  }
  // The pushes move outwards from the crowded direction, keeping the programs' order.
  EXPECT_TRUE(std::ranges::is_sorted(wanted));
  EXPECT_LT(wanted.front(), -pi / 2);
  EXPECT_GT(wanted.back(), -pi / 2);
}

TEST(MapLayout, NormalisedAnglesRunFromTheTopClockwise) {
  const double cases[][2] = {{0, 0},       {-pi / 2, -pi / 2}, {-pi / 2 - 0.1, 3 * pi / 2 - 0.1}, {3 * pi / 2, -pi / 2},
                             {5 * pi, pi}, {-5 * pi, pi}};
  for (const auto& c : cases) EXPECT_NEAR(MapLayout::normalised(c[0]), c[1], 1e-12) << c[0];
  EXPECT_EQ(MapLayout::spread({1.0}, 0.42), std::vector<double>{1.0});
  EXPECT_TRUE(MapLayout::spread({}, 0.42).empty());
}

}  // namespace
}  // namespace corvane
