// The Map section's view model over a fake application: its stored choices, when it rebuilds, the
// motion policy, the legend's selection and hover, the tooltip, the way to Connections, the
// decisions strip's rows and the world file read off the main thread.

#include "corvane/app/map/MapSectionModel.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QSignalSpy>
#include <fstream>
#include <mutex>

#include "TempFolder.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/geo/WorldFile.hpp"
#include "corvane/app/kit/GalleryModelLink.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

using testing::TempFolder;

class FakeEnvironment : public MapEnvironment {
 public:
  explicit FakeEnvironment(const std::filesystem::path& folder)
      : folder_(folder), defaults_(std::make_shared<UserDefaults>(folder / "defaults.json", clock_)) {}

  ConnectionLog& connectionLog() override { return log; }
  PromptCenter& prompts() override { return prompts_; }
  LANMonitor& lan() override { return lan_; }
  std::vector<InterfaceStat> interfaces() const override { return {}; }
  mapsection::GeoState geoState() const override { return geo; }
  std::optional<GeoIPDatabase> geoDatabase() const override { return std::nullopt; }
  RootModelLink* link() override { return &link_; }
  void showConnections(const std::string& text) override { searches.push_back(text); }
  UserDefaultsPtr defaults() const override { return defaults_; }
  MapWorldSource worldSource() const override {
    MapWorldSource source{.worldFile = worldFile};
    source.home = {.localtime = folder_ / "none",
                   .timezone = folder_ / "none",
                   .zoneTab = folder_ / "none",
                   .locale = "de_DE.UTF-8"};
    return source;
  }

  ConnectionLog log;
  mapsection::GeoState geo;
  std::vector<std::string> searches;
  std::filesystem::path worldFile;
  PromptCenter& promptCenter() { return prompts_; }

 private:
  std::filesystem::path folder_;
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(Date{788000000});
  std::shared_ptr<ManualScheduler> scheduler_ = std::make_shared<ManualScheduler>(clock_);
  PromptCenter prompts_{scheduler_, clock_};
  LANMonitor lan_{false};
  GalleryModelLink link_;
  UserDefaultsPtr defaults_;
};

FlowEvent flow(const std::string& host, const std::string& address, Verdict verdict = Verdict::allow,
               const std::string& program = "/usr/bin/firefox") {
  static double seconds = 788000000;
  FlowEvent event;
  event.id = Uuid::random();
  event.date = Date{seconds += 1};
  event.app.path = program;
  event.remote = {.address = address, .port = 443, .hostname = host};
  event.verdict = verdict;
  return event;
}

struct MapSectionModelTest : ::testing::Test {
  TempFolder folder;
  FakeEnvironment environment{folder.path()};
  std::unique_ptr<MapSectionModel> model = std::make_unique<MapSectionModel>(&environment);
};

TEST_F(MapSectionModelTest, ChoicesAreKeptAndAStoredTextThatNamesNoChoiceReadsAsItsDefault) {
  model->setViewKind("globe");
  model->setLook("neon");
  model->setAnimationMode("eco");
  model = std::make_unique<MapSectionModel>(&environment);
  EXPECT_EQ(model->viewKind(), "globe");
  EXPECT_EQ(model->look(), "neon");
  EXPECT_EQ(model->animationMode(), "eco");
  EXPECT_EQ(environment.defaults()->stringValue(MapSectionModel::styleKey), "neon");

  (void)environment.defaults()->setString(MapSectionModel::styleKey, "Neon");
  (void)environment.defaults()->setString(MapSectionModel::animationKey, "full-speed");
  // A stored view this version does not know reads as the flat map.
  (void)environment.defaults()->setString(MapSectionModel::viewKey, "orbit");
  model = std::make_unique<MapSectionModel>(&environment);
  EXPECT_EQ(model->viewKind(), "flat");
  EXPECT_EQ(model->look(), "instrument");
  EXPECT_EQ(model->animationMode(), "auto");
  // The Mini Earth is offered and kept, with a look of its own.
  QStringList offered;
  for (const QVariant& option : model->viewOptions()) offered.push_back(option.toMap().value("value").toString());
  EXPECT_EQ(offered, (QStringList{"flat", "globe", "mini", "lan"}));
  model->setViewKind("mini");
  model->setLook("dots");
  model = std::make_unique<MapSectionModel>(&environment);
  EXPECT_EQ(model->viewKind(), "mini");
  EXPECT_EQ(model->look(), "dots");
  EXPECT_EQ(environment.defaults()->stringValue(MapSectionModel::miniStyleKey), "dots");
}

TEST_F(MapSectionModelTest, TheSameTokenRebuildsNothingAndAGeoIPChangeRebuildsAnyway) {
  environment.log.append(flow("www.example.org", "93.184.216.34"));
  model->refresh(false);
  ASSERT_EQ(model->world().destinations.size(), 1u);
  EXPECT_EQ(model->world().destinations[0].id, "example.org");
  EXPECT_FALSE(model->showEmpty());
  QSignalSpy changes(model.get(), &MapSectionModel::changed);
  model->refresh(false);
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(model->sourceLine().toStdString().rfind("Approximate: continents", 0), 0u);
  EXPECT_FALSE(model->attribution());

  environment.geo = {.active = true,
                     .installation = GeoInstallation{.tier = GeoTier::countries, .version = "2019-12-24"},
                     .databaseLoaded = true};
  Q_EMIT environment.geoChanged();
  EXPECT_GE(changes.count(), 1);
  EXPECT_EQ(model->sourceLine(),
            "Places from the countries only GeoIP database 2019-12-24, looked up on this computer. CDN and anycast "
            "addresses show where they are registered.");
  EXPECT_TRUE(model->attribution());
}

TEST_F(MapSectionModelTest, AWaitingPromptKeepsItsHostOnTheMapAheadOfSixtyBusierOnes) {
  for (int i = 0; i < 60; ++i) {
    const std::string host = "busy" + std::to_string(i) + ".example";
    for (int n = 0; n < 3; ++n) environment.log.append(flow(host, "93.184.216." + std::to_string(i)));
  }
  const FlowEvent waiting = flow("quiet.example.net", "151.101.1.52", Verdict::ask);
  environment.log.append(waiting);
  environment.promptCenter().enqueue({.id = Uuid::random(), .event = waiting});
  model->refresh(false);
  EXPECT_EQ(model->world().destinations.size(), 60u);
  EXPECT_EQ(model->world().destinations.front().id, "example.net");
  EXPECT_EQ(model->world().omitted, 1);
  EXPECT_EQ(model->footnote(), "60 placed by continent only. 1 quieter destinations hidden.");
}

TEST_F(MapSectionModelTest, AutoStopsMovingWhenIdleAndTheNextHoverMovesItAgain) {
  WorldStage stage;
  model->attachStage(&stage);
  model->setActive(true);
  EXPECT_TRUE(model->animate());
  EXPECT_TRUE(stage.ticking());
  EXPECT_DOUBLE_EQ(model->frameInterval(), 1.0 / 30);
  model->idleExpired();
  EXPECT_FALSE(model->animate());
  // Idle, the stage draws no further frame of its own.
  EXPECT_FALSE(stage.animate());
  EXPECT_FALSE(stage.ticking());
  environment.log.append(flow("www.example.org", "93.184.216.34"));
  model->refresh(false);
  model->setHover("example.org", QPointF(10, 10));
  EXPECT_TRUE(model->animate());

  // Eco and full never stop by themselves; eco is slower.
  model->setAnimationMode("eco");
  model->idleExpired();
  EXPECT_TRUE(model->animate());
  EXPECT_DOUBLE_EQ(model->frameInterval(), 1.0 / 12);
  // Reduced motion, a hidden window or a section off screen stop it in every mode.
  for (const char* mode : {"auto", "eco", "full"}) {
    model->setAnimationMode(mode);
    model->setReduceMotion(true);
    EXPECT_FALSE(model->animate()) << mode;
    model->setReduceMotion(false);
    model->setWindowVisible(false);
    EXPECT_FALSE(model->animate()) << mode;
    model->setWindowVisible(true);
    model->setActive(false);
    EXPECT_FALSE(model->animate()) << mode;
    model->setActive(true);
    EXPECT_TRUE(model->animate()) << mode;
  }
}

TEST_F(MapSectionModelTest, TheLegendListsThisComputerFirstAndSharesSelectionAndHoverWithTheStage) {
  environment.log.append(flow("api.github.com", "140.82.121.6"));
  environment.log.append(flow("deb.debian.org", "151.101.194.132", Verdict::deny));
  model->refresh(false);
  const auto& items = model->legendItems();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].id, "home");
  EXPECT_EQ(items[0].title, "This computer");
  EXPECT_EQ(model->items()->count(), 3);
  EXPECT_TRUE(model->detail().isEmpty());
  // Each row's mark is drawn in the tone of its verdict.
  const auto rowTone = [this](const char* key) {
    return model->items()->get(model->items()->indexOf(key)).value("tone").value<Tone>();
  };
  EXPECT_EQ(rowTone("github.com"), Tone::MapBlue);
  EXPECT_EQ(rowTone("debian.org"), Tone::MapRed);
  const QVariantMap lines = MapSectionModel::verdictTones();
  EXPECT_EQ(lines.value("allow").value<Tone>(), Tone::MapBlue);
  EXPECT_EQ(lines.value("ask").value<Tone>(), Tone::MapAmber);
  EXPECT_EQ(lines.value("deny").value<Tone>(), Tone::MapRed);

  // Hovering shows the row's item; a selection wins over a later hover.
  model->enterRow("github.com");
  EXPECT_EQ(model->detail().value("title").toString(), "github.com");
  EXPECT_EQ(model->detail().value("tone").value<Tone>(), Tone::MapBlue);
  EXPECT_EQ(model->detailTone(), Tone::MapBlue);
  EXPECT_TRUE(model->tooltip().isEmpty()) << "no pointer on the stage, no tooltip";
  model->toggleRow("debian.org");
  model->enterRow("home");
  EXPECT_EQ(model->detail().value("title").toString(), "debian.org");
  EXPECT_EQ(model->detailTone(), Tone::MapRed) << "the selected item's mark, not the hovered one's";
  EXPECT_EQ(model->items()->get(model->items()->indexOf("debian.org")).value("selected").toBool(), true);
  EXPECT_EQ(model->items()->get(model->items()->indexOf("home")).value("hovered").toBool(), true);
  // Row B entered before row A's exit: B stays hovered.
  model->enterRow("github.com");
  model->leaveRow("home");
  EXPECT_EQ(model->hover(), "github.com");
  // Clicking the selected row clears it.
  model->toggleRow("debian.org");
  EXPECT_EQ(model->selection(), "");
  // A selection the list no longer holds shows the hint, even over a row.
  model->select("gone.example");
  EXPECT_TRUE(model->detail().isEmpty());
  EXPECT_EQ(model->detailTone(), Tone::MapBlue) << "with nothing shown, still a tone";
  EXPECT_FALSE(model->detailQuiet());
}

TEST_F(MapSectionModelTest, AHoveredLegendRowEmphasisesItsDestinationOnTheMapAndTheMiniEarth) {
  environment.log.append(flow("api.github.com", "140.82.121.6"));
  environment.log.append(flow("deb.debian.org", "151.101.194.132", Verdict::deny));
  model->refresh(false);
  WorldStage flat;
  MiniEarthStage mini;
  model->attachStage(&flat);
  model->attachMiniEarth(&mini);
  mini.setSize({900, 560});
  mini.install(std::make_shared<const MiniEarthMesh>(MiniEarthMesh::build(
                   std::vector<float>(std::size_t(WorldFile::maskWidth) * WorldFile::maskHeight, 0), 2)),
               true);
  ASSERT_EQ(mini.scene().trails().size(), 2u);
  QSignalSpy flatReports(&flat, &WorldStage::hoverChanged), miniReports(&mini, &MiniEarthStage::hoverChanged);

  model->enterRow("debian.org");
  EXPECT_EQ(flat.hover(), "debian.org");
  EXPECT_EQ(mini.hover(), "debian.org");
  EXPECT_EQ(mini.scene().focus(), "debian.org");
  for (const auto& trail : mini.scene().trails())
    EXPECT_FLOAT_EQ(trail.emphasis, trail.id == "debian.org" ? 1.0F : 0.3F) << trail.id;
  EXPECT_FLOAT_EQ(mini.scene().capScale("debian.org"), 1.7F);
  // Not a pointer on the stage: no point, no tooltip, and nothing reported back to the section.
  EXPECT_EQ(flat.hoverPoint(), QPointF());
  EXPECT_TRUE(model->tooltip().isEmpty());
  EXPECT_EQ(flatReports.count(), 0);
  EXPECT_EQ(miniReports.count(), 0);

  // Leaving the row hands the emphasis back to the selection.
  model->select("github.com");
  model->leaveRow("debian.org");
  EXPECT_EQ(flat.hover(), "");
  EXPECT_EQ(mini.scene().focus(), "github.com");
  for (const auto& trail : mini.scene().trails())
    EXPECT_FLOAT_EQ(trail.emphasis, trail.id == "github.com" ? 1.0F : 0.3F) << trail.id;
  EXPECT_FLOAT_EQ(mini.scene().capScale("debian.org"), 1.0F);
}

TEST_F(MapSectionModelTest, TheTooltipShowsAListedHoveredItemAtMostSixRows) {
  environment.log.append(flow("api.github.com", "140.82.121.6", Verdict::ask));
  environment.log.append(flow("api.github.com", "140.82.121.6", Verdict::deny));
  model->refresh(false);
  model->setHover("github.com", QPointF(100, 80));
  const QVariantMap tip = model->tooltip();
  EXPECT_EQ(tip.value("title").toString(), "github.com");
  EXPECT_EQ(tip.value("tone").value<Tone>(), MapInk::verdictTone(model->tooltipItem("github.com")->verdict));
  EXPECT_EQ(model->tooltipTone(), tip.value("tone").value<Tone>());
  EXPECT_EQ(tip.value("rows").toList().size(), 6);
  EXPECT_GT(model->tooltipItem("github.com")->rows.size(), 6u);
  model->setHover("nowhere.example", QPointF(100, 80));
  EXPECT_TRUE(model->tooltip().isEmpty());
  EXPECT_EQ(model->tooltipTone(), Tone::MapBlue) << "with no tooltip, still a tone";
}

TEST_F(MapSectionModelTest, ShowConnectionsSearchesForTheSelectedDestinationAndNeverForThisComputer) {
  environment.log.append(flow("api.github.com", "140.82.121.6"));
  model->refresh(false);
  model->select("home");
  model->showConnections();
  EXPECT_TRUE(environment.searches.empty());
  model->select("github.com");
  model->showConnections();
  EXPECT_EQ(environment.searches, std::vector<std::string>{"github.com"});
}

TEST_F(MapSectionModelTest, TheDecisionsStripHasOneRowPerProgramAndShowsOnlyWithFlows) {
  EXPECT_FALSE(model->showDecisions());
  model->setActive(true);
  environment.log.append(flow("api.github.com", "140.82.121.6", Verdict::deny, "/usr/bin/git"));
  environment.log.append(flow("gitlab.com", "172.65.251.78", Verdict::allow, "/usr/bin/git"));
  environment.log.append(flow("deb.debian.org", "151.101.194.132", Verdict::allow, "/usr/bin/apt"));
  EXPECT_TRUE(model->showDecisions());
  ASSERT_EQ(model->decisions()->count(), 2);
  const QVariantMap apt = model->decisions()->get(0);
  const QVariantMap git = model->decisions()->get(1);
  EXPECT_EQ(apt.value("line").toString(), "1 connections, 1 servers");
  EXPECT_TRUE(apt.value("first").toBool());
  EXPECT_EQ(git.value("line").toString(), "2 connections, 2 servers, 1 blocked");
  EXPECT_EQ(git.value("key").toString(), "path:/usr/bin/git");
  EXPECT_EQ(git.value("identity").toMap().value("path").toString(), "/usr/bin/git");
}

TEST_F(MapSectionModelTest, SwitchingStagesKeepsTheSelectionAmongWorldStages) {
  environment.log.append(flow("api.github.com", "140.82.121.6"));
  model->refresh(false);
  model->select("github.com");
  model->setViewKind("globe");
  EXPECT_EQ(model->selection(), "github.com");
  EXPECT_FALSE(model->showZoom());
  EXPECT_EQ(model->stageCaption(), "GLOBE");
  EXPECT_EQ(model->stageSubtitle(), "ORTHOGRAPHIC, DRAG TO ROTATE");
  model->setLook("neon");
  EXPECT_TRUE(model->scanlines());
}

// Keeps the lines written while it is installed.
struct CapturedLog : LogSink {
  void write(const LogLine& line) override {
    std::lock_guard lock(mutex);
    lines.push_back(line);
  }
  std::mutex mutex;
  std::vector<LogLine> lines;
};

void waitForAssets(MapSectionModel& model) {
  QElapsedTimer waited;
  waited.start();
  while (model.loadingAssets() && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST_F(MapSectionModelTest, TheWorldFileIsReadOffTheMainThreadAndADamagedOneLeavesThePlaceholder) {
  WorldFile world;
  world.countries.push_back({.code = "DE", .centre = {10.4, 51.1}, .rings = {{{6, 47}, {15, 47}, {15, 55}, {6, 55}}}});
  const std::string bytes = encodeWorldFile(world);
  environment.worldFile = folder.path() / "world.cvwld";
  std::ofstream(environment.worldFile, std::ios::binary) << bytes.substr(0, bytes.size() - 3);
  auto captured = std::make_shared<CapturedLog>();
  auto previous = setLogSink(captured);
  model->setActive(true);
  EXPECT_TRUE(model->loadingAssets());
  waitForAssets(*model);
  setLogSink(previous);
  EXPECT_FALSE(model->assets().loaded());
  ASSERT_EQ(captured->lines.size(), 1u);
  EXPECT_EQ(captured->lines[0].level, LogLevel::error);
  EXPECT_NE(captured->lines[0].message.find("world.cvwld"), std::string::npos);

  // A whole file places this computer in the locale's country.
  std::ofstream(environment.worldFile, std::ios::binary | std::ios::trunc) << bytes;
  model = std::make_unique<MapSectionModel>(&environment);
  model->setActive(true);
  waitForAssets(*model);
  ASSERT_TRUE(model->assets().loaded());
  ASSERT_TRUE(model->assets().home);
  EXPECT_EQ(model->assets().home->code, "DE");
  EXPECT_EQ(model->legendItems().front().listDetail, "Germany");
  // The source line says so too, not the time zone.
  EXPECT_TRUE(model->sourceLine().endsWith(" This computer sits in the country of its locale's region."))
      << model->sourceLine().toStdString();
}

TEST_F(MapSectionModelTest, TheViewShowsTheEmptyStateUntilAFlowArrivesThenItsRowLeadsToConnections) {
  testing::ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Map", "MapSectionView", {{"model", QVariant::fromValue(model.get())}}));
  if (auto* root = qobject_cast<QQuickItem*>(view.root())) root->setSize(QSizeF(1100, 760));
  EXPECT_TRUE(model->active());
  EXPECT_TRUE(view.property("mapEmptyState", "visible").toBool());
  EXPECT_FALSE(view.property("mapDecisions", "visible").toBool());
  EXPECT_EQ(view.property("mapStageCaption", "text").toString(), "FLAT MAP");

  environment.log.append(flow("api.github.com", "140.82.121.6", Verdict::deny, "/usr/bin/git"));
  model->refresh(false);
  QCoreApplication::processEvents();
  EXPECT_FALSE(view.property("mapEmptyState", "visible").toBool());
  EXPECT_TRUE(view.property("mapDecisions", "visible").toBool());
  EXPECT_EQ(view.property("mapCount_1", "text").toString(), "1");
  ASSERT_TRUE(view.click("mapLegendRow_github.com"));
  EXPECT_EQ(model->selection(), "github.com");
  EXPECT_EQ(view.property("mapSelectedTitle", "text").toString(), "github.com");
  ASSERT_TRUE(view.click("mapShowConnections"));
  EXPECT_EQ(environment.searches, std::vector<std::string>{"github.com"});
  // The zoom control is the flat map's only.
  EXPECT_TRUE(view.property("mapZoomPicker", "visible").toBool());
  model->setViewKind("globe");
  QCoreApplication::processEvents();
  EXPECT_FALSE(view.property("mapZoomPicker", "visible").toBool());
}

TEST(MapSectionData, TheTooltipStaysBesideThePointerAndInsideTheStage) {
  struct Case {
    double px, py, stageWidth, stageHeight;
    mapsection::TooltipOrigin origin;
  };
  const std::vector<Case> cases = {
      {100, 100, 800, 600, {116, 114}},  // right of and below the pointer
      {700, 100, 800, 600, {486, 114}},  // near the right edge: left of it, 14 away
      {100, 500, 800, 600, {116, 390}},  // near the bottom: above it, 10 away
      {5, 5, 150, 60, {4, 4}},           // a stage smaller than the card
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mapsection::tooltipOrigin(c.px, c.py, c.stageWidth, c.stageHeight, 200, 100), c.origin)
        << c.px << "," << c.py;
  }
}

}  // namespace
}  // namespace corvane
