// The ring map's scene, the canvas's figures, and its motion on a manual clock: 15 frames a
// second for 30 s after a change, nothing scheduled otherwise.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>

#include "OverviewTestSupport.hpp"
#include "corvane/app/overview/RingCanvas.hpp"
#include "corvane/app/overview/RingMapModel.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Case = ProtectionStatus::Case;

FlowEvent flow(const std::string& program, const std::string& host, Verdict verdict, double at = 100) {
  FlowEvent event;
  event.id = Uuid::random();
  event.date = Date{at};
  event.app.path = "/usr/bin/" + program;
  event.remote.address = "192.0.2.9";
  event.remote.hostname = host;
  event.verdict = verdict;
  return event;
}

const MapGraph::AppNode* appNode(const MapScene& scene, const std::string& program) {
  for (const auto& app : scene.graph.apps) {
    if (app.id == "path:/usr/bin/" + program) return &app;
  }
  return nullptr;
}

TEST(MapScene, AnEmptyLogHasOnlyTheCentreAndSaysSo) {
  MapScene scene;
  scene.rebuild({}, {}, MapStyle::ambient, true, {300, 300}, 100);
  EXPECT_TRUE(scene.graph.apps.empty());
  EXPECT_EQ(scene.summary(), "No connections yet.");
  EXPECT_EQ(scene.position(MapScene::computerId), (MapPoint{150, 150}));
  EXPECT_GT(scene.layout.hostRadius.width, scene.layout.appRadius.width);
  EXPECT_GT(scene.layout.hostRadius.height, scene.layout.appRadius.height);
  EXPECT_FALSE(scene.isMoving(100));
}

TEST(MapScene, CountsProgramsServersAndLinksWithTheirVerdicts) {
  // Newest first, as the log holds them.
  const std::vector<FlowEvent> events = {
      flow("curl", "a.example", Verdict::deny, 130), flow("curl", "a.example", Verdict::deny, 120),
      flow("firefox", "a.example", Verdict::allow, 110), flow("firefox", "b.example", Verdict::ask, 100)};
  MapScene scene;
  scene.rebuild(events, {}, MapStyle::ambient, false, {300, 300}, 200);
  ASSERT_EQ(scene.graph.apps.size(), 2u);
  ASSERT_EQ(scene.graph.hosts.size(), 2u);
  ASSERT_EQ(scene.graph.edges.size(), 3u);
  EXPECT_EQ(appNode(scene, "curl")->denied, 2);
  EXPECT_EQ(scene.summary(), "2 apps talking to 2 servers, 2 connections blocked.");
  const auto curl =
      std::ranges::find(scene.graph.edges, "path:/usr/bin/curl->northAmerica|a.example", &MapGraph::Edge::id);
  ASSERT_NE(curl, scene.graph.edges.end());
  EXPECT_EQ(curl->count, 2);
  EXPECT_TRUE(curl->isAlert());
  EXPECT_EQ(curl->lastSeen, 130);
  // Not animated: everything sits in its place at once.
  for (const auto& [id, place] : scene.layout.positions) EXPECT_EQ(scene.position(id), place) << id;
  EXPECT_FALSE(scene.isMoving(200));
}

TEST(MapScene, HostsTakeTheVerdictOfMostOfTheirConnections) {
  struct Case {
    int count, denied, asked;
    Verdict verdict;
  };
  for (const Case& c : {Case{4, 2, 0, Verdict::allow}, Case{4, 3, 0, Verdict::deny}, Case{4, 0, 2, Verdict::ask},
                        Case{4, 0, 1, Verdict::allow}, Case{4, 1, 3, Verdict::allow}}) {
    const MapGraph::HostNode host{.id = "h", .count = c.count, .denied = c.denied, .asked = c.asked};
    EXPECT_EQ(host.dominantVerdict(), c.verdict) << c.count << "/" << c.denied << "/" << c.asked;
  }
  EXPECT_FALSE((MapGraph::Edge{.count = 4, .denied = 2}).isAlert());
  EXPECT_TRUE((MapGraph::Edge{.count = 4, .denied = 3}).isAlert());
  EXPECT_TRUE((MapGraph::Edge{.count = 3, .asked = 2}).isAlert());
}

TEST(MapScene, NewNodesFadeInInPlaceGlideAfterAResizeAndNewConnectionsTravel) {
  MapScene scene;
  std::vector<FlowEvent> events = {flow("firefox", "a.example", Verdict::allow)};
  scene.update(events, {}, MapStyle::ambient, true, {300, 300}, 100);
  EXPECT_TRUE(scene.flows.empty()) << "the first picture has no dots for old connections";
  const std::string id = "path:/usr/bin/firefox";
  EXPECT_EQ(scene.birthProgress(id, 100), 0);
  EXPECT_TRUE(scene.isMoving(100));
  EXPECT_EQ(scene.position(id), scene.layout.positions.at(id)) << "a new node appears where it belongs";
  for (int frame = 1; frame <= 60; ++frame)
    scene.update(events, {}, MapStyle::ambient, true, {300, 300}, 100 + frame / 15.0);
  EXPECT_EQ(scene.birthProgress(id, 104), 1);
  EXPECT_FALSE(scene.isMoving(104));

  // A resize moves the layout; the node glides there instead of jumping.
  scene.update(events, {}, MapStyle::ambient, true, {400, 300}, 104);
  EXPECT_NE(scene.position(id), scene.layout.positions.at(id));
  EXPECT_TRUE(scene.isMoving(104));
  for (int frame = 1; frame <= 60; ++frame)
    scene.update(events, {}, MapStyle::ambient, true, {400, 300}, 104 + frame / 15.0);
  EXPECT_EQ(scene.position(id), scene.layout.positions.at(id));
  EXPECT_EQ(scene.birthProgress(id, 108), 1) << "a node that stays is not born again";

  events.insert(events.begin(), flow("firefox", "a.example", Verdict::deny, 108));
  scene.update(events, {}, MapStyle::ambient, true, {400, 300}, 108);
  ASSERT_EQ(scene.flows.size(), 1u);
  EXPECT_EQ(scene.flows[0].verdict, Verdict::deny);
  EXPECT_EQ(scene.flows[0].duration, 1.45);
  EXPECT_EQ(scene.lastDeny, 108);
  scene.step(108 + 1.45 + 0.49);
  EXPECT_EQ(scene.flows.size(), 1u) << "a dot lingers half a second after its travel";
  scene.step(108 + 1.45 + 0.51);
  EXPECT_TRUE(scene.flows.empty());
}

TEST(MapScene, AHeldConnectionBecomesAPendingLinkWhenBothEndsAreOnTheMap) {
  const std::vector<FlowEvent> events = {flow("curl", "a.example", Verdict::ask)};
  PromptRequest placed{.id = Uuid::random(), .event = events[0], .deadline = Date{500}};
  PromptRequest elsewhere{
      .id = Uuid::random(), .event = flow("wget", "z.example", Verdict::ask), .deadline = Date{500}};
  MapScene scene;
  const std::vector<PromptRequest> pending = {placed, elsewhere};
  scene.rebuild(events, pending, MapStyle::ambient, false, {300, 300}, 100);
  ASSERT_EQ(scene.pendingLinks.size(), 1u);
  EXPECT_EQ(scene.pendingLinks[0].appId, "path:/usr/bin/curl");
  EXPECT_EQ(ringcanvas::ringTint(Case::protected_, true), Tone::Amber);
}

TEST(MapScene, TheAmbientMapKeepsTheBusiestProgramsAndFoldsTheRegionsOtherServers) {
  std::vector<FlowEvent> events;
  for (int program = 0; program < 20; ++program) {
    for (int n = 0; n <= program; ++n)
      events.push_back(flow("p" + std::to_string(program), "h" + std::to_string(program) + ".example", Verdict::allow));
  }
  MapScene scene;
  scene.rebuild(events, {}, MapStyle::ambient, false, {300, 300}, 100);
  ASSERT_EQ(scene.graph.apps.size(), MapScene::ambientApps);
  EXPECT_EQ(scene.graph.omittedApps, 8);
  EXPECT_EQ(scene.graph.totalFlows, 210);
  EXPECT_NE(appNode(scene, "p19"), nullptr);
  EXPECT_NE(appNode(scene, "p8"), nullptr);
  EXPECT_EQ(appNode(scene, "p7"), nullptr);
  // All in one region: its eight busiest servers, then one node for the other four.
  ASSERT_EQ(scene.graph.hosts.size(), MapScene::ambientHostsPerRegion + 1);
  EXPECT_EQ(scene.graph.hosts.back().id, "northAmerica|+");
  EXPECT_EQ(scene.graph.hosts.back().collapsedDomains, 4);
  EXPECT_EQ(scene.summary(), "12 apps talking to 12 servers, 0 connections blocked.");
}

TEST(RingCanvas, TheStateTintFollowsTheProtection) {
  EXPECT_EQ(ringcanvas::ringTint(Case::off, false), Tone::Secondary);
  EXPECT_EQ(ringcanvas::ringTint(Case::connecting, false), Tone::Secondary);
  EXPECT_EQ(ringcanvas::ringTint(Case::travel, false), Tone::Amber);
  EXPECT_EQ(ringcanvas::ringTint(Case::needsApproval, false), Tone::Amber);
  EXPECT_EQ(ringcanvas::ringTint(Case::protected_, false), Tone::Accent);
  EXPECT_EQ(ringcanvas::ringTint(Case::locked, false), Tone::Red);
  EXPECT_EQ(ringcanvas::ringTint(Case::problem, false), Tone::Red);
}

TEST(RingCanvas, LinksFadeWithAgeAndDotsMoveAsTheirVerdictAllows) {
  const MapWeights& w = MapWeights::light;
  const MapGraph::Edge edge{.count = 1, .lastSeen = 1000};
  EXPECT_DOUBLE_EQ(ringcanvas::edgeOpacity(edge, 1, 1450, w), w.allowBase + w.allowRecency * 0.5);
  EXPECT_DOUBLE_EQ(ringcanvas::edgeOpacity(edge, 1, 1900, w), w.allowBase);
  EXPECT_DOUBLE_EQ(ringcanvas::edgeOpacity(edge, 0.5, 5000, w), 0.5 * w.allowBase);

  const MapScene::LiveFlow allow{.verdict = Verdict::allow, .start = 10, .duration = 2};
  const auto early = ringcanvas::liveFlowDot(allow, 10.7);
  EXPECT_NEAR(early.along, 0.875, 1e-9);
  EXPECT_EQ(early.opacity, 1);
  const MapScene::LiveFlow deny{.verdict = Verdict::deny, .start = 10, .duration = 2};
  EXPECT_EQ(ringcanvas::liveFlowDot(deny, 12), (ringcanvas::FlowDot{0.55, 0}));

  EXPECT_DOUBLE_EQ(ringcanvas::breathPeriod(0), 5.2);
  EXPECT_DOUBLE_EQ(ringcanvas::breathPeriod(24), 4.0);
  EXPECT_DOUBLE_EQ(ringcanvas::breathPeriod(100), 4.0);
  EXPECT_DOUBLE_EQ(ringcanvas::travellerPeriod(1), 5);
  EXPECT_DOUBLE_EQ(ringcanvas::travellerPeriod(1000), 3.5);

  const MapPoint a{0, 0}, c{5, 10}, b{10, 0};
  EXPECT_EQ(ringcanvas::curvePoint(a, c, b, 0), a);
  EXPECT_EQ(ringcanvas::curvePoint(a, c, b, 1), b);
  EXPECT_EQ(ringcanvas::curvePoint(a, c, b, 0.5), (MapPoint{5, 5}));
  EXPECT_DOUBLE_EQ(ringcanvas::hostDiameter({.count = 1}), 5.5);
  EXPECT_DOUBLE_EQ(ringcanvas::hostDiameter({.count = 1, .denied = 1}), 7.0);
  EXPECT_DOUBLE_EQ(ringcanvas::hostDiameter({.count = 1000}), 9.0);
}

TEST(RingCanvas, LinesALittleOverAPixelAreDrawnOnePixelWideWithTheSameInk) {
  struct Case {
    double width, opacity;
    ringcanvas::LineStroke stroke;
  } const cases[] = {
      {1.1, 0.5, {1, 0.55}},                             // the light weights' links and spokes
      {1.3, 0.5, {1, 0.65}},                             // the widest so drawn
      {1.2, 0.9, {1, 1}},                                // never past full opacity
      {1, 0.4, {1, 0.4}},                                // a pixel already
      {0.8, 0.4, {0.8, 0.4}}, {1.31, 0.5, {1.31, 0.5}},  // wider lines keep their width: alerts, prompts' links
      {1.9, 0.9, {1.9, 0.9}},
  };
  for (const Case& c : cases) {
    const ringcanvas::LineStroke got = ringcanvas::lineStroke(c.width, c.opacity);
    EXPECT_DOUBLE_EQ(got.width, c.stroke.width) << c.width;
    EXPECT_NEAR(got.opacity, c.stroke.opacity, 1e-12) << c.width;
  }
}

TEST(RingCanvas, ASceneWithoutRadiusDrawsNoRingsAndAMapDrawsItsNodes) {
  const RingColors colors{Qt::blue, Qt::red, QColor(255, 170, 0), Qt::gray, Qt::white, Qt::black};
  MapScene empty;
  QImage blank(64, 64, QImage::Format_ARGB32);
  blank.fill(Qt::transparent);
  {
    QPainter painter(&blank);
    paintRingFrame(painter,
                   RingFrame{.scene = empty, .status = Case::off, .weights = MapWeights::light, .colors = colors});
  }
  // Only the centre at (0, 0) of an unsized scene: the far corner stays empty.
  EXPECT_EQ(blank.pixelColor(60, 60).alpha(), 0);

  MapScene scene;
  const std::vector<FlowEvent> events = {flow("firefox", "a.example", Verdict::allow)};
  scene.rebuild(events, {}, MapStyle::ambient, false, {200, 200}, 100);
  QImage image(200, 200, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    paintRingFrame(
        painter,
        RingFrame{
            .scene = scene, .now = 100, .status = Case::protected_, .weights = MapWeights::light, .colors = colors});
  }
  const MapPoint host = scene.layout.positions.at("northAmerica|a.example");
  EXPECT_EQ(image.pixelColor(static_cast<int>(host.x), static_cast<int>(host.y)), QColor(Qt::blue))
      << "an allowed server is a solid accent dot";
}

TEST(RingCanvas, ASettledMapDrawnFromItsLayersLooksTheSameAndRedrawsThemOnlyWhenItChanges) {
  const RingColors colors{Qt::blue, Qt::red, QColor(255, 170, 0), Qt::gray, Qt::white, Qt::black};
  std::vector<FlowEvent> events;
  for (int i = 0; i < 30; ++i) {
    events.push_back(flow("program" + std::to_string(i % 6), "host" + std::to_string(i) + ".example",
                          i % 4 ? Verdict::allow : Verdict::deny));
  }
  MapScene scene;
  // Born and eased into place over the first second.
  scene.rebuild(events, {}, MapStyle::full, true, {240, 240}, 100);
  for (double t = 100; t < 101.2; t += 0.05) scene.step(t);
  ASSERT_FALSE(scene.isMoving(101.2));
  const auto frame = [&](double now, RingLayers* layers) {
    QImage image(240, 240, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintRingFrame(painter,
                   RingFrame{.scene = scene,
                             .now = now,
                             .moving = true,
                             .status = Case::protected_,
                             .weights = MapWeights::light,
                             .colors = colors},
                   layers);
    return image;
  };
  RingLayers layers;
  // The layers are of the instant of the frame that draws them.
  const QImage direct = frame(101.2, nullptr);
  const QImage layered = frame(101.2, &layers);
  int differing = 0;
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 240; ++x) {
      const QColor a = direct.pixelColor(x, y), b = layered.pixelColor(x, y);
      if (std::abs(a.red() - b.red()) > 8 || std::abs(a.blue() - b.blue()) > 8 || std::abs(a.alpha() - b.alpha()) > 8)
        ++differing;
    }
  }
  EXPECT_LT(differing, 240 * 240 / 500) << "the same picture, but for rounding";
  EXPECT_EQ(layers.drawn, 1);
  (void)frame(102, &layers);
  (void)frame(104.9, &layers);
  EXPECT_EQ(layers.drawn, 1) << "frames of the same few seconds reuse the layers";
  (void)frame(105.1, &layers);
  EXPECT_EQ(layers.drawn, 2);
  scene.rebuild(events, {}, MapStyle::full, false, {240, 240}, 105.2);
  (void)frame(105.3, &layers);
  EXPECT_EQ(layers.drawn, 3) << "a rebuilt scene is drawn anew";
  // While nodes move or are born the layers are not used at all.
  events.insert(events.begin(), flow("newcomer", "fresh.example", Verdict::allow, 105.4));
  scene.rebuild(events, {}, MapStyle::full, true, {240, 240}, 105.4);
  (void)frame(105.5, &layers);
  EXPECT_EQ(layers.drawn, 3);
}

TEST(RingCanvas, AFrameOnAPixmapAsTheSoftwareSceneGraphGivesIsTheFrameOnAnImage) {
  const RingColors colors{Qt::blue, Qt::red, QColor(255, 170, 0), Qt::gray, Qt::white, Qt::black};
  std::vector<FlowEvent> events;
  for (int i = 0; i < 24; ++i) {
    events.push_back(flow("program" + std::to_string(i % 5), "host" + std::to_string(i) + ".example",
                          i % 3 ? Verdict::allow : Verdict::deny));
  }
  MapScene scene;
  scene.rebuild(events, {}, MapStyle::full, true, {200, 200}, 100);
  for (double t = 100; t < 100.6; t += 0.05) scene.step(t);
  const RingFrame frame{.scene = scene,
                        .now = 100.6,
                        .moving = true,
                        .status = Case::protected_,
                        .weights = MapWeights::light,
                        .colors = colors};
  QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    paintRingFrame(painter, frame);
  }
  QPixmap pixmap(200, 200);
  pixmap.fill(Qt::transparent);
  {
    QPainter painter(&pixmap);
    // Something already on the pixmap stays under the frame.
    painter.fillRect(QRect(0, 0, 4, 4), Qt::green);
    paintRingFrame(painter, frame);
  }
  const QImage painted = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(painted.pixelColor(1, 1), QColor(Qt::green));
  int differing = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 4; x < 200; ++x) {
      if (painted.pixel(x, y) != image.pixel(x, y)) ++differing;
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(image.pixelColor(100, 100).alpha(), 0) << "the frame drew something";
}

class RingMotion : public ::testing::Test {
 protected:
  testing::FakeOverviewEnvironment environment;

  // Frames asked for over `span` of the application's time.
  std::size_t framesOver(RingMapModel& map, std::chrono::nanoseconds span) {
    const std::size_t before = map.frames();
    environment.after(span);
    return map.frames() - before;
  }
};

TEST_F(RingMotion, MovesAtFifteenFramesASecondForThirtySecondsThenSchedulesNothing) {
  RingMapModel map(&environment);
  map.setSize(300, 300);
  map.setWindowVisible(true);
  EXPECT_TRUE(map.animating());
  EXPECT_EQ(framesOver(map, 1s), 15u);
  environment.after(28s);
  EXPECT_TRUE(map.animating());
  environment.after(1s);
  EXPECT_FALSE(map.animating());
  EXPECT_EQ(environment.manualScheduler->activeTimers(), 0u);
  EXPECT_EQ(framesOver(map, 60s), 0u);
}

TEST_F(RingMotion, ANewConnectionStartsAFreshPeriodAndABurstKeepsExtendingIt) {
  RingMapModel map(&environment);
  map.setSize(300, 300);
  map.setWindowVisible(true);
  environment.after(31s);
  ASSERT_FALSE(map.animating());
  environment.logFlow("firefox", "a.example");
  EXPECT_TRUE(map.animating());
  environment.after(20s);
  environment.logFlow("curl", "b.example");
  environment.after(20s);
  EXPECT_TRUE(map.animating()) << "40 s after the first, 20 s after the last";
  environment.after(10s);
  EXPECT_FALSE(map.animating());
  EXPECT_EQ(environment.manualScheduler->activeTimers(), 0u);
}

TEST_F(RingMotion, AHiddenWindowOrAnInactiveApplicationStopsAtOnceAndResumesWithinThePeriod) {
  RingMapModel map(&environment);
  map.setSize(300, 300);
  EXPECT_FALSE(map.animating()) << "no view has shown it yet";
  EXPECT_EQ(environment.manualScheduler->activeTimers(), 1u) << "only the motion period's end";
  EXPECT_EQ(framesOver(map, 40s), 0u);
  // Coming on screen after a quiet while starts its own period.
  map.setWindowVisible(true);
  EXPECT_TRUE(map.animating());
  environment.after(5s);
  EXPECT_TRUE(map.animating());
  EXPECT_EQ(framesOver(map, 1s), 15u);
  // Minimised or covered: at once nothing but the period's end stays scheduled.
  map.setWindowVisible(false);
  EXPECT_EQ(environment.manualScheduler->activeTimers(), 1u);
  map.setWindowVisible(true);
  map.setApplicationActive(false);
  EXPECT_EQ(framesOver(map, 5s), 0u);
  map.setApplicationActive(true);
  // The period began when it came on screen, 11 s ago, and pausing does not stretch it: 19 s remain.
  EXPECT_EQ(framesOver(map, 18s), 18u * 15);
  EXPECT_TRUE(map.animating());
  environment.after(1s);
  EXPECT_FALSE(map.animating());
  EXPECT_EQ(framesOver(map, 60s), 0u);
}

TEST_F(RingMotion, ReducedMotionNeverAnimatesButThePictureFollowsTheData) {
  RingMapModel map(&environment);
  map.setReduceMotion(true);
  map.setWindowVisible(true);
  map.setSize(300, 300);
  EXPECT_FALSE(map.animating());
  EXPECT_EQ(environment.manualScheduler->activeTimers(), 1u) << "only the motion period's end";
  const std::size_t before = map.frames();
  environment.logFlow("firefox", "a.example");
  EXPECT_FALSE(map.animating());
  EXPECT_FALSE(map.moving());
  EXPECT_GT(map.frames(), before);
  ASSERT_EQ(map.scene().graph.apps.size(), 1u);
  const std::string id = map.scene().graph.apps[0].id;
  EXPECT_EQ(map.scene().birthProgress(id, map.frameTime()), 1) << "no fading in";
  EXPECT_EQ(map.scene().position(id), map.scene().layout.positions.at(id));
  environment.after(30s);
  EXPECT_EQ(environment.manualScheduler->activeTimers(), 0u);
}

TEST_F(RingMotion, AProgramsHelpAndClickOpenItInApps) {
  RingMapModel map(&environment);
  map.setSize(300, 300);
  map.setWindowVisible(true);
  for (int n = 0; n < 12; ++n) environment.logFlow("firefox", "a.example", n < 3 ? Verdict::deny : Verdict::allow);
  environment.logFlow("curl", "b.example");
  environment.after(5s);
  const MapPoint firefox = map.scene().layout.positions.at("path:/usr/bin/firefox");
  const QString id = map.appAt(firefox.x + 5, firefox.y - 5);
  ASSERT_EQ(id, "path:/usr/bin/firefox");
  EXPECT_EQ(map.appHelp(id), "firefox, 12 connections, 3 blocked. Click to open in Apps.");
  EXPECT_EQ(map.appHelp("path:/usr/bin/curl"), "curl, 1 connection. Click to open in Apps.");
  EXPECT_TRUE(map.appAt(map.scene().layout.center.x + 60, map.scene().layout.center.y + 140).isEmpty());
  map.openApp(id);
  ASSERT_EQ(environment.shownApps.size(), 1u);
  EXPECT_EQ(environment.shownApps[0].path, "/usr/bin/firefox");
}

}  // namespace
}  // namespace corvane
