// The local-network diagram: its layout on the ellipse, the fit into a view, hit testing, the
// links' dashes and texts, the spoken summary, the stage's model (tiles, links, dimming, the
// uplink, marching dashes) and the Map section showing it with its legend, counts and footnote.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

#include "ModelChangeLog.hpp"
#include "TempFolder.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/kit/GalleryModelLink.hpp"
#include "corvane/app/map/LANStageLayout.hpp"
#include "corvane/app/map/LANStageModel.hpp"
#include "corvane/app/map/MapSectionModel.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

using lanstage::Point;
using testing::TempFolder;

LANMapNode node(std::string name, std::string ip, std::vector<Verdict> verdicts = {},
                LANDeviceKind kind = LANDeviceKind::computer) {
  LANMapNode made{.id = "id-" + ip, .name = std::move(name), .ip = std::move(ip), .kind = kind, .known = true};
  for (const Verdict verdict : verdicts) made.flows.push_back({"app", "SSH :22", verdict, 1});
  return made;
}

void expectNear(Point actual, Point expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-9) << what;
}

TEST(LANStageLayout, NodesSitOnTheEllipseFromTheTopClockwiseWithTheirTextsBesideOrBelow) {
  const auto one = lanstage::nodePositions(1);
  ASSERT_EQ(one.size(), 1u);
  expectNear(one[0], {500, 110}, "one node");
  EXPECT_EQ(lanstage::textSide(one[0]), lanstage::TextSide::right);

  const auto four = lanstage::nodePositions(4);
  const Point expected[] = {{500, 110}, {830, 318}, {500, 526}, {170, 318}};
  const lanstage::TextSide sides[] = {lanstage::TextSide::right, lanstage::TextSide::right, lanstage::TextSide::below,
                                      lanstage::TextSide::left};
  for (std::size_t i = 0; i < 4; ++i) {
    expectNear(four[i], expected[i], "four nodes");
    EXPECT_EQ(lanstage::textSide(four[i]), sides[i]) << i;
  }
  EXPECT_TRUE(lanstage::nodePositions(0).empty());
}

TEST(LANStageLayout, TheDesignSpaceFitsTheViewWholeAndCentred) {
  struct Case {
    double width, height;
    lanstage::Fit fit;
  };
  const Case cases[] = {
      {500, 310, {0.5, 0, 0}}, {1000, 1000, {1, 0, 190}}, {2000, 620, {1, 500, 0}}, {0, 0, {1, 0, 0}}};
  for (const Case& c : cases) EXPECT_EQ(lanstage::fit(c.width, c.height), c.fit) << c.width << "x" << c.height;
  expectNear(lanstage::fit(1000, 1000).toDesign({500, 300}), {500, 110}, "to design space");
}

TEST(LANStageLayout, AHitIsUnderThirtyDesignPoints) {
  const std::vector<Point> positions = {{500, 110}, {830, 318}};
  EXPECT_EQ(lanstage::hitNode({500 + 29.9, 110}, positions), 0u);
  EXPECT_EQ(lanstage::hitNode({500, 140}, positions), std::nullopt);
  EXPECT_EQ(lanstage::nearestNode({500, 140}, positions), 0u);
  EXPECT_EQ(lanstage::nearestNode({800, 300}, positions), 1u);
  // Equally near: the earlier node stays.
  EXPECT_EQ(lanstage::nearestNode({665, 214}, positions), 0u);
  EXPECT_EQ(lanstage::nearestNode({0, 0}, {}), std::nullopt);
}

TEST(LANStageLayout, LinkDashesMarchForAllowAndAskAndStandForDeny) {
  struct Case {
    Verdict verdict;
    bool animate;
    double time;
    std::array<double, 2> dash;
    double phase;
  };
  const Case cases[] = {{Verdict::allow, true, 0.55, {3, 11}, -7}, {Verdict::allow, true, 2.2, {3, 11}, 0},
                        {Verdict::ask, true, 1.3, {3, 11}, -7},    {Verdict::ask, false, 1.3, {3, 11}, 0},
                        {Verdict::deny, true, 0.55, {2, 4}, 0},    {Verdict::allow, false, 0.55, {3, 11}, 0}};
  for (const Case& c : cases) {
    const lanstage::Stroke stroke = lanstage::linkStroke(c.verdict, c.animate, c.time);
    EXPECT_EQ(stroke.width, 1.8);
    EXPECT_EQ(stroke.dash, c.dash) << text(c.verdict);
    EXPECT_NEAR(stroke.phase, c.phase, 1e-9) << text(c.verdict) << " " << c.time;
  }
}

TEST(LANStageLayout, TheSubnetLabelAndTheAddressTail) {
  struct Case {
    std::optional<std::string> address, subnet, tail;
  };
  const Case cases[] = {
      {"192.168.1.23", "192.168.1.0/24", ".23"}, {"10.0.0.5", "10.0.0.0/24", ".5"}, {"10.1..7.9", "10.1.7.0/24", ".9"},
      {"fe80::1", "fe80::1", ".fe80::1"},        {"10.0.5", "10.0.5", ".5"},        {"...", "...", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt}};
  for (const Case& c : cases) {
    EXPECT_EQ(lanstage::subnetLabel(c.address), c.subnet) << c.address.value_or("none");
    EXPECT_EQ(lanstage::addressTail(c.address), c.tail) << c.address.value_or("none");
  }
}

TEST(LANStageLayout, TextsOfLinksAndNodes) {
  LANMapNode busy = node("Laptop", "10.0.0.2");
  for (const char* app : {"Firefox", "curl", "Firefox", "ssh", "git"})
    busy.flows.push_back({app, "SSH :22", Verdict::allow, 1});
  EXPECT_EQ(lanstage::linkLabel(busy), "Firefox, curl +2");
  busy.flows.resize(3);
  EXPECT_EQ(lanstage::linkLabel(busy), "Firefox, curl");
  busy.flows.resize(1);
  EXPECT_EQ(lanstage::linkLabel(busy), "Firefox");

  EXPECT_EQ(lanstage::subtitle(node("Laptop", "10.0.0.2")), "10.0.0.2");
  EXPECT_EQ(lanstage::subtitle(node("10.0.0.9", "10.0.0.9", {}, LANDeviceKind::unknown)), "No name");
  EXPECT_EQ(lanstage::subtitle(node("10.0.0.9", "10.0.0.9", {}, LANDeviceKind::printer)),
            label(LANDeviceKind::printer));
}

TEST(LANStageLayout, ALinkRunsFromThisComputersTileToTheNodes) {
  const lanstage::LinkGeometry link = lanstage::linkGeometry({830, 318});
  expectNear(link.start, {544, 318}, "start");
  expectNear(link.end, {800, 318}, "end");
  expectNear(link.cross, {544 + lanstage::crossAt * 256, 318}, "cross");
  expectNear(link.label, {544 + 0.56 * 256, 318}, "label");
  // A node on the centre itself does not divide by zero.
  const lanstage::LinkGeometry still = lanstage::linkGeometry({500, 318});
  EXPECT_TRUE(std::isfinite(still.start.x) && std::isfinite(still.end.y));
}

TEST(LANStageLayout, TheSpokenSummaryNamesAtMostSix) {
  LANMapData data;
  EXPECT_EQ(lanstage::accessibilityValue(data), "0 devices. ");
  data.nodes = {node("Office printer", "10.0.0.3", {Verdict::allow, Verdict::deny}),
                node("Laptop", "10.0.0.4", {Verdict::allow}), node("192.168.1.40", "192.168.1.40")};
  EXPECT_EQ(lanstage::accessibilityValue(data),
            "3 devices. Office printer, denied; Laptop, allowed; 192.168.1.40, no traffic");
  data.nodes = {node("One", "10.0.0.1", {Verdict::ask})};
  EXPECT_EQ(lanstage::accessibilityValue(data), "1 devices. One, asked");
  for (int i = 2; i <= 8; ++i) data.nodes.push_back(node("N" + std::to_string(i), "10.0.0." + std::to_string(i)));
  const std::string eight = lanstage::accessibilityValue(data);
  EXPECT_TRUE(eight.starts_with("8 devices. One, asked; N2"));
  EXPECT_NE(eight.find("N6, no traffic"), std::string::npos);
  EXPECT_EQ(eight.find("N7"), std::string::npos);
}

TEST(LANStageLayout, HoverAndTap) {
  const std::vector<LANMapNode> nodes = {node("A", "10.0.0.1"), node("B", "10.0.0.2")};
  const std::vector<Point> positions = lanstage::nodePositions(2);  // (500, 110) and (500, 526)
  const lanstage::Fit half = lanstage::fit(500, 310);

  lanstage::Pointer state = lanstage::hovered({}, Point{250, 55}, half, nodes, positions);
  EXPECT_EQ(state.hover, "id-10.0.0.1");
  EXPECT_EQ(state.hoverPoint, (Point{250, 55}));
  // Over empty space: no hover, no point.
  state = lanstage::hovered(state, Point{10, 10}, half, nodes, positions);
  EXPECT_EQ(state.hover, std::nullopt);
  EXPECT_EQ(state.hoverPoint, std::nullopt);
  state = lanstage::hovered(state, Point{250, 263}, half, nodes, positions);
  EXPECT_EQ(state.hover, "id-10.0.0.2");
  state = lanstage::hovered(state, std::nullopt, half, nodes, positions);
  EXPECT_EQ(state, lanstage::Pointer{});

  // 29.9 design points away selects, 30 clears, a tap on the selected node clears it.
  const lanstage::Fit whole = lanstage::fit(1000, 620);
  state = lanstage::tapped({}, Point{529.9, 110}, whole, nodes, positions);
  EXPECT_EQ(state.selection, "id-10.0.0.1");
  state = lanstage::tapped(state, Point{500, 556}, whole, nodes, positions);
  EXPECT_EQ(state.selection, std::nullopt);
  state = lanstage::tapped(state, Point{500, 526}, whole, nodes, positions);
  EXPECT_EQ(state.selection, "id-10.0.0.2");
  state = lanstage::tapped(state, Point{500, 526}, whole, nodes, positions);
  EXPECT_EQ(state.selection, std::nullopt);
}

QVariantMap find(const KeyedListModel* list, const QString& id) { return list->get(list->indexOf(id)); }

TEST(LANStageModel, TilesLinksAndTheFocus) {
  LANMapData data;
  LANMapNode gateway = node("router", "10.0.0.1", {}, LANDeviceKind::router);
  gateway.isGateway = true;
  data.nodes = {gateway, node("nas", "10.0.0.2", {Verdict::allow, Verdict::deny}),
                node("laptop", "10.0.0.3", {Verdict::allow})};
  LANStageModel model;
  model.setData(data);
  EXPECT_TRUE(model.uplink());

  const QVariantMap quiet = find(model.nodes(), "id-10.0.0.1");
  EXPECT_TRUE(quiet.value("dashed").toBool());
  EXPECT_FALSE(quiet.value("marker").toBool());
  EXPECT_DOUBLE_EQ(quiet.value("opacity").toDouble(), 0.6);
  EXPECT_TRUE(find(model.links(), "id-10.0.0.1").isEmpty());
  ASSERT_EQ(model.links()->count(), 2);

  const QVariantMap denied = find(model.links(), "id-10.0.0.2");
  EXPECT_TRUE(denied.value("cross").toBool());
  EXPECT_EQ(denied.value("color").value<QColor>(), MapInk::red());
  EXPECT_EQ(denied.value("plateBorder").value<QColor>(), MapInk::red());
  EXPECT_EQ(denied.value("dash").value<QList<qreal>>(), (QList<qreal>{2 / 1.8, 4 / 1.8}));
  const QVariantMap allowed = find(model.links(), "id-10.0.0.3");
  EXPECT_FALSE(allowed.value("cross").toBool());
  EXPECT_EQ(allowed.value("plateBorder").value<QColor>(), QColor::fromRgbF(1, 1, 1, 0.12f));
  EXPECT_EQ(find(model.nodes(), "id-10.0.0.3").value("markerColor").value<QColor>(), MapInk::blue());

  // A hover tells the tile it marks and the links it dims, each where it is; nothing else.
  testing::ModelChangeLog nodesLog(*model.nodes());
  testing::ModelChangeLog linksLog(*model.links());
  model.setFocus(std::nullopt, std::string("id-10.0.0.3"));
  EXPECT_EQ(nodesLog.take(), (std::vector<std::string>{"change 2-2"}));
  EXPECT_EQ(linksLog.take(), (std::vector<std::string>{"change 0-0"})) << "the nas link dims, the laptop's stays";

  // The hover dims the other links, never a node, and wins over the selection.
  model.setFocus(std::string("id-10.0.0.2"), std::string("id-10.0.0.3"));
  EXPECT_DOUBLE_EQ(find(model.links(), "id-10.0.0.3").value("opacity").toDouble(), 1.0);
  EXPECT_DOUBLE_EQ(find(model.links(), "id-10.0.0.2").value("opacity").toDouble(), 0.35);
  EXPECT_DOUBLE_EQ(find(model.nodes(), "id-10.0.0.2").value("opacity").toDouble(), 1.0);
  EXPECT_EQ(find(model.nodes(), "id-10.0.0.2").value("fill").value<QColor>(), MapInk::highlight());
  EXPECT_EQ(find(model.nodes(), "id-10.0.0.3").value("outline").value<QColor>(), MapInk::textSecondary());
  EXPECT_EQ(find(model.nodes(), "id-10.0.0.1").value("outline").value<QColor>(), QColor::fromRgbF(1, 1, 1, 0.14f));
  model.setFocus(std::string("id-10.0.0.2"), std::nullopt);
  EXPECT_DOUBLE_EQ(find(model.links(), "id-10.0.0.3").value("opacity").toDouble(), 0.35);

  // Without the gateway first there is no uplink.
  data.nodes.erase(data.nodes.begin());
  model.setData(data);
  EXPECT_FALSE(model.uplink());
}

TEST(LANStageModel, TheDashesMarchOnlyWhileAnimating) {
  LANStageModel model;
  model.advanceTo(0.55);
  EXPECT_EQ(model.allowOffset(), 0);
  EXPECT_FALSE(model.ticking());
  model.setAnimate(true);
  EXPECT_TRUE(model.ticking());
  model.advanceTo(0.55);
  EXPECT_NEAR(model.allowOffset(), -7 / 1.8, 1e-9);
  EXPECT_NEAR(model.askOffset(), -14 * (0.55 / 2.6) / 1.8, 1e-9);
  model.setAnimate(false);
  EXPECT_FALSE(model.ticking());
  EXPECT_EQ(model.allowOffset(), 0);
  EXPECT_EQ(model.askOffset(), 0);
}

TEST(LANStageModel, ThePointerWritesTheSectionsHoverAndSelection) {
  LANMapData data;
  data.nodes = {node("A", "10.0.0.1"), node("B", "10.0.0.2")};
  LANStageModel model;
  model.setData(data);
  model.resize(1000, 620);
  QSignalSpy hovers(&model, &LANStageModel::hoverRequested);
  QSignalSpy selections(&model, &LANStageModel::selectRequested);
  model.hoverAt(505, 112);
  ASSERT_EQ(hovers.size(), 1);
  EXPECT_EQ(hovers[0][0].toString(), "id-10.0.0.1");
  EXPECT_EQ(hovers[0][1].toPointF(), QPointF(505, 112));
  model.tapAt(505, 112);
  ASSERT_EQ(selections.size(), 1);
  EXPECT_EQ(selections[0][0].toString(), "id-10.0.0.1");
  model.leave();
  ASSERT_EQ(hovers.size(), 2);
  EXPECT_EQ(hovers[1][0].toString(), "");
  model.tapAt(5, 5);
  ASSERT_EQ(selections.size(), 2);
  EXPECT_EQ(selections[1][0].toString(), "");
}

class LANEnvironment : public MapEnvironment {
 public:
  explicit LANEnvironment(const std::filesystem::path& folder)
      : folder_(folder), defaults_(std::make_shared<UserDefaults>(folder / "defaults.json", clock_)) {}
  ConnectionLog& connectionLog() override { return log; }
  PromptCenter& prompts() override { return prompts_; }
  LANMonitor& lan() override { return lanMonitor; }
  std::vector<InterfaceStat> interfaces() const override { return {}; }
  mapsection::GeoState geoState() const override { return {}; }
  std::optional<GeoIPDatabase> geoDatabase() const override { return std::nullopt; }
  RootModelLink* link() override { return &link_; }
  void showConnections(const std::string& text) override { searches.push_back(text); }
  UserDefaultsPtr defaults() const override { return defaults_; }
  MapWorldSource worldSource() const override {
    return {.worldFile = folder_ / "none.cvwld", .home = {.localtime = folder_ / "none", .locale = "de_DE.UTF-8"}};
  }

  ConnectionLog log;
  LANMonitor lanMonitor{false};
  std::vector<std::string> searches;

 private:
  std::filesystem::path folder_;
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(Date{788000000});
  std::shared_ptr<ManualScheduler> scheduler_ = std::make_shared<ManualScheduler>(clock_);
  PromptCenter prompts_{scheduler_, clock_};
  GalleryModelLink link_;
  UserDefaultsPtr defaults_;
};

LANDevice device(int host, bool gateway = false) {
  LANDevice made{"aa:00:00:00:00:" + std::to_string(10 + host), "192.168.1." + std::to_string(host)};
  made.isGateway = gateway;
  made.hostname = "host-" + std::to_string(host) + ".local";
  made.interface = "eth0";
  return made;
}

FlowEvent lanFlow(int host, Verdict verdict) {
  FlowEvent event;
  event.id = Uuid::random();
  event.date = Date{788000000};
  event.app.path = "/usr/bin/smbclient";
  event.remote = {.address = "192.168.1." + std::to_string(host), .port = 445, .hostname = std::nullopt};
  event.verdict = verdict;
  return event;
}

struct MapLANViewTest : ::testing::Test {
  TempFolder folder;
  LANEnvironment environment{folder.path()};
  std::unique_ptr<MapSectionModel> model = std::make_unique<MapSectionModel>(&environment);
};

TEST_F(MapLANViewTest, TheSectionShowsTheDiagramWithItsLegendCountsAndFootnote) {
  model->setViewKind("lan");
  EXPECT_TRUE(model->lanShown());
  EXPECT_TRUE(model->showEmpty());
  EXPECT_EQ(model->emptyText(), "No devices found on this network yet.");
  EXPECT_EQ(model->listTitle(), "Devices on this network");
  // The stored choice comes back.
  EXPECT_EQ(std::make_unique<MapSectionModel>(&environment)->viewKind(), "lan");

  std::vector<LANDevice> devices;
  for (int host = 1; host <= 13; ++host) devices.push_back(device(host, host == 1));
  environment.lanMonitor.setDevices(devices);
  environment.log.append(lanFlow(5, Verdict::deny));
  environment.log.append(lanFlow(5, Verdict::allow));
  environment.log.append(lanFlow(7, Verdict::ask));
  environment.log.append(lanFlow(40, Verdict::allow));  // a peer no scan found
  model->refresh(false);

  EXPECT_FALSE(model->showEmpty());
  ASSERT_EQ(model->lanData().nodes.size(), 12u);
  EXPECT_EQ(model->lanData().omitted, 2);
  EXPECT_EQ(model->footnote(), "2 more devices not shown.");
  EXPECT_EQ(model->allowCount(), 2);
  EXPECT_EQ(model->askCount(), 1);
  EXPECT_EQ(model->denyCount(), 1);
  ASSERT_EQ(model->legendItems().size(), 12u);
  EXPECT_EQ(model->legendItems()[0].id, "aa:00:00:00:00:11");  // the gateway leads
  EXPECT_EQ(model->legendItems()[1].id, "aa:00:00:00:00:15");  // then the busiest
  EXPECT_EQ(model->lanStage()->data(), model->lanData());

  // A tap on the stage selects in the section; its detail is the device's, and its connections
  // are looked up by address.
  model->lanStage()->resize(1000, 620);
  const lanstage::Point at = model->lanStage()->positions()[1];
  model->lanStage()->tapAt(at.x, at.y);
  EXPECT_EQ(model->selection(), "aa:00:00:00:00:15");
  EXPECT_EQ(model->detail().value("title").toString(), "host-5");
  model->showConnections();
  EXPECT_EQ(environment.searches, std::vector<std::string>{"192.168.1.5"});

  // Back to a world stage: the selection goes, and so do the devices' counts.
  model->setViewKind("flat");
  EXPECT_EQ(model->selection(), "");
  EXPECT_EQ(model->denyCount(), 0);
  EXPECT_EQ(model->footnote(), "");
}

TEST_F(MapLANViewTest, TheViewDrawsTheDiagramInPlaceOfTheWorld) {
  testing::ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Map", "MapSectionView", {{"model", QVariant::fromValue(model.get())}}));
  if (auto* root = qobject_cast<QQuickItem*>(view.root())) root->setSize(QSizeF(1100, 760));
  if (QQuickWindow* window = view.window()) window->resize(1100, 760);
  model->setViewKind("lan");
  QCoreApplication::processEvents();
  EXPECT_TRUE(view.property("mapLANStage", "visible").toBool());
  EXPECT_FALSE(view.property("mapWorldStage", "visible").toBool());
  EXPECT_TRUE(view.property("mapEmptyState", "visible").toBool());
  EXPECT_EQ(view.property("mapStageCaption", "text").toString(), "LOCAL NETWORK");

  environment.lanMonitor.setDevices({device(1, true), device(5)});
  environment.log.append(lanFlow(5, Verdict::deny));
  model->refresh(false);
  QCoreApplication::processEvents();
  EXPECT_FALSE(view.property("mapEmptyState", "visible").toBool());
  EXPECT_TRUE(view.property("lanUplink", "visible").toBool());
  EXPECT_EQ(view.property("lanLinks", "count").toInt(), 1);
  EXPECT_EQ(view.property("lanNodes", "count").toInt(), 2);
  EXPECT_EQ(view.property("mapCount_1", "text").toString(), "1");

  // A click on the busy device's tile, where the view draws it, selects it in the section.
  auto* stage = view.find<QQuickItem>("lanStagePointer");
  ASSERT_NE(stage, nullptr);
  LANStageModel* diagram = model->lanStage();
  const lanstage::Point at = diagram->positions()[1];
  const QPoint click = stage
                           ->mapToScene(QPointF(at.x * diagram->scale() + diagram->offsetX(),
                                                at.y * diagram->scale() + diagram->offsetY()))
                           .toPoint();
  QTest::mouseClick(view.window(), Qt::LeftButton, Qt::NoModifier, click);
  view.settle();
  EXPECT_EQ(model->selection(), "aa:00:00:00:00:15");
  EXPECT_EQ(view.property("mapSelectedTitle", "text").toString(), "host-5");
}

}  // namespace
}  // namespace corvane
