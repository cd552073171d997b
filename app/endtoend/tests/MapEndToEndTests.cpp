// The Map section against the real filter on its stand-in host: connections the filter judges to
// public addresses are placed on the map within a refresh; "Deny all" in the decisions strip makes
// the filter refuse the program's next connection; "Show connections" opens Connections searching
// for the destination.

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "RunningApplication.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/map/MapSectionModel.hpp"
#include "corvane/app/shell/AppMapEnvironment.hpp"
#include "corvane/app/shell/EnvironmentWiring.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

class MapEndToEnd : public testing::RunningApplicationTest {
 protected:
  void SetUp() override {
    RunningApplicationTest::SetUp();
    if (!ready()) return;
    allowUnknownConnections();
    environment = std::make_unique<AppMapEnvironment>(mapEnvironmentParts(app->model()));
    section = std::make_unique<MapSectionModel>(environment.get());
    view = std::make_unique<testing::ViewHarness>();
    ASSERT_TRUE(view->load("Corvane.Map", "MapSectionView", {{"model", QVariant::fromValue(section.get())}}));
    if (auto* root = qobject_cast<QQuickItem*>(view->root())) root->setSize(QSizeF(1200, 820));
    view->window()->resize(1200, 820);
    ASSERT_TRUE(section->active());
    ASSERT_TRUE(until([&] { return !section->loadingAssets(); }));
    // Unknown connections pass once the filter has the setting; the probe's own row is forgotten.
    ASSERT_TRUE(until([&] { return open(testing::tcpFlow("192.0.2.200", 9)) != NewFlowVerdict::pause(); }, 10s))
        << daemon->log();
    ASSERT_TRUE(until([&] { return !app->model().centres().connectionLog().events().empty(); }));
    (void)until([] { return false; }, 300ms);
    app->model().centres().connectionLog().clear();
  }

  void TearDown() override {
    view.reset();
    section.reset();
    environment.reset();
    RunningApplicationTest::TearDown();
  }

  const MapDestination* placed(const std::string& id) const {
    const MapDestination* d = section->world().destination(id);
    return d && d->place.region != GeoRegion::unknown ? d : nullptr;
  }

  // The item named `name` drawn inside `item` (a Repeater's delegates are its parent's items).
  static QQuickItem* inside(QQuickItem* item, const QString& name) {
    if (!item) return nullptr;
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems())
      if (QQuickItem* found = inside(child, name)) return found;
    return nullptr;
  }

  bool logged(const std::string& address) const {
    for (const FlowEvent& event : app->model().centres().connectionLog().events())
      if (event.remote.address == address) return true;
    return false;
  }

  std::unique_ptr<AppMapEnvironment> environment;
  std::unique_ptr<MapSectionModel> section;
  std::unique_ptr<testing::ViewHarness> view;
};

TEST_F(MapEndToEnd, JudgedFlowsArePlacedWithinARefreshAndDenyAllRefusesTheProgramsNext) {
  EXPECT_NE(open(testing::tcpFlow("140.82.121.6", 443)), NewFlowVerdict::drop());
  EXPECT_NE(open(testing::tcpFlow("151.101.194.132", 80)), NewFlowVerdict::drop());
  ASSERT_TRUE(until([&] { return logged("140.82.121.6") && logged("151.101.194.132"); })) << daemon->log();
  // The section rebuilds once a second: from the log to the map takes at most one refresh (and a
  // little for the event loop on a busy machine).
  QElapsedTimer fromLog;
  fromLog.start();
  ASSERT_TRUE(until([&] { return placed("140.82.121.6") && placed("151.101.194.132"); }, 1500ms))
      << section->world().destinations.size() << " destinations";
  EXPECT_LE(fromLog.elapsed(), 1500);
  EXPECT_EQ(placed("140.82.121.6")->place.region, GeoRegion::northAmerica);
  EXPECT_EQ(section->allowCount(), 2);
  view->settle();
  EXPECT_FALSE(view->property("mapEmptyState", "visible").toBool());
  EXPECT_TRUE(view->property("mapLegendRow_140.82.121.6", "visible").toBool());

  // One program made both: one row in the decisions strip, whose "Deny all" the filter applies.
  ASSERT_EQ(section->decisions()->count(), 1);
  const QString key = section->decisions()->get(0).value("key").toString();
  view->settle();
  auto* row = view->find(QStringLiteral("mapDecision_") + key);
  ASSERT_NE(row, nullptr) << key.toStdString();
  QQuickItem* picker = inside(row, QStringLiteral("mapDecisionPicker"));
  ASSERT_NE(picker, nullptr);
  QQuickItem* denyTitle = inside(picker, QStringLiteral("segmentTitle2"));
  ASSERT_NE(denyTitle, nullptr);
  ASSERT_EQ(denyTitle->property("text").toString(), "Deny all");
  ASSERT_TRUE(view->click(inside(picker, QStringLiteral("segment2"))));
  ASSERT_TRUE(until([&] { return app->model().centres().rules().rules().size() == 1; })) << daemon->log();
  EXPECT_EQ(app->model().centres().rules().rules()[0].action, Verdict::deny);
  ASSERT_TRUE(until([&] { return open(testing::tcpFlow("93.184.216.34", 443)) == NewFlowVerdict::drop(); }, 10s))
      << daemon->log();
}

TEST_F(MapEndToEnd, ShowConnectionsOpensConnectionsSearchingForTheSelectedDestination) {
  EXPECT_NE(open(testing::tcpFlow("140.82.121.6", 443)), NewFlowVerdict::drop());
  ASSERT_TRUE(until([&] { return placed("140.82.121.6") != nullptr; })) << daemon->log();
  view->settle();
  ASSERT_TRUE(view->click("mapLegendRow_140.82.121.6"));
  EXPECT_EQ(section->selection(), "140.82.121.6");
  view->settle();
  ASSERT_TRUE(view->click("mapShowConnections"));
  const AppNavigation& navigation = app->model().navigation();
  EXPECT_EQ(navigation.selectedSection(), AppSection::connections);
  EXPECT_EQ(navigation.connectionsSearch(), "140.82.121.6");
}

}  // namespace
}  // namespace corvane
