// The labels beside the world's marks: which are placed, where, and that the flat map, the globe
// and the Mini Earth draw them.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "corvane/app/map/MapLabel.hpp"
#include "corvane/app/map/MapLabelLayer.hpp"
#include "corvane/app/map/WorldMapRenderer.hpp"

namespace corvane {
namespace {

MapLabel label(const std::string& id, StagePoint at, double priority, bool forced = false) {
  return {
      .id = id, .point = at, .title = id, .detail = "", .colour = Qt::white, .priority = priority, .forced = forced};
}

// Seven points a character, as a stand-in for the fonts.
double sevenEach(const MapLabel& l) { return 7.0 * double(std::max(l.title.size(), l.detail.size())); }

bool inside(const LabelBox& box, double width, double height) {
  return box.x >= maplabels::margin && box.y >= maplabels::margin && box.x + box.width <= width - maplabels::margin &&
         box.y + box.height <= height - maplabels::margin;
}

struct Case {
  const char* name;
  std::vector<MapLabel> labels;
  std::size_t limit;
  double width, height;
  std::optional<std::vector<std::string>> placed;  // ids in placing order, where the case fixes them
  std::vector<std::string> clamped;
};

std::vector<Case> cases() {
  std::vector<Case> out;
  // A cluster of twelve marks 6 points apart, a forced one in the middle of it.
  std::vector<MapLabel> cluster;
  for (int i = 0; i < 12; ++i) cluster.push_back(label("d" + std::to_string(i), {300.0 + i * 6, 200}, 12.0 - i));
  cluster[6].forced = true;
  cluster[6].priority = 1e12;
  out.push_back({"ACrowdKeepsItsForcedLabelAndPlacesTheRestWhereFree", cluster, 10, 800, 500, std::nullopt, {}});

  // The limit counts every label placed; forced ones go past it.
  std::vector<MapLabel> spread;
  for (int i = 0; i < 6; ++i) spread.push_back(label("s" + std::to_string(i), {100.0, 40.0 + i * 80}, 10.0 - i));
  spread.push_back(label("home", {600, 250}, 1e13, true));
  spread.push_back(label("focus", {600, 400}, 1e12, true));
  out.push_back({"TheLimitCountsEveryLabelAndForcedOnesGoPastIt",
                 spread,
                 3,
                 800,
                 500,
                 std::vector<std::string>{"home", "focus", "s0"},
                 {}});

  // A mark in a corner: its label goes where it stays inside the view.
  out.push_back({"ACornerMarkLabelsInward",
                 {label("corner.example", {790, 490}, 5), label("other", {10, 10}, 4)},
                 10,
                 800,
                 500,
                 std::vector<std::string>{"corner.example", "other"},
                 {}});

  // A view lower than a box and its margins: the forced label is clamped, the other left out.
  out.push_back({"ATinyViewClampsTheForcedLabelAndDropsTheOther",
                 {label("quiet", {40, 20}, 5), label("home", {50, 20}, 1e13, true)},
                 10,
                 120,
                 36,
                 std::vector<std::string>{"home"},
                 {"home"}});
  // Nothing to place, or a limit of none with nothing forced.
  out.push_back({"ALimitOfNoneLeavesOnlyForcedLabels",
                 {label("a", {200, 200}, 3), label("b", {400, 200}, 2)},
                 0,
                 800,
                 500,
                 std::vector<std::string>{},
                 {}});
  return out;
}

TEST(MapLabels, PlacementTable) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const auto placed = maplabels::place(c.labels, sevenEach, c.limit, c.width, c.height);
    std::vector<std::string> ids, clamped;
    std::size_t unforced = 0;
    for (const PlacedLabel& p : placed) {
      ids.push_back(p.label.id);
      if (p.clamped) clamped.push_back(p.label.id);
      if (!p.label.forced) ++unforced;
      EXPECT_EQ(p.box.height, maplabels::boxHeight);
      EXPECT_EQ(p.box.width, sevenEach(p.label) + maplabels::padding);
    }
    // Every forced label is placed.
    for (const MapLabel& l : c.labels)
      if (l.forced) {
        EXPECT_NE(std::find(ids.begin(), ids.end(), l.id), ids.end()) << l.id;
      }
    // Unforced labels only while fewer than the limit were placed.
    EXPECT_LE(unforced, c.limit);
    if (c.placed) {
      EXPECT_EQ(ids, *c.placed);
    }
    EXPECT_EQ(clamped, c.clamped);
    for (std::size_t i = 0; i < placed.size(); ++i) {
      const PlacedLabel& p = placed[i];
      // Clamped or not, a box keeps to the view when it fits in it.
      if (p.box.width + 2 * maplabels::margin <= c.width && p.box.height + 2 * maplabels::margin <= c.height) {
        EXPECT_TRUE(inside(p.box, c.width, c.height)) << p.label.id;
      }
      if (p.clamped) continue;
      // A freely placed box covers no earlier box and no other label's mark.
      for (std::size_t j = 0; j < i; ++j) EXPECT_FALSE(p.box.overlaps(placed[j].box)) << p.label.id;
      for (const MapLabel& other : c.labels) {
        if (other.id == p.label.id) continue;
        const LabelBox square{other.point.x - 8, other.point.y - 8, 16, 16};
        EXPECT_FALSE(p.box.overlaps(square)) << p.label.id << " covers " << other.id;
      }
    }
    // Placed by descending priority.
    for (std::size_t i = 1; i < placed.size(); ++i) EXPECT_GE(placed[i - 1].label.priority, placed[i].label.priority);
  }
}

TEST(MapLabels, TheCrowdedForcedLabelIsPlacedAndAClampedOneStaysNearItsPoint) {
  const auto all = cases();
  const auto& crowd = all[0];
  const auto placed = maplabels::place(crowd.labels, sevenEach, crowd.limit, crowd.width, crowd.height);
  ASSERT_FALSE(placed.empty());
  EXPECT_EQ(placed.front().label.id, "d6");
  EXPECT_FALSE(placed.front().clamped);
  // Some of the crowd find a place off the cluster; those that cannot are left out, not stacked.
  EXPECT_GT(placed.size(), 3U);
  EXPECT_LT(placed.size(), crowd.labels.size());

  const auto& tiny = all[3];
  const auto clamped = maplabels::place(tiny.labels, sevenEach, tiny.limit, tiny.width, tiny.height);
  ASSERT_EQ(clamped.size(), 1U);
  // Beside its point (the first offset, east), pulled inside the view where the view has room.
  EXPECT_EQ(clamped[0].box.x, 50 + maplabels::distances[0]);
  EXPECT_EQ(clamped[0].box.y, maplabels::margin);
}

TEST(MapLabels, OffsetsTryEightDirectionsAtEveryDistanceNearestFirst) {
  const auto boxes = maplabels::candidates({100, 100}, 50);
  ASSERT_EQ(boxes.size(), 8 * std::size(maplabels::distances));
  EXPECT_EQ(boxes[0], (LabelBox{110, 85, 50, 30}));  // east
  EXPECT_EQ(boxes[1], (LabelBox{40, 85, 50, 30}));   // west
  EXPECT_EQ(boxes[6], (LabelBox{75, 60, 50, 30}));   // north
  EXPECT_EQ(boxes[7], (LabelBox{75, 110, 50, 30}));  // south
  EXPECT_EQ(boxes[8].x, 122);                        // east, one distance further
}

// Two countries and this computer's place, for the frames below.
WorldAssets world() {
  auto file = std::make_shared<WorldFile>();
  return {.world = file, .home = HomePlace{.code = "DE", .name = "Germany", .coord = {10, 51}}};
}

MapDestination destination(const std::string& id, GeoCoord at, int allowed, int asked, int denied) {
  MapDestination d;
  d.id = id;
  d.allowed = allowed;
  d.asked = asked;
  d.denied = denied;
  d.place.coord = at;
  d.place.country = "US";
  return d;
}

TEST(MapLabels, TheFlatMapAndTheGlobeDrawTheLabelsOfTheirMarks) {
  const WorldAssets assets = world();
  WorldMapData data;
  data.destinations = {destination("busy.example", {-100, 40}, 30, 0, 0),
                       destination("quiet.example", {139, 35}, 1, 0, 0),
                       destination("far.example", {-150, -20}, 2, 0, 0)};
  for (const bool globe : {false, true}) {
    SCOPED_TRACE(globe ? "globe" : "flat");
    const WorldFrame frame{.assets = assets,
                           .data = data,
                           .camera = {.width = 900, .height = 520, .globe = globe, .centre = {-40, 20}},
                           .selection = std::string("quiet.example")};
    WorldMapRenderer renderer;
    QImage image(900, 520, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    renderer.paint(painter, frame);
    painter.end();
    std::vector<std::string> ids;
    for (const PlacedLabel& p : renderer.drawnLabels()) {
      ids.push_back(p.label.id);
      EXPECT_TRUE(inside(p.box, 900, 520)) << p.label.id;
    }
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids[0], "home");
    const auto& home = renderer.drawnLabels()[0];
    EXPECT_EQ(home.label.title, "This computer");
    EXPECT_EQ(home.label.detail, "Germany");
    EXPECT_NE(std::find(ids.begin(), ids.end(), "busy.example"), ids.end());
    if (globe) {
      // Japan lies behind a globe turned to the Atlantic, but a selected mark there has no label.
      EXPECT_EQ(std::find(ids.begin(), ids.end(), "quiet.example"), ids.end());
    } else {
      ASSERT_GE(ids.size(), 2U);
      EXPECT_EQ(ids[1], "quiet.example");  // the selection outranks a busier destination
      EXPECT_TRUE(renderer.drawnLabels()[1].label.forced);
    }
    EXPECT_GE(home.box.width, 50);
  }
}

TEST(MapLabels, BoxesTakeTheWidthOfTheirWiderTextInTheLabelFonts) {
  QImage image(600, 300, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  QPainter painter(&image);
  std::vector<MapLabel> labels{{.id = "a",
                                .point = {100, 150},
                                .title = "a.example",
                                .detail = "North America, approximate",
                                .colour = Qt::red,
                                .priority = 2,
                                .forced = true},
                               {.id = "b", .point = {400, 150}, .title = "b", .detail = "", .priority = 1}};
  const auto placed = WorldMapRenderer::drawLabels(painter, labels, 10, 600, 300);
  painter.end();
  ASSERT_EQ(placed.size(), 2U);
  // The longer detail sets the first box's width; a one-letter title makes a narrow box.
  EXPECT_GT(placed[0].box.width, placed[1].box.width + 60);
  // The forced label's border is its colour.
  const LabelBox& box = placed[0].box;
  const QColor edge = image.pixelColor(int(box.x + box.width / 2), int(box.y));
  EXPECT_GT(edge.red(), 150);
  EXPECT_LT(edge.green(), 80);
}

TEST(MapLabels, TheMiniEarthLayerDrawsThroughTheSameDrawer) {
  MapLabelLayer layer;
  layer.setSize({400, 300});
  layer.setLabels({label("home", {200, 150}, 1e13, true), label("x", {210, 150}, 1)}, 10);
  QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  layer.paint(&painter);
  painter.end();
  ASSERT_GE(layer.drawn().size(), 1U);
  EXPECT_EQ(layer.drawn()[0].label.id, "home");
}

}  // namespace
}  // namespace corvane
