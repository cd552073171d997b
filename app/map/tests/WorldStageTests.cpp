// The world stage: its projections and camera, the earth it draws and keeps, the arcs and nodes,
// the camera's motion on a manual clock, and when the item ticks.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <numbers>

#include "corvane/app/map/WorldStage.hpp"

namespace corvane {
namespace {

using worldprojection::flatHalfHeight;
using worldprojection::flatHalfWidth;

std::vector<GeoCoord> square(double lon0, double lat0, double lon1, double lat1) {
  return {{lon0, lat0}, {lon1, lat0}, {lon1, lat1}, {lon0, lat1}};
}

// Two countries: "XX" around the meeting of the equator and the prime meridian, and "HH", this
// computer's, in Asia.
WorldAssets tinyWorld() {
  auto world = std::make_shared<WorldFile>();
  world->countries.push_back({.code = "XX", .centre = {0, 0}, .rings = {square(-20, -20, 20, 20)}});
  world->countries.push_back({.code = "HH", .centre = {110, 40}, .rings = {square(100, 30, 120, 50)}});
  for (double lon = -18; lon <= 18; lon += 6)
    for (double lat = -18; lat <= 18; lat += 6) world->dots.push_back({lon, lat});
  return {.world = world, .home = HomePlace{.code = "HH", .name = "Home", .coord = {110, 40}}};
}

MapDestination destination(const std::string& id, GeoCoord at, int allowed, int denied) {
  MapDestination d;
  d.id = id;
  d.allowed = allowed;
  d.denied = denied;
  d.place.coord = at;
  return d;
}

QImage render(WorldMapRenderer& renderer, const WorldFrame& frame) {
  QImage image(int(frame.camera.width), int(frame.camera.height), QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  renderer.paint(painter, frame);
  return image;
}

QColor at(const QImage& image, StagePoint p) { return image.pixelColor(int(std::lround(p.x)), int(std::lround(p.y))); }

// The same colour, drawn over the map's background where it is translucent.
bool near(QColor seen, QColor ink) {
  const QColor back = MapInk::background();
  const double a = ink.alphaF();
  const auto mix = [&](double c, double b) { return c * a + b * (1 - a); };
  return std::abs(seen.redF() - mix(ink.redF(), back.redF())) < 0.03 &&
         std::abs(seen.greenF() - mix(ink.greenF(), back.greenF())) < 0.03 &&
         std::abs(seen.blueF() - mix(ink.blueF(), back.blueF())) < 0.03;
}

int pixelsNear(const QImage& image, QColor ink) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (near(image.pixelColor(x, y), ink)) ++count;
  return count;
}

// Pixels over "XX" (inside its outline) that are not the ocean.
int inkedPixels(const QImage& image, const WorldCamera& camera, QColor ocean) {
  const StagePoint topLeft = camera.place({-17, 17}), bottomRight = camera.place({17, -17});
  int count = 0;
  for (int y = int(topLeft.y); y < int(bottomRight.y); ++y)
    for (int x = int(topLeft.x); x < int(bottomRight.x); ++x)
      if (!near(image.pixelColor(x, y), ocean)) ++count;
  return count;
}

TEST(WorldProjection, NaturalEarthSpansItsFrameAndIsSymmetric) {
  struct Case {
    GeoCoord coord;
    double x, y;
  };
  const Case cases[] = {{{0, 0}, 0, 0},
                        {{180, 0}, flatHalfWidth, 0},
                        {{-180, 0}, -flatHalfWidth, 0},
                        {{0, 90}, 0, flatHalfHeight},
                        {{0, -90}, 0, -flatHalfHeight},
                        // The poles are lines, shorter than the equator: the rounded corners.
                        {{180, 90}, 1.5055564, flatHalfHeight}};
  for (const Case& c : cases) {
    const StagePoint p = worldprojection::naturalEarth(c.coord);
    EXPECT_NEAR(p.x, c.x, 1e-6) << c.coord.lon << "," << c.coord.lat;
    EXPECT_NEAR(p.y, c.y, 1e-6) << c.coord.lon << "," << c.coord.lat;
  }
  double previous = -10;
  for (double lat = -90; lat <= 90; lat += 7.5) {
    const StagePoint p = worldprojection::naturalEarth({37, lat}), mirror = worldprojection::naturalEarth({-37, -lat});
    EXPECT_NEAR(p.x, -mirror.x, 1e-12);
    EXPECT_NEAR(p.y, -mirror.y, 1e-12);
    EXPECT_GT(p.y, previous) << lat;  // north stays up, without folds
    previous = p.y;
  }
}

TEST(WorldProjection, TheGlobeShowsOnlyTheHemisphereFacingTheViewer) {
  struct Case {
    GeoCoord coord, centre;
    double x, y;
    bool front;
  };
  const Case cases[] = {
      {{0, 0}, {0, 0}, 0, 0, true},        {{90, 0}, {0, 0}, 1, 0, true},
      {{0, 90}, {0, 0}, 0, 1, true},       {{180, 0}, {0, 0}, 0, 0, false},
      {{-100, 10}, {0, 0}, 0, 0, false},   {{10, 50}, {10, 50}, 0, 0, true},
      {{190, -50}, {10, 50}, 0, 0, false}, {{10, 90}, {10, 50}, 0, std::cos(50 * std::numbers::pi / 180), true}};
  for (const Case& c : cases) {
    const auto o = worldprojection::orthographic(c.coord, c.centre);
    EXPECT_EQ(o.front, c.front) << c.coord.lon << "," << c.coord.lat;
    if (c.front) {
      EXPECT_NEAR(o.x, c.x, 1e-5) << c.coord.lon << "," << c.coord.lat;
      EXPECT_NEAR(o.y, c.y, 1e-5) << c.coord.lon << "," << c.coord.lat;
    }
  }
}

TEST(WorldCamera, TheWholeWorldFitsAndAZoomCentresItsPlace) {
  const WorldCamera world{.width = 1200, .height = 700};
  for (const GeoCoord edge : {GeoCoord{-180, 0}, GeoCoord{180, 0}, GeoCoord{0, 90}, GeoCoord{0, -90}}) {
    const StagePoint p = world.place(edge);
    EXPECT_GE(p.x, 0);
    EXPECT_LE(p.x, 1200);
    EXPECT_GE(p.y, 0);
    EXPECT_LE(p.y, 700);
  }
  // The map fills the width of this stage up to its margin, and the height of a wider one.
  EXPECT_NEAR(world.place({180, 0}).x - world.place({-180, 0}).x, 1200 * 0.96, 1e-6);
  const WorldCamera wide{.width = 1600, .height = 500};
  EXPECT_NEAR(wide.place({0, -90}).y - wide.place({0, 90}).y, 500 * 0.96, 1e-6);
  const WorldCamera europe{.width = 1200, .height = 700, .zoom = 3, .centre = {10, 50}};
  EXPECT_NEAR(europe.place({10, 50}).x, 600, 1e-9);
  EXPECT_NEAR(europe.place({10, 50}).y, 350, 1e-9);
  EXPECT_NEAR(europe.scale(), world.scale() * 3, 1e-9);
  const WorldCamera globe{.width = 800, .height = 600, .globe = true, .centre = {10, 50}};
  EXPECT_FALSE(globe.project({-170, -50}));
  ASSERT_TRUE(globe.project({10, 50}));
  EXPECT_EQ(*globe.project({10, 50}), (StagePoint{400, 300}));
}

TEST(WorldMapRenderer, DrawsLandHomeAndOceanInTheLooksColoursAndKeepsTheEarth) {
  const WorldAssets assets = tinyWorld();
  const WorldMapData data;
  WorldMapRenderer renderer;
  WorldFrame frame{.assets = assets, .data = data, .camera = {.width = 600, .height = 320}};
  const MapInk::Terrain instrument = MapInk::terrain(MapLook::instrument);
  QImage image = render(renderer, frame);
  EXPECT_TRUE(near(at(image, frame.camera.place({5, 5})), *instrument.land));
  EXPECT_TRUE(near(at(image, frame.camera.place({112, 44})), *instrument.home));
  EXPECT_TRUE(near(at(image, frame.camera.place({-100, -45})), instrument.ocean));
  EXPECT_EQ(renderer.earthsDrawn(), 1);
  render(renderer, frame);
  EXPECT_EQ(renderer.earthsDrawn(), 1) << "an unchanged earth is copied, not drawn again";

  // The dot matrix draws its dots, not the land's fill.
  frame.look = MapLook::dots;
  image = render(renderer, frame);
  EXPECT_EQ(renderer.earthsDrawn(), 2);
  EXPECT_FALSE(near(at(image, frame.camera.place({3, 3})), *instrument.land));
  EXPECT_TRUE(near(at(image, frame.camera.place({3, 3})), MapInk::terrain(MapLook::dots).ocean));
  EXPECT_GT(inkedPixels(image, frame.camera, MapInk::terrain(MapLook::dots).ocean), 20);

  // Each change of zoom, size or assets draws it once more.
  frame.camera.zoom = 2;
  render(renderer, frame);
  frame.camera.width = 640;
  render(renderer, frame);
  const WorldAssets placeholder;
  WorldFrame empty{.assets = placeholder, .data = data, .camera = frame.camera, .look = frame.look};
  image = render(renderer, empty);
  EXPECT_EQ(renderer.earthsDrawn(), 5);
  EXPECT_EQ(inkedPixels(image, empty.camera, MapInk::terrain(MapLook::dots).ocean), 0) << "the placeholder has no land";
}

TEST(WorldMapRenderer, TheGlobeHidesWhatLiesBehindIt) {
  const WorldAssets assets = tinyWorld();
  WorldMapData data;
  data.destinations.push_back(destination("far.example", {180, 0}, 0, 5));
  WorldMapRenderer renderer;
  const WorldAssets noHome{.world = assets.world};
  WorldFrame frame{
      .assets = noHome, .data = data, .camera = {.width = 400, .height = 400, .globe = true, .centre = {0, 0}}};
  const QColor red = MapInk::verdict(Verdict::deny);
  EXPECT_EQ(pixelsNear(render(renderer, frame), red), 0);
  EXPECT_TRUE(
      near(at(render(renderer, frame), frame.camera.place({5, 5})), *MapInk::terrain(MapLook::instrument).land));
  frame.camera.centre = {170, 0};
  const QImage turned = render(renderer, frame);
  EXPECT_GT(pixelsNear(turned, red), 10);
  EXPECT_FALSE(near(at(turned, frame.camera.place({180, 0})), MapInk::terrain(MapLook::instrument).ocean));
}

// Land across the globe's limb is drawn up to its edge and never past it, in every look: the
// rings lie on the disc, so the globe needs no clip for them. Off the disc the globe with the
// land is the globe without it, pixel for pixel.
TEST(WorldMapRenderer, LandAcrossTheLimbStaysOnTheDisc) {
  auto world = std::make_shared<WorldFile>();
  world->countries.push_back({.code = "XX", .centre = {90, 0}, .rings = {square(60, -50, 130, 50)}});
  // The dot matrix's dots over the same land, up to the limb and past it.
  for (double lon = 60; lon <= 130; lon += 2)
    for (double lat = -50; lat <= 50; lat += 5) world->dots.push_back({lon, lat});
  const WorldAssets assets{.world = world};
  const WorldAssets bare{.world = std::make_shared<WorldFile>()};
  const WorldMapData data;
  for (const MapLook look : allMapLooks) {
    const WorldCamera camera{.width = 400, .height = 400, .globe = true, .centre = {0, 0}};
    WorldMapRenderer renderer, bareRenderer;
    const QImage image = render(renderer, {.assets = assets, .data = data, .camera = camera, .look = look});
    const QImage without = render(bareRenderer, {.assets = bare, .data = data, .camera = camera, .look = look});
    const double radius = camera.scale();
    int inside = 0, outside = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (image.pixel(x, y) == without.pixel(x, y)) continue;
        (std::hypot(x + 0.5 - 200, y + 0.5 - 200) > radius + 1.5 ? outside : inside) += 1;
      }
    }
    EXPECT_GT(inside, 50) << "look " << static_cast<int>(look) << " drew no land";
    EXPECT_EQ(outside, 0) << "look " << static_cast<int>(look);
  }
}

TEST(WorldMapRenderer, ArcsRunFromHomeAndHitsTakeTheNearestNode) {
  const WorldAssets assets = tinyWorld();
  WorldMapData data;
  data.destinations.push_back(destination("a.example", {-60, 10}, 3, 0));
  data.destinations.push_back(destination("b.example", {-58, 10}, 0, 3));
  data.destinations.push_back(destination("c.example", {30, -30}, 1, 0));
  const WorldFrame frame{.assets = assets, .data = data, .camera = {.width = 1200, .height = 700}};
  const GeoCoord home = assets.home->coord;
  for (double bend : {-1.0, 0.0, 1.0}) {
    const auto start = WorldMapRenderer::arcPoint(frame.camera, home, {-60, 10}, bend, 0);
    const auto end = WorldMapRenderer::arcPoint(frame.camera, home, {-60, 10}, bend, 1);
    ASSERT_TRUE(start && end);
    EXPECT_NEAR(start->x, frame.camera.place(home).x, 1e-9);
    EXPECT_NEAR(end->y, frame.camera.place({-60, 10}).y, 1e-9);
  }
  // Arcs to one place bow apart: the more bend, the further from the plain great circle.
  const StagePoint plain = frame.camera.place(home.interpolated({-60, 10}, 0.5));
  double previous = 0;
  for (double bend : {-1.0, 0.0, 1.0}) {
    const auto p = WorldMapRenderer::arcPoint(frame.camera, home, {-60, 10}, bend, 0.5);
    const double away = std::hypot(p->x - plain.x, p->y - plain.y);
    EXPECT_GT(away, previous + 10) << bend;
    previous = away;
  }

  const StagePoint a = frame.camera.place({-60, 10}), b = frame.camera.place({-58, 10});
  EXPECT_EQ(WorldMapRenderer::hitTest(frame, {a.x + 1, a.y}), "a.example");
  EXPECT_EQ(WorldMapRenderer::hitTest(frame, {b.x - 1, b.y}), "b.example");
  EXPECT_EQ(WorldMapRenderer::hitTest(frame, {a.x, a.y + 9}), std::nullopt);

  WorldMapRenderer renderer;
  const QImage image = render(renderer, frame);
  EXPECT_TRUE(near(at(image, b), MapInk::verdict(Verdict::deny)));
  EXPECT_TRUE(near(at(image, frame.camera.place({30, -30})), MapInk::verdict(Verdict::allow)));
}

// The verdict whose colour is nearest to the most saturated pixel within a pixel of `p`.
Verdict verdictAround(const QImage& image, StagePoint p) {
  QColor best = image.pixelColor(int(p.x), int(p.y));
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const QColor c = image.pixelColor(int(std::lround(p.x)) + dx, int(std::lround(p.y)) + dy);
      if (c.hsvSaturationF() > best.hsvSaturationF()) best = c;
    }
  Verdict nearest = Verdict::allow;
  double distance = 1e9;
  for (const Verdict v : {Verdict::allow, Verdict::ask, Verdict::deny}) {
    const QColor ink = MapInk::verdict(v);
    const double d = std::hypot(best.redF() - ink.redF(), best.greenF() - ink.greenF(), best.blueF() - ink.blueF());
    if (d < distance) distance = d, nearest = v;
  }
  return nearest;
}

TEST(WorldMapRenderer, ArcsToOnePlaceFanOutEachInItsVerdictsColourOnTheMapAndTheGlobe) {
  const WorldAssets assets = tinyWorld();
  WorldMapData data;
  const std::array<Verdict, 3> verdicts{Verdict::allow, Verdict::ask, Verdict::deny};
  for (int i = 0; i < 3; ++i) {
    MapDestination d = destination("d" + std::to_string(i), {60, 10}, 0, 0);
    (verdicts[std::size_t(i)] == Verdict::allow ? d.allowed
     : verdicts[std::size_t(i)] == Verdict::ask ? d.asked
                                                : d.denied) = 5;
    d.bend = -1.0 + i;
    data.destinations.push_back(d);
  }
  for (const bool globe : {false, true}) {
    SCOPED_TRACE(globe ? "globe" : "flat");
    const WorldFrame frame{
        .assets = assets, .data = data, .camera = {.width = 1200, .height = 700, .globe = globe, .centre = {85, 25}}};
    WorldMapRenderer renderer;
    const QImage image = render(renderer, frame);
    std::vector<StagePoint> middles;
    for (int i = 0; i < 3; ++i) {
      const auto p = WorldMapRenderer::arcPoint(frame.camera, assets.home->coord, {60, 10}, -1.0 + i, 0.45);
      ASSERT_TRUE(p);
      for (const StagePoint& q : middles) EXPECT_GT(std::hypot(p->x - q.x, p->y - q.y), 6) << i;
      middles.push_back(*p);
      EXPECT_EQ(verdictAround(image, *p), verdicts[std::size_t(i)]) << i;
    }
  }
}

TEST(MapMotion, EasesToItsTargetsAtAnyFrameRateAndTurnsOnlyAGlobe) {
  MapMotion fast, slow;
  for (MapMotion* motion : {&fast, &slow}) {
    motion->zoomTarget = 3;
    motion->centerTarget = {10, 50};
  }
  for (int k = 0; k < 15; ++k) fast.step(1.0 / 30, false);
  for (int k = 0; k < 6; ++k) slow.step(1.0 / 12, false);
  EXPECT_NEAR(fast.zoom(), slow.zoom(), 1e-9);
  EXPECT_NEAR(fast.centre().lat, slow.centre().lat, 1e-9);
  EXPECT_GT(fast.zoom(), 1 + 2 * 0.95);
  EXPECT_LT(fast.zoom(), 3);
  EXPECT_EQ(fast.spin(), 0);
  bool moving = true;
  for (int k = 0; k < 60 && moving; ++k) moving = fast.step(1.0 / 30, true);
  EXPECT_FALSE(moving);
  EXPECT_EQ(fast.zoom(), 3);
  EXPECT_EQ(fast.centre(), (GeoCoord{10, 50}));
  EXPECT_GT(fast.spin(), 0);
  EXPECT_NEAR(fast.camera(100, 100, true).centre.lon, 10 - fast.spin(), 1e-9);
  EXPECT_EQ(fast.camera(100, 100, false).centre.lon, 10);

  fast.pan(20, 40);
  EXPECT_EQ(fast.centre(), (GeoCoord{30, 80}));  // clamped short of the pole
  EXPECT_EQ(fast.centerTarget, fast.centre());
  fast.pan(160, 0);
  EXPECT_NEAR(fast.centre().lon, -170, 1e-9);
}

TEST(WorldStage, TicksOnlyWhileItAnimatesOrItsCameraMoves) {
  WorldStage stage;
  stage.setSize({600, 320});
  stage.setVisible(true);
  stage.zoomTo(3, 10, 50);
  EXPECT_FALSE(stage.ticking()) << "without animation the camera jumps";
  EXPECT_EQ(stage.motion().zoom(), 3);
  stage.setAnimate(true);
  EXPECT_TRUE(stage.ticking());
  stage.zoomTo(1, 0, 0);
  stage.advance(0.1);
  EXPECT_GT(stage.motion().zoom(), 1);
  EXPECT_LT(stage.motion().zoom(), 3);
  stage.setVisible(false);
  EXPECT_FALSE(stage.ticking()) << "off screen nothing ticks";
  stage.setVisible(true);
  EXPECT_TRUE(stage.ticking());
  stage.setAnimate(false);
  EXPECT_FALSE(stage.ticking());
  EXPECT_EQ(stage.motion().zoom(), 1);

  stage.setLook("neon");
  EXPECT_EQ(stage.look(), "neon");
  stage.setLook("Neon");
  EXPECT_EQ(stage.look(), "neon") << "only the stored texts are looks";
}

}  // namespace
}  // namespace corvane
