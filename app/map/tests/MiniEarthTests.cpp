// The Mini Earth's relief mesh and its scene: the mesh's counts, the relief's seas, lakes, ice and
// mountains, the blur's wrap, the destination layer, the turn on a manual clock, the camera, what
// faces the camera and the labels.

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <numbers>

#include "corvane/app/geo/WorldFile.hpp"
#include "corvane/app/map/MiniEarthScene.hpp"

namespace corvane {
namespace {

constexpr int W = WorldFile::maskWidth, H = WorldFile::maskHeight;

std::vector<float> filledMask(float value) { return std::vector<float>(std::size_t(W) * H, value); }

float length(Vec3f v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

MapDestination destination(const std::string& id, GeoCoord at, Verdict verdict, int flows = 1) {
  MapDestination d;
  d.id = id;
  d.place.coord = at;
  (verdict == Verdict::allow ? d.allowed : verdict == Verdict::deny ? d.denied : d.asked) = flows;
  return d;
}

std::shared_ptr<const MiniEarthMesh> meshOf(const std::vector<float>& mask) {
  return std::make_shared<const MiniEarthMesh>(MiniEarthMesh::build(mask, 2));
}

TEST(MiniEarthMesh, IcosphereHoldsTwentyTimesNSquaredTrianglesOfUnitDirections) {
  for (int n : {1, 2, 5, MiniEarthMesh::subdivisions}) {
    const auto directions = MiniEarthMesh::icosphere(n);
    ASSERT_EQ(directions.size(), std::size_t(20) * n * n * 3) << n;
    for (const auto& d : directions) ASSERT_NEAR(length(d), 1, 1e-5) << n;
  }
  // Both poles are covered: some vertex lies near each.
  const auto directions = MiniEarthMesh::icosphere(8);
  const auto highest = std::max_element(directions.begin(), directions.end(),
                                        [](const Vec3f& a, const Vec3f& b) { return a[1] < b[1]; });
  const auto lowest = std::min_element(directions.begin(), directions.end(),
                                       [](const Vec3f& a, const Vec3f& b) { return a[1] < b[1]; });
  EXPECT_GT((*highest)[1], 0.99F);
  EXPECT_LT((*lowest)[1], -0.99F);
}

TEST(MiniEarthMesh, AMaskOfAnotherSizeGivesASmoothSphere) {
  const std::vector<float> odd(100, 1.0F);
  EXPECT_EQ(MiniEarthMesh::boxBlur(odd, 7), odd);
  const auto mesh = MiniEarthMesh::build(odd, 3);
  ASSERT_EQ(mesh.positions.size(), std::size_t(20 * 9 * 3));
  for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
    ASSERT_NEAR(length(mesh.positions[i]), 1, 1e-5);
    ASSERT_EQ(mesh.attributes[i], (Vec4f{0, 0, 0, 0}));
  }
}

TEST(MiniEarthMesh, TheBlurWrapsInLongitudeAndRepeatsThePolarRows) {
  auto mask = filledMask(0);
  mask[std::size_t(180) * W + 0] = 1;  // one land cell at the western edge
  mask[std::size_t(0) * W + 360] = 1;  // and one in the northernmost row
  const auto blurred = MiniEarthMesh::boxBlur(mask, 1);
  EXPECT_NEAR(blurred[std::size_t(180) * W + 719], 1.0F / 9, 1e-6);  // across the date line
  EXPECT_NEAR(blurred[std::size_t(181) * W + 1], 1.0F / 9, 1e-6);
  EXPECT_NEAR(blurred[std::size_t(180) * W + 2], 0, 1e-6);
  EXPECT_NEAR(blurred[std::size_t(0) * W + 360], 2.0F / 9, 1e-6);  // the row above repeats row 0
  EXPECT_NEAR(blurred[std::size_t(1) * W + 361], 1.0F / 9, 1e-6);
  // The sample wraps too: just east and just west of the date line read the same land.
  const double east = sampleMask(blurred, 179.99, -0.25), west = sampleMask(blurred, -179.99, -0.25);
  EXPECT_GT(east, 0);
  EXPECT_NEAR(east, west, 1e-3);
}

struct ReliefCase {
  const char* what;
  float land;  // the whole mask
  double lon, lat;
  float height, relief, ice;  // height < 0: only its range is checked
  bool lake;
};

TEST(MiniEarthMesh, ReliefSamples) {
  const std::vector<ReliefCase> cases{
      {"sea under the Himalaya", 0, 84, 31.5, 0, 0, 0, false},
      {"a lake in mountains stays flat", 1, 108, 53.5, 0.028F, 0, 0, true},
      {"Lake Superior", 1, -87.5, 47.6, 0.028F, 0, 0, true},
      {"land south of -60 is ice", 1, 10, -70, -1, -1, 1, false},
      {"Greenland's box under wide land", 1, -40, 70, -1, -1, 1, false},
      {"just outside Greenland's box", 1, -17, 70, -1, -1, 0, false},
  };
  for (const auto& c : cases) {
    const auto mask = filledMask(c.land);
    const auto small = MiniEarthMesh::boxBlur(mask, 1), large = MiniEarthMesh::boxBlur(mask, 7);
    const auto s = MiniEarthMesh::relief(small, large, c.lon, c.lat, globeDirection(c.lon, c.lat));
    SCOPED_TRACE(c.what);
    if (c.height >= 0) {
      EXPECT_NEAR(s.height, c.height, 1e-6);
    }
    if (c.relief >= 0) {
      EXPECT_NEAR(s.relief, c.relief, 1e-6);
    }
    EXPECT_EQ(s.ice, c.ice);
    EXPECT_EQ(s.lake > 0.5F, c.lake);
    EXPECT_NEAR(s.land, c.land, 1e-6);
  }
  // Greenland's ice needs the wide mask above 0.55: half-land is land, but not ice.
  const auto half = filledMask(0.5F);
  const auto s = MiniEarthMesh::relief(half, half, -40, 70, globeDirection(-40, 70));
  EXPECT_EQ(s.ice, 0);
  EXPECT_GE(s.height, 0.028F);
}

TEST(MiniEarthMesh, MountainsRiseAndEveryLandHeightStaysInItsRange) {
  const auto mask = filledMask(1);
  const auto small = MiniEarthMesh::boxBlur(mask, 1), large = MiniEarthMesh::boxBlur(mask, 7);
  const auto at = [&](double lon, double lat) {
    return MiniEarthMesh::relief(small, large, lon, lat, globeDirection(lon, lat));
  };
  EXPECT_GT(at(84, 31.5).height, at(25, 60).height + 0.03F);  // the Himalaya against Finland's plain
  for (double lat = -89; lat <= 89; lat += 7)
    for (double lon = -180; lon < 180; lon += 11) {
      const auto s = at(lon, lat);
      ASSERT_GE(s.height, 0.028F - 1e-6F) << lon << " " << lat;
      ASSERT_LE(s.height, 0.028F + 0.135F * 1.2F + 1e-6F) << lon << " " << lat;
      ASSERT_LE(s.relief, 1.2F);
    }
  // The mountain distance shrinks longitudes by the latitude: 4 degrees east of the Ural's line at
  // 60 north are 2 degrees away, so it still feels the range, 4 degrees north of its end does not.
  const auto urals = [&](double lon, double lat) {
    return MiniEarthMesh::relief(small, large, lon, lat, globeDirection(lon, lat)).relief;
  };
  EXPECT_GT(urals(63.9, 60), urals(60, 70.1));
}

TEST(MiniEarthMesh, NoiseStaysBetweenZeroAndOne) {
  for (float x = -3; x < 3; x += 0.37F)
    for (float y = -3; y < 3; y += 0.41F) {
      const float n = MiniEarthMesh::noise({x, y, x * y}), f = MiniEarthMesh::fractalNoise({y, x, 0.5F});
      ASSERT_GE(n, 0);
      ASSERT_LE(n, 1);
      ASSERT_GE(f, 0);
      ASSERT_LE(f, 1.0001F);
    }
  // Integer corners take their own hashed values; between them the noise is smooth.
  EXPECT_NEAR(MiniEarthMesh::noise({1, 2, 3}), MiniEarthMesh::noise({1.0001F, 2, 3}), 1e-3);
}

TEST(MiniEarthMesh, BuildStandsEachVertexOnItsSample) {
  const auto mesh = MiniEarthMesh::build(filledMask(1), 4);
  ASSERT_EQ(mesh.positions.size(), mesh.attributes.size());
  for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
    const float r = length(mesh.positions[i]);
    ASSERT_NEAR(r, 1 + 0.028F + 0.135F * mesh.attributes[i][0], 1e-5);
    ASSERT_NEAR(mesh.attributes[i][1], 1, 1e-6);
  }
}

TEST(MiniEarthMesh, TrianglesShareTheirCornersOnceEachAsAnIcosphereHasThem) {
  for (int n : {1, 3, 16, MiniEarthMesh::subdivisions}) {
    const auto mesh = MiniEarthMesh::build(filledMask(1), n);
    // An icosphere of n subdivisions has 10 n^2 + 2 corners: fewer would merge neighbours, more
    // would leave the faces' common edges unwelded.
    EXPECT_EQ(mesh.shared.size(), std::size_t(10 * n * n + 2)) << n;
    ASSERT_EQ(mesh.indices.size(), mesh.positions.size()) << n;
    std::vector<bool> used(mesh.shared.size(), false);
    for (std::size_t i = 0; i < mesh.indices.size(); ++i) {
      ASSERT_LT(mesh.indices[i], mesh.shared.size());
      const std::uint32_t first = mesh.shared[mesh.indices[i]];
      ASSERT_EQ(mesh.positions[i], mesh.positions[first]) << n << ": vertex " << i;
      ASSERT_EQ(mesh.attributes[i], mesh.attributes[first]) << n << ": vertex " << i;
      used[mesh.indices[i]] = true;
    }
    EXPECT_TRUE(std::all_of(used.begin(), used.end(), [](bool u) { return u; })) << n;
  }
}

TEST(MiniEarthTube, RingsOfSidesWithCoordinatesAlongAndAround) {
  const std::vector<Vec3f> line{{0, 1, 0}, {0.1F, 1, 0}, {0.2F, 1, 0}};
  const auto t = miniearth::tube(line, 5, 0.01F);
  ASSERT_EQ(t.positions.size(), 15U);
  ASSERT_EQ(t.indices.size(), std::size_t(2 * 5 * 6));
  EXPECT_EQ(t.coords.front(), (std::array<float, 2>{0, 0}));
  EXPECT_EQ(t.coords.back(), (std::array<float, 2>{1, 0.8F}));
  for (const auto& p : t.positions) {
    const float off = std::hypot(p[1] - 1, p[2]);
    ASSERT_NEAR(off, 0.01F, 1e-5);  // every vertex on the tube's wall, around the x axis
  }
  for (auto i : t.indices) ASSERT_LT(i, 15U);
  // A tube whose points coincide (a destination at home) draws a speck, never a NaN.
  const auto speck = miniearth::tube({{0, 1, 0}, {0, 1, 0}}, 5, 0.01F);
  for (const auto& p : speck.positions)
    for (float c : p) ASSERT_TRUE(std::isfinite(c));
}

TEST(MiniEarthRotation, UpRotationTurnsYOntoTheDirection) {
  for (Vec3f d : {Vec3f{0, 1, 0}, Vec3f{1, 0, 0}, Vec3f{0, 0, 1}, Vec3f{0.6F, 0.8F, 0}, Vec3f{0, -1, 0},
                  globeDirection(-120, -45)}) {
    const auto q = miniearth::upRotation(d);
    // The quaternion rotates (0, 1, 0): v' = v + 2w (q x v) + 2 q x (q x v).
    const Vec3f v{0, 1, 0}, u{q[0], q[1], q[2]};
    const auto cross = [](Vec3f a, Vec3f b) {
      return Vec3f{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    const Vec3f c1 = cross(u, v), c2 = cross(u, c1);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(v[k] + 2 * q[3] * c1[k] + 2 * c2[k], d[k], 1e-5) << k;
  }
}

// The scene over a flat sea: every surface at radius 1.
struct Scene : ::testing::Test {
  MiniEarthScene scene;
  GeoCoord home{0, 0};
  WorldMapData data;
  void installFlat() { scene.install(meshOf(filledMask(0)), true); }
};

TEST_F(Scene, ALookBeforeTheMeshIsOnlyStoredAndTheUpdateWaits) {
  scene.apply(MapLook::dots);
  data.destinations = {destination("a.example", {10, 10}, Verdict::allow)};
  scene.update(data, home);
  EXPECT_TRUE(scene.planetUniforms().empty());
  EXPECT_TRUE(scene.marks().empty());
  EXPECT_TRUE(scene.hasPending());
  scene.advance(false, 1);
  EXPECT_EQ(scene.shaderTime(), 0);  // no buffer written before the mesh
  installFlat();
  EXPECT_EQ(scene.look(), MapLook::dots);
  ASSERT_EQ(scene.planetUniforms().size(), 8U);
  EXPECT_EQ(scene.planetUniforms()[2], miniearth::linear(QColor(0x3B, 0x82, 0xC4)));
  EXPECT_FALSE(scene.hasPending());
  EXPECT_EQ(scene.marks().size(), 2U);
  scene.advance(false, 3);
  scene.apply(MapLook::neon);
  EXPECT_EQ(scene.shaderTime(), 0);  // a look change restarts the shaders' clock
}

TEST_F(Scene, WithoutGraphicsItFailsButKeepsTheMeshForLaterUpdates) {
  data.destinations = {destination("a.example", {10, 10}, Verdict::allow)};
  scene.update(data, home);
  scene.install(meshOf(filledMask(0)), false);
  EXPECT_TRUE(scene.failed());
  EXPECT_TRUE(scene.planetUniforms().empty());
  EXPECT_TRUE(scene.marks().empty());  // the parked update is not applied
  scene.update(data, home);
  EXPECT_EQ(scene.marks().size(), 2U);
}

TEST_F(Scene, AnEmptyListGivesTheHomeMarkAndItsRingOnly) {
  installFlat();
  scene.update(data, home);
  ASSERT_EQ(scene.marks().size(), 1U);
  EXPECT_EQ(scene.marks()[0].id, "home");
  EXPECT_FLOAT_EQ(scene.marks()[0].height, 0.2F);
  EXPECT_EQ(scene.marks()[0].colour, QColor::fromRgbF(0.9F, 0.91F, 0.92F));
  ASSERT_TRUE(scene.ringPosition());
  EXPECT_NEAR((*scene.ringPosition())[2], 1.006F, 1e-6);
  EXPECT_TRUE(scene.trails().empty());
}

TEST_F(Scene, OnlyTheFirstFortyDestinationsGetArcsWithTheirModesAndPhases) {
  installFlat();
  const std::array<Verdict, 3> verdicts{Verdict::allow, Verdict::ask, Verdict::deny};
  for (int i = 0; i < 45; ++i)
    data.destinations.push_back(
        destination("d" + std::to_string(i), {double(i * 3), 20}, verdicts[std::size_t(i % 3)]));
  scene.update(data, home);
  ASSERT_EQ(scene.trails().size(), 40U);
  ASSERT_EQ(scene.marks().size(), 41U);
  EXPECT_EQ(scene.marks().back().id, "home");
  EXPECT_EQ(scene.trails()[39].id, "d39");
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(scene.trails()[i].mode, float(i));
    EXPECT_FLOAT_EQ(scene.trails()[i].phase, float(i) * 0.37F);
    EXPECT_EQ(scene.trails()[i].arc.size(), 49U);
  }
  EXPECT_EQ(scene.trails()[2].colour, miniearth::linear(MapInk::red()));
  EXPECT_EQ(scene.marks()[1].colour, MapInk::amber());
  // The same data again builds the same layer, nothing left over from the first.
  const auto trails = scene.trails();
  const auto marks = scene.marks();
  scene.update(data, home);
  EXPECT_EQ(scene.trails(), trails);
  EXPECT_EQ(scene.marks(), marks);
}

TEST_F(Scene, ArcsToOnePlacePartByTheirBendsAndKeepTheirVerdicts) {
  installFlat();
  // Three destinations at one country's centre, one of each verdict.
  const std::array<Verdict, 3> verdicts{Verdict::allow, Verdict::ask, Verdict::deny};
  for (int i = 0; i < 3; ++i) {
    data.destinations.push_back(destination("d" + std::to_string(i), {-98, 39}, verdicts[std::size_t(i)]));
    data.destinations.back().bend = -1.0 + i;
  }
  scene.update(data, home);
  ASSERT_EQ(scene.trails().size(), 3U);
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& trail = scene.trails()[i];
    EXPECT_EQ(trail.mode, float(i));
    EXPECT_EQ(trail.colour, miniearth::linear(MapInk::verdict(verdicts[i])));
    // Both ends stay on home and on the place.
    EXPECT_NEAR(trail.arc.front()[2], scene.trails()[0].arc.front()[2], 1e-5);
    EXPECT_NEAR(trail.arc.back()[0], scene.trails()[0].arc.back()[0], 1e-5);
    for (std::size_t j = 0; j < i; ++j) {
      // In the middle the halos lie apart: their light does not add up into one white arc.
      const auto a = trail.arc[24], b = scene.trails()[j].arc[24];
      EXPECT_GT(length({a[0] - b[0], a[1] - b[1], a[2] - b[2]}), 4 * miniearth::haloRadius) << i << " " << j;
    }
  }
}

TEST_F(Scene, ArcsRiseWithDistance) {
  installFlat();
  data.destinations = {destination("far", {180, 0}, Verdict::allow), destination("near", {1, 0}, Verdict::allow)};
  scene.update(data, home);
  const auto& far = scene.trails()[0].arc;
  EXPECT_NEAR(length(far.front()), 1.012F, 1e-5);
  EXPECT_NEAR(length(far[24]), 1.012F + 0.57F, 1e-4);  // antipodes: the peak stands 0.57 above
  EXPECT_NEAR(length(far.back()), 1.012F, 1e-5);
  EXPECT_NEAR(length(scene.trails()[1].arc[24]), 1.012F + 0.07F + 1.0F / 360, 1e-4);
}

TEST(MiniEarthMarks, MarksStandOnTheRelief) {
  MiniEarthScene land, sea;
  land.install(meshOf(filledMask(1)), true);
  sea.install(meshOf(filledMask(0)), true);
  WorldMapData data;
  data.destinations = {destination("peak", {84, 31.5}, Verdict::allow), destination("plain", {25, 60}, Verdict::allow)};
  land.update(data, {0, 0});
  sea.update(data, {0, 0});
  EXPECT_GT(land.marks()[0].base, land.marks()[1].base);
  EXPECT_GE(land.marks()[1].base, 1.028F);
  EXPECT_EQ(sea.marks()[0].base, 1.0F);
  EXPECT_NEAR(length(land.marks()[0].tip), land.marks()[0].base + 0.11F, 1e-5);
}

TEST_F(Scene, AFocusedDestinationDimsTheOtherTrails) {
  installFlat();
  data.destinations = {destination("a", {10, 0}, Verdict::allow), destination("b", {20, 0}, Verdict::deny)};
  scene.update(data, home);
  scene.setFocus("b");
  EXPECT_FLOAT_EQ(scene.trails()[0].emphasis, 0.3F);
  EXPECT_FLOAT_EQ(scene.trails()[1].emphasis, 1.0F);
  EXPECT_FLOAT_EQ(scene.capScale("b"), 1.7F);
  EXPECT_FLOAT_EQ(scene.capScale("a"), 1.0F);
  for (const std::optional<std::string>& focus : {std::optional<std::string>("home"), std::optional<std::string>()}) {
    scene.setFocus(focus);
    EXPECT_FLOAT_EQ(scene.trails()[0].emphasis, 1.0F);
    EXPECT_FLOAT_EQ(scene.trails()[1].emphasis, 1.0F);
  }
}

TEST_F(Scene, IdleRotationRunsFromTheStartAndNeverJumps) {
  const float yaw = scene.yaw();
  scene.advance(false, 0.02);
  EXPECT_NEAR(scene.yaw() - yaw, 0.02 * 0.07, 1e-6);
  scene.advance(false, 10.0);  // a long gap counts as 0.05 s
  EXPECT_NEAR(scene.yaw() - yaw, (0.02 + 0.05) * 0.07, 1e-5);
  const float before = scene.yaw();
  scene.advance(false, 5.0);  // the clock going back turns nothing
  EXPECT_EQ(scene.yaw(), before);
}

TEST_F(Scene, IdleRotationStopsWhileFocusedAndWaitsAfterADrag) {
  scene.setFocus("x");
  const float yaw = scene.yaw();
  scene.advance(false, 0.04);
  EXPECT_EQ(scene.yaw(), yaw);
  scene.setFocus(std::nullopt);
  scene.drag(10, 0, 0.05);
  EXPECT_NEAR(scene.yaw(), yaw + 0.07F, 1e-6);
  scene.release(0.1);
  const float dragged = scene.yaw();
  scene.advance(false, 4.0);
  scene.advance(false, 4.05);
  EXPECT_EQ(scene.yaw(), dragged);  // not yet 4 s since the release
  scene.advance(false, 4.15);
  EXPECT_GT(scene.yaw(), dragged);
}

TEST_F(Scene, DragsTiltWithinTheirLimitsAndCancelAPendingTurn) {
  scene.turn("home", data, {40, 10});
  ASSERT_TRUE(scene.target());
  scene.drag(0, -1000, 1);
  EXPECT_FALSE(scene.target());
  EXPECT_FLOAT_EQ(scene.pitch(), 1.2F);
  scene.drag(0, 1000, 1);
  EXPECT_FLOAT_EQ(scene.pitch(), -1.2F);
  EXPECT_TRUE(scene.dragging());
}

struct TurnCase {
  GeoCoord home, destination;
  const char* id;
  float yaw, pitch;
};

TEST_F(Scene, TurnsFaceHomeOrTheMiddleOfAnArc) {
  const std::vector<TurnCase> cases{
      {{40, 60}, {}, "home", float(-40 * std::numbers::pi / 180), 0.8377580F},
      {{-100, 80}, {}, "home", float(100 * std::numbers::pi / 180), 1.1F},
      {{0, 0}, {20, 0}, "d", float(-10 * std::numbers::pi / 180), 0},
      {{0, -85}, {}, "home", 0, -1.1F},
  };
  for (const auto& c : cases) {
    MiniEarthScene s;
    WorldMapData d;
    d.destinations = {destination("d", c.destination, Verdict::allow)};
    s.turn(c.id, d, c.home);
    ASSERT_TRUE(s.target()) << c.id;
    EXPECT_NEAR(s.target()->yaw, c.yaw, 1e-5);
    EXPECT_NEAR(s.target()->pitch, c.pitch, 1e-5);
  }
  scene.turn("nowhere", data, home);
  EXPECT_FALSE(scene.target());
  scene.turn(std::nullopt, data, home);
  EXPECT_FALSE(scene.target());
}

TEST_F(Scene, ATurnEasesOrArrivesAtOnceWhenStill) {
  scene.turn("home", data, {90, 0});
  const float start = scene.yaw();
  scene.advance(false, 0.03);
  const float target = float(-std::numbers::pi / 2);
  EXPECT_NEAR(scene.yaw() - start, (target - start) * 0.07F, 1e-5);  // 7 % of the way, the short way
  scene.advance(true, 0.06);
  EXPECT_NEAR(scene.yaw(), target, 1e-6);
  EXPECT_NEAR(scene.pitch(), 0, 1e-6);
  scene.advance(true, 0.09);
  EXPECT_FALSE(scene.target());
}

TEST_F(Scene, ReducedMotionHoldsTheRingStillAndShowsTheShadersTimeTwo) {
  installFlat();
  scene.setAnimating(true, true, 0.0);
  EXPECT_FALSE(scene.autoRotate());
  const float yaw = scene.yaw();
  scene.advance(scene.reduceMotion(), 7.3);
  EXPECT_EQ(scene.yaw(), yaw);
  EXPECT_NEAR(scene.ringScale(), 1.88F, 1e-6);
  EXPECT_NEAR(scene.ringOpacity(), 0.48F, 1e-6);
  EXPECT_EQ(scene.shaderTime(), 2);
  // Moving, the ring grows and fades once every 1/0.6 s.
  scene.advance(false, 1.0 / 0.6 * 3 + 0.5 / 0.6);
  EXPECT_NEAR(scene.ringScale(), 1 + 2.2F * 0.5F, 1e-4);
  EXPECT_NEAR(scene.tickAngle(), -0.05F * float(1.0 / 0.6 * 3 + 0.5 / 0.6), 1e-5);
}

TEST_F(Scene, TheCameraBacksAwayInANarrowView) {
  scene.fitCamera(0, 300);
  EXPECT_FLOAT_EQ(scene.camera().position[2], 5.7F);
  scene.fitCamera(900, 560);
  EXPECT_FLOAT_EQ(scene.camera().position[2], 5.7F);
  scene.fitCamera(500, 1000);
  EXPECT_NEAR(scene.camera().position[2], 2.16F * 5.7F, 1e-5);
  EXPECT_FLOAT_EQ(scene.camera().position[1], 0.85F);
}

TEST_F(Scene, OnlyMarksFacingTheCameraAnchorHoverAndLabel) {
  installFlat();
  scene.fitCamera(900, 560);
  data.destinations = {destination("front", {10, 5}, Verdict::allow, 3),
                       destination("back", {180, 0}, Verdict::deny, 9)};
  scene.update(data, home);
  scene.turn("home", data, home);
  scene.advance(true, 1);  // home, at (0, 0), now faces the camera
  const auto anchors = scene.anchors();
  ASSERT_EQ(anchors.size(), 2U);
  EXPECT_EQ(anchors[0].id, "front");
  EXPECT_EQ(anchors[1].id, "home");
  EXPECT_NEAR(anchors[1].x, 450, 1);  // on the centre line
  const auto base = scene.project(scene.toScene(*scene.ringPosition()));
  ASSERT_TRUE(base);
  // The camera looks down from above, so the tip, standing out toward it, shows below its foot.
  EXPECT_GT(anchors[1].y, (*base)[1] + 5);
  EXPECT_GT(anchors[1].y, 280);
  EXPECT_GT(anchors[0].x, anchors[1].x);  // east is to the right
  EXPECT_EQ(scene.markAt(anchors[1].x + 10, anchors[1].y + 10), "home");
  EXPECT_EQ(scene.markAt(anchors[1].x + 13, anchors[1].y + 13), std::nullopt);  // 18.4 points away
  const auto labels = scene.labels(std::nullopt, data, "Germany");
  ASSERT_EQ(labels.size(), 2U);
  EXPECT_EQ(labels[0].title, "This computer");
  EXPECT_EQ(labels[0].detail, "Germany");
  EXPECT_TRUE(labels[0].forced);
  EXPECT_EQ(labels[1].title, "front");
  EXPECT_EQ(labels[1].colour, MapInk::blue());
  EXPECT_FALSE(labels[1].forced);
}

TEST_F(Scene, TiesGoToTheEarlierMarkAndLabelsKeepTenBesideTheForcedOnes) {
  installFlat();
  scene.fitCamera(900, 560);
  for (int i = 0; i < 15; ++i)
    data.destinations.push_back(destination("d" + std::to_string(i), {double(i * 2 - 14), 10}, Verdict::allow, i + 1));
  data.destinations.push_back(destination("twin", {-14, 10}, Verdict::allow, 1));  // on top of d0
  scene.update(data, home);
  scene.turn("home", data, home);
  scene.advance(true, 1);
  const auto anchors = scene.anchors();
  ASSERT_EQ(anchors.size(), 17U);
  EXPECT_EQ(scene.markAt(anchors[0].x, anchors[0].y), "d0");
  scene.setFocus("d1");
  const auto labels = scene.labels(std::string("d2"), data, "Home");
  // Home, then the focus and the selection, then ten of the others, the busiest.
  ASSERT_EQ(labels.size(), 13U);
  EXPECT_EQ(labels[0].id, "home");
  EXPECT_EQ(labels[1].id, "d1");
  EXPECT_EQ(labels[2].id, "d2");
  EXPECT_EQ(labels[3].id, "d14");
  EXPECT_EQ(labels[12].id, "d5");
}

}  // namespace
}  // namespace corvane
