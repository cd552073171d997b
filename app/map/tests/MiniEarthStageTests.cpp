// The Mini Earth stage item: clicks against drags, hover, the selection turning the globe, the
// sentence without 3D, and the layer rebuilt only when the destinations change.

#include <gtest/gtest.h>

#include <QHoverEvent>
#include <QMouseEvent>

#include "MiniEarthGeometry.hpp"
#include "corvane/app/geo/WorldFile.hpp"
#include "corvane/app/map/MiniEarthStage.hpp"

namespace corvane {
namespace {

struct Probe : MiniEarthStage {
  void press(QPointF at) {
    QMouseEvent e(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    mousePressEvent(&e);
  }
  void move(QPointF at) {
    QMouseEvent e(QEvent::MouseMove, at, at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    mouseMoveEvent(&e);
  }
  void release(QPointF at) {
    QMouseEvent e(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    mouseReleaseEvent(&e);
  }
  void click(QPointF at) {
    press(at);
    move(at + QPointF(2, 1));  // a little travel is still a click
    release(at + QPointF(2, 1));
  }
  void hoverAt(QPointF at) {
    QHoverEvent e(QEvent::HoverMove, at, at, at);
    hoverMoveEvent(&e);
  }
  QPointF anchor(const std::string& id) const {
    for (const auto& a : scene().anchors())
      if (a.id == id) return {a.x, a.y};
    ADD_FAILURE() << id << " has no anchor";
    return {};
  }
};

MapDestination destination(const std::string& id, GeoCoord at) {
  MapDestination d;
  d.id = id;
  d.allowed = 1;
  d.place.coord = at;
  return d;
}

struct MiniEarthStageTest : ::testing::Test {
  Probe stage;
  void SetUp() override {
    stage.setSize({900, 560});
    stage.setAssets({.home = HomePlace{.code = "HH", .name = "Home", .coord = {0, 0}}});
    WorldMapData data;
    data.destinations = {destination("front.example", {12, 6}), destination("back.example", {180, 0})};
    stage.setData(data);
    stage.install(std::make_shared<const MiniEarthMesh>(MiniEarthMesh::build(
                      std::vector<float>(std::size_t(WorldFile::maskWidth) * WorldFile::maskHeight, 0), 2)),
                  true);
    stage.setSelection("home");  // turns home, at (0, 0), to the front at once: the stage is still
    ASSERT_NEAR(stage.scene().yaw(), 0, 1e-6);
  }
};

TEST_F(MiniEarthStageTest, ClicksSelectAMarkAndClearOnTheSelectedOneOrEmptySpace) {
  const QPointF front = stage.anchor("front.example");
  stage.click(front);
  EXPECT_EQ(stage.selection(), "front.example");
  stage.click(stage.anchor("front.example"));
  EXPECT_EQ(stage.selection(), "");
  stage.setSelection("home");
  stage.click({5, 5});
  EXPECT_EQ(stage.selection(), "");
}

TEST_F(MiniEarthStageTest, ADragTurnsWithoutClickingAndSkipsTheStepsBeforeItsThreshold) {
  const QPointF front = stage.anchor("front.example");
  stage.hoverAt(front);
  EXPECT_EQ(stage.hover(), "front.example");
  EXPECT_EQ(stage.hoverPoint(), front);
  const float yaw = stage.scene().yaw();
  stage.press(front);
  stage.move(front + QPointF(3, 0));
  EXPECT_EQ(stage.scene().yaw(), yaw);  // 3 points: not yet a drag
  EXPECT_EQ(stage.hover(), "front.example");
  stage.move(front + QPointF(6, 0));
  EXPECT_NEAR(stage.scene().yaw(), yaw + 3 * 0.007F, 1e-6);  // only the step that crossed it
  EXPECT_EQ(stage.hover(), "");
  EXPECT_EQ(stage.hoverPoint(), QPointF());
  stage.release(front + QPointF(6, 0));
  EXPECT_EQ(stage.selection(), "home");  // the drag did not click
  EXPECT_FALSE(stage.scene().dragging());
}

TEST_F(MiniEarthStageTest, HoverFocusesAMarkAndTheFarSideCannotBeHovered) {
  stage.hoverAt(stage.anchor("front.example"));
  EXPECT_EQ(stage.scene().focus(), "front.example");
  EXPECT_FLOAT_EQ(stage.scene().trails()[1].emphasis, 0.3F);
  stage.hoverAt({1, 1});
  EXPECT_EQ(stage.hover(), "");
  EXPECT_EQ(stage.scene().focus(), "home");  // back to the selection
  for (const auto& a : stage.scene().anchors()) EXPECT_NE(a.id, "back.example");
}

TEST_F(MiniEarthStageTest, TheLayerIsRebuiltOnlyWhenTheDestinationsChange) {
  const int version = stage.scene().layerVersion();
  const int vertices = static_cast<MiniEarthGeometry*>(stage.coreTrails())->vertexCount();
  EXPECT_EQ(vertices, 2 * 49 * 5);
  WorldMapData busier;
  busier.destinations = {destination("front.example", {12, 6}), destination("back.example", {180, 0})};
  busier.destinations[0].allowed = 9;
  stage.setData(busier);
  EXPECT_EQ(stage.scene().layerVersion(), version);
  busier.destinations.pop_back();
  stage.setData(busier);
  EXPECT_GT(stage.scene().layerVersion(), version);
  EXPECT_EQ(static_cast<MiniEarthGeometry*>(stage.coreTrails())->vertexCount(), 49 * 5);
  EXPECT_EQ(stage.accessibleValue(), "1 destination");
}

TEST(MiniEarthStage, AGlobeAskedToAnimateBeforeItsMeshArrivedTurnsOnceItIsInstalled) {
  Probe stage;
  stage.setSize({900, 560});
  stage.setAnimate(true);
  EXPECT_FALSE(stage.ticking()) << "nothing to turn yet";
  stage.install(std::make_shared<const MiniEarthMesh>(MiniEarthMesh::build(
                    std::vector<float>(std::size_t(WorldFile::maskWidth) * WorldFile::maskHeight, 0), 2)),
                true);
  EXPECT_TRUE(stage.ticking());
  stage.setAnimate(false);
  EXPECT_FALSE(stage.ticking());
}

TEST(MiniEarthStage, EveryGeometryHasItsStrideFromTheStart) {
  Probe stage;
  for (QObject* made : {stage.planetGeometry(), stage.wireGeometry(), stage.coreTrails(), stage.haloTrails(),
                        stage.pillars(), stage.caps(), stage.ring(), stage.baseRings(), stage.ticks(), stage.stars()}) {
    auto* g = qobject_cast<QQuick3DGeometry*>(made);
    ASSERT_NE(g, nullptr);
    EXPECT_GT(g->stride(), 0) << g->vertexData().size();
  }
}

TEST(MiniEarthStage, WithoutThreeDItSaysSoAndDrawsNothing) {
  Probe stage;
  stage.install(std::make_shared<const MiniEarthMesh>(MiniEarthMesh::build({}, 2)), false);
  EXPECT_TRUE(stage.failed());
  EXPECT_FALSE(stage.ready());
  EXPECT_EQ(stage.message(), "The Mini Earth needs 3D graphics, which this desktop did not provide.");
  EXPECT_EQ(static_cast<MiniEarthGeometry*>(stage.planetGeometry())->vertexCount(), 0);
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(MiniEarthStage, TheSpokenCountNamesEveryDestinationAlsoPastTheFortyItDraws) {
  MiniEarthStage stage;
  WorldMapData data;
  for (int i = 0; i < 55; ++i) data.destinations.push_back(destination("d" + std::to_string(i), {double(i), 0}));
  stage.setData(data);
  EXPECT_EQ(stage.accessibleValue(), QStringLiteral("55 destinations"));
}

}  // namespace
}  // namespace corvane
