#include "corvane/cli/StandardMonitorPanels.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ViewFixtures.hpp"
#include "corvane/cli/ConnectionsView.hpp"
#include "corvane/cli/DashboardPanels.hpp"
#include "corvane/cli/DecisionOverlay.hpp"
#include "corvane/cli/DecisionsView.hpp"
#include "corvane/cli/DestinationsView.hpp"
#include "corvane/cli/HelpOverlay.hpp"
#include "corvane/cli/MonitorFrame.hpp"
#include "corvane/cli/ProcessesView.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane {
namespace {

using monitortest::prompt;
using viewtest::columnsText;
using viewtest::fixedNow;
using viewtest::fixtureSnapshot;

class StandardMonitorPanelsTest : public viewtest::ViewTest {
 protected:
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(fixedNow);
  StandardMonitorPanels panels{clock};
};

// The dashboard drawn by hand from the placements the layout gives, in compose's order.
Canvas drawnByHand(const MonitorUI& ui, const MonitorSnapshot& snapshot, int rows, int cols, const Clock& clock) {
  Canvas canvas(rows, cols);
  drawMonitorHeader(ui, canvas, snapshot, fixedNow, clock);
  for (const PanelPlacement& p : ui.bodyLayout(rows, cols)) {
    switch (p.panel) {
      case MonitorPanel::connections: drawConnectionsView(ui, canvas, snapshot, p.x, p.y, p.width, p.height); break;
      case MonitorPanel::processes: drawProcessesView(ui, canvas, snapshot, p.x, p.y, p.width, p.height, p.full); break;
      case MonitorPanel::destinations:
        drawDestinationsView(ui, canvas, snapshot, p.x, p.y, p.width, p.height, clock);
        break;
      case MonitorPanel::bandwidth: drawBandwidthPanel(canvas, snapshot, p.x, p.y, p.width, p.height, clock); break;
      case MonitorPanel::directions: drawDirectionsPanel(canvas, snapshot, p.x, p.y, p.width, p.height); break;
      case MonitorPanel::decisions: drawDecisionsView(ui, canvas, snapshot, p.x, p.y, p.width, p.height); break;
    }
  }
  drawMonitorFooter(ui, canvas, snapshot);
  return canvas;
}

TEST_F(StandardMonitorPanelsTest, TheDashboardAtTwoSizes) {
  const MonitorSnapshot snapshot = fixtureSnapshot();
  const MonitorUI ui;

  const Canvas small = ui.compose(snapshot, 24, 80, fixedNow, panels);
  EXPECT_EQ(small, drawnByHand(ui, snapshot, 24, 80, *clock));
  EXPECT_EQ(columnsText(small, 2, 0, 20), "\u250C\u2500 Bandwidth \u2500\u2500\u2500\u2500\u2500\u2500\u2500");
  EXPECT_EQ(columnsText(small, 2, 40, 68), "\u250C\u2500 Processes  3  by traffic ");
  EXPECT_EQ(columnsText(small, 3, 0, 40), "\u2502 \u2193 1.5 MB/s  peak 9.0 MB/s  total 5.0 \u2502");
  EXPECT_EQ(columnsText(small, 4, 40, 80), "\u2502 curl" + viewtest::spaces(15) + "1.5 MB/s  1.2k    \u2502");
  EXPECT_EQ(columnsText(small, 10, 0, 24), "\u250C\u2500 Connections  4  live ");
  EXPECT_EQ(columnsText(small, 12, 0, 12), "\u2502 22:13:15  ");
  EXPECT_EQ(small.rowText(23).substr(0, 10), " ?  help  ");

  const Canvas large = ui.compose(snapshot, 60, 200, fixedNow, panels);
  EXPECT_EQ(large, drawnByHand(ui, snapshot, 60, 200, *clock));
  EXPECT_EQ(columnsText(large, 0, 178, 200), "up 01:01:01  22:13:20 ");
  EXPECT_EQ(columnsText(large, 22, 0, 25), "\u250C\u2500 Directions & verdicts ");
  EXPECT_EQ(columnsText(large, 22, 40, 59), "\u250C\u2500 Destinations  3 ");
  EXPECT_EQ(columnsText(large, 24, 40, 60), "\u2502 example.org       ");
  EXPECT_EQ(columnsText(large, 31, 0, 24), "\u250C\u2500 Connections  4  live ");
}

TEST_F(StandardMonitorPanelsTest, TheWallClockComesFromTheClockGiven) {
  clock->setNow(fixedNow + 600);
  const Canvas canvas = MonitorUI{}.compose(fixtureSnapshot(), 60, 200, fixedNow, panels);
  // Ten minutes on, the report is stale: no rates in the header, the hint in the bandwidth panel.
  EXPECT_EQ(canvas.rowText(0).find("MB/s"), std::string::npos);
  EXPECT_EQ(columnsText(canvas, 3, 2, 22), "No traffic data yet.");
  // example.org, seen 59 s before the fixture's moment; its SEEN column starts at 42 + 41 + 7 + 6.
  EXPECT_EQ(columnsText(canvas, 24, 96, 102), "10m   ");
}

TEST_F(StandardMonitorPanelsTest, OverlaysAndTheDecisionsViewAreTheirOwnDrawings) {
  MonitorSnapshot snapshot = fixtureSnapshot();
  snapshot.prompts.push_back(
      prompt({.path = "/usr/bin/微信", .hostname = "例え.テスト"}, fixedNow.sinceReference + 30));

  MonitorUI ui;
  ui.sync(snapshot);
  Canvas expected = drawnByHand(ui, snapshot, 24, 80, *clock);
  const Canvas withoutOverlay = expected;
  drawDecisionOverlay(ui, expected, snapshot, fixedNow);
  EXPECT_NE(expected, withoutOverlay) << "the overlay draws something";
  EXPECT_EQ(ui.compose(snapshot, 24, 80, fixedNow, panels), expected);

  ui.showHelp = true;
  drawHelpOverlay(ui, expected);
  EXPECT_EQ(ui.compose(snapshot, 24, 80, fixedNow, panels), expected);

  MonitorUI decide;
  decide.mode = MonitorUI::Mode::decideOnly;
  snapshot.prompts.clear();
  EXPECT_EQ(decide.compose(snapshot, 60, 200, fixedNow, panels), drawnByHand(decide, snapshot, 60, 200, *clock));
}

TEST(StandardMonitorPanels, RefusesAMissingClock) {
  EXPECT_THROW(StandardMonitorPanels(nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace corvane
