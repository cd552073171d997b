// The Network section's model over a monitor, and its view drawn offscreen from the screens the
// screenshot command shows.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSignalSpy>
#include <QTimer>

#include "InterfaceWatchdog.hpp"
#include "QtTestSupport.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/lan/NetworkScreens.hpp"
#include "corvane/app/lan/NetworkSectionModel.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane {
namespace {

LANScanResult seen(const char* mac, const char* ip, bool gateway = false) {
  return LANScanResult{mac, ip, "eth0", std::nullopt, std::nullopt, {}, gateway};
}

TEST(NetworkSectionModel, ItFollowsTheMonitorAndSendsTheUsersActionsToIt) {
  std::vector<LANScanResult> results{seen("00:00:0a:00:00:01", "10.0.0.1", true),
                                     seen("00:00:0a:00:00:02", "10.0.0.2")};
  LANMonitor::Settings settings;
  settings.clock = std::make_shared<ManualClock>(Date{760000000});
  int reads = 0;
  settings.reader = [&](std::function<void(LANReading)> done) {
    ++reads;
    done(LANReading{results, false});
  };
  LANMonitor monitor(true, std::move(settings));
  NetworkSectionModel section(&monitor, std::make_shared<const OUIDatabase>());
  EXPECT_EQ(section.body(), NetworkSectionModel::EmptyBody);
  EXPECT_EQ(section.emptyTitle(), networktexts::emptyTitle);
  QSignalSpy changes(&section, &NetworkSectionModel::changed);

  section.appear();
  EXPECT_EQ(reads, 1) << "an empty list rescans when the section is shown";
  section.flush();
  EXPECT_EQ(section.body(), NetworkSectionModel::ListBody);
  EXPECT_EQ(section.detail(), "2 devices on eth0");
  EXPECT_TRUE(section.hasNew()) << "demo mode starts from its baseline: both are new";
  EXPECT_EQ(section.newRows()->count(), 2);
  EXPECT_EQ(section.newRows()->get(0).value("name").toString(), "10.0.0.1");
  EXPECT_EQ(section.newRows()->get(0).value("makerLine").toString(), "") << "no maker, not private: nothing";
  EXPECT_TRUE(section.newRows()->get(0).value("gatewayTag").toBool());
  EXPECT_TRUE(section.newRows()->get(0).value("lastSeen").toString().isEmpty()) << "a new row ends in its button";
  QSignalSpy columns(&section, &NetworkSectionModel::columnsChanged);
  section.setTableWidth(800);
  section.setTableWidth(850);
  EXPECT_EQ(columns.count(), 1) << "the same columns tell nobody";
  EXPECT_FALSE(section.showsServices());
  EXPECT_TRUE(section.showsFirstSeen());
  EXPECT_EQ(changes.count(), 1);
  section.flush();
  EXPECT_EQ(changes.count(), 1) << "nothing changed, nothing told";

  section.markSeen("00:00:0a:00:00:02");
  section.flush();
  EXPECT_EQ(section.newRows()->count(), 1);
  EXPECT_EQ(section.knownRows()->count(), 1);
  section.setQuery("10.0.0.2");
  section.flush();
  EXPECT_FALSE(section.hasNew());
  EXPECT_EQ(section.knownCount(), "1");
  section.markAllSeen();
  section.setQuery("");
  section.flush();
  EXPECT_EQ(section.knownCount(), "2");
  section.scanNow();
  EXPECT_EQ(reads, 2);
}

// Where the filter cannot let the scan's probes pass unasked, the section says why in a sentence
// of its own, read again as each scan starts and when the filter answers a check-in.
TEST(NetworkSectionModel, ItSaysWhyTheScanReadsTheTableAlone) {
  LANProbing probing = LANProbing::withheldUnknown;
  LANMonitor::Settings settings;
  settings.clock = std::make_shared<ManualClock>(Date{760000000});
  int reads = 0;
  settings.reader = [&reads](std::function<void(LANReading)> done) {
    ++reads;
    done(LANReading{});
  };
  settings.probing = [&probing] { return probing; };
  LANMonitor monitor(false, std::move(settings));
  NetworkSectionModel section(&monitor, std::make_shared<const OUIDatabase>());
  EXPECT_EQ(section.probingNote(), networktexts::probesWithheldUnknown);

  probing = LANProbing::withheldByFilter;
  QSignalSpy told(&monitor, &LANMonitor::probingChanged);
  monitor.scanNow();
  section.flush();
  EXPECT_EQ(told.count(), 1);
  EXPECT_EQ(section.probingNote(), networktexts::probesWithheldByFilter);

  probing = LANProbing::sent;
  monitor.refreshProbing();
  section.flush();
  EXPECT_EQ(monitor.probing(), LANProbing::sent);
  EXPECT_EQ(section.probingNote(), "") << "while the probes go out there is nothing to explain";
  monitor.refreshProbing();
  EXPECT_EQ(told.count(), 2) << "the same answer tells nobody";
  EXPECT_EQ(reads, 1) << "a monitor not started scans only when asked";

  probing = LANProbing::withheldByFilter;
  monitor.refreshProbing();
  monitor.start();
  EXPECT_EQ(reads, 2);
  probing = LANProbing::sent;
  monitor.refreshProbing();
  EXPECT_EQ(reads, 3) << "once the probes may go out, a started monitor scans at once";
}

// Laid out with no device and then filled by a scan (new devices, then known ones): each frame
// comes, with the interface thread watched, and the rows take the section's width.
TEST(NetworkSectionViewFilled, TheSectionLaidOutEmptyThenFilledSettles) {
  std::vector<LANScanResult> results;
  LANMonitor::Settings settings;
  settings.clock = std::make_shared<ManualClock>(Date{760000000});
  settings.reader = [&results](std::function<void(LANReading)> done) { done(LANReading{results, false}); };
  LANMonitor monitor(true, std::move(settings));
  NetworkSectionModel section(&monitor, std::make_shared<const OUIDatabase>());
  testing::ViewHarness view;
  ASSERT_TRUE(
      view.loadData("import QtQuick\nimport Corvane.Lan\n"
                    "NetworkSectionView { required property var panel; width: 1000; height: 640; model: panel }\n",
                    {{"panel", QVariant::fromValue(&section)}}));
  view.settleFrame();
  ASSERT_TRUE(view.shown("networkEmpty"));
  {
    testing::InterfaceWatchdog watch(std::chrono::seconds(10),
                                     "the Network section was filled after it was laid out empty");
    results = {seen("00:00:0a:00:00:01", "10.0.0.1", true), seen("00:00:0a:00:00:02", "10.0.0.2")};
    monitor.scanNow();
    section.flush();
    view.settleFrame();
    monitor.markAllSeen();
    section.flush();
    for (int frame = 0; frame < 3; ++frame) view.settleFrame();
  }
  EXPECT_TRUE(view.shown("networkList"));
  QQuickItem* row = view.findVisible("networkRow-00:00:0a:00:00:01");
  ASSERT_NE(row, nullptr);
  EXPECT_GT(row->width(), 900) << "a row takes the section's width";
  view.grab("network-filled.png");
}

TEST(NetworkSectionModel, TheAgesMoveOnWhileTheListStandsStill) {
  auto clock = std::make_shared<ManualClock>(Date{760000000});
  LANMonitor::Settings settings;
  settings.clock = clock;
  settings.reader = [](std::function<void(LANReading)> done) {
    done(LANReading{{seen("00:00:0a:00:00:01", "10.0.0.1", true)}, false});
  };
  LANMonitor monitor(false, std::move(settings));
  NetworkSectionModel section(&monitor, std::make_shared<const OUIDatabase>());
  monitor.scanNow();
  section.flush();
  ASSERT_EQ(section.knownRows()->count(), 1) << "the first scan is the baseline: nothing new";
  EXPECT_EQ(section.knownRows()->get(0).value("lastSeen").toString(), "now");

  clock->advance(std::chrono::seconds(150));
  section.flush();
  EXPECT_EQ(section.knownRows()->get(0).value("lastSeen").toString(), "now") << "no change of the monitor's";
  auto* redraw = section.findChild<QTimer*>("ageRedraw");
  ASSERT_NE(redraw, nullptr);
  EXPECT_TRUE(redraw->isActive());
  EXPECT_EQ(redraw->interval(), NetworkSectionModel::ageRedrawMilliseconds);
  QSignalSpy cells(section.knownRows(), &QAbstractItemModel::dataChanged);
  QMetaObject::invokeMethod(redraw, "timeout", Qt::DirectConnection);
  EXPECT_EQ(section.knownRows()->get(0).value("lastSeen").toString(), "2m ago");
  EXPECT_EQ(section.knownRows()->get(0).value("firstSeen").toString(), "2m ago");
  EXPECT_EQ(cells.count(), 1) << "the row is updated in place, not the list reset";
}

class NetworkSectionView : public ::testing::TestWithParam<const char*> {};

TEST_P(NetworkSectionView, EachScreenShowsItsStateInBothAppearances) {
  testing::ViewHarness::eachAppearance(
      registerNetworkScreens, QString::fromLatin1(GetParam()),
      [which = std::string(GetParam())](testing::ViewHarness& view) {
        auto visible = [&](const char* item) { return view.property(item, "visible").toBool(); };
        EXPECT_EQ(visible("networkProbingNote"), which == "network-table-only-");
        if (which == "network-table-only-") {
          EXPECT_TRUE(visible("networkList"));
          EXPECT_EQ(view.property("networkProbingNote", "text").toString(), networktexts::probesWithheldByFilter);
        } else if (which == "network-new-") {
          EXPECT_TRUE(visible("networkList"));
          EXPECT_EQ(view.property("networkNewTitle", "text").toString(), "1 new device appeared on your network");
          EXPECT_EQ(view.property("networkKnownCount", "text").toString(), "5");
          EXPECT_NE(view.findObject("networkSeen-b8:27:eb:0d:4e:88"), nullptr)
              << "the device demo mode did not remember";
        } else if (which == "network-known-") {
          EXPECT_TRUE(visible("networkList"));
          EXPECT_EQ(view.property("networkKnownCount", "text").toString(), "6");
          EXPECT_FALSE(visible("networkSeen-b8:27:eb:0d:4e:88")) << "known devices need no Seen button";
        } else if (which == "network-empty-") {
          EXPECT_TRUE(visible("networkEmpty"));
          EXPECT_FALSE(visible("networkSearch"));
        } else {
          EXPECT_TRUE(visible("networkGuide"));
          EXPECT_EQ(view.property("networkScan", "text").toString(), "Scan Again");
        }
      });
}

INSTANTIATE_TEST_SUITE_P(Screens, NetworkSectionView,
                         ::testing::Values("network-new-", "network-known-", "network-empty-", "network-restricted-",
                                           "network-table-only-"));

}  // namespace
}  // namespace corvane
