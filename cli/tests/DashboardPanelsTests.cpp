#include "corvane/cli/DashboardPanels.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ViewFixtures.hpp"

namespace corvane {
namespace {

using viewtest::columnsText;
using viewtest::expectStyles;
using viewtest::fixedNow;
using viewtest::fixtureSnapshot;
using viewtest::interior;
using viewtest::interiorRows;
using viewtest::spaces;

std::string repeated(const std::string& glyph, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += glyph;
  return text;
}

const std::string full = "\u2588";

class BandwidthPanel : public viewtest::ViewTest {
 protected:
  ManualClock clock{fixedNow};
};

// The dashboard's top-left panel of an 80 x 24 terminal: 40 x 8 from row 2.
TEST_F(BandwidthPanel, ShowsRatesPeaksTotalsAndAChartPerDirection) {
  Canvas canvas(24, 80);
  drawBandwidthPanel(canvas, fixtureSnapshot(), 0, 2, 40, 8, clock);
  EXPECT_EQ(columnsText(canvas, 2, 0, 40), "\u250C\u2500 Bandwidth " + repeated("\u2500", 26) + "\u2510");
  // The burst of 9 MB/s scrolled out of the 36 columns, yet it stays the peak; the steady
  // 1.5 MB/s is a sixth of it: three eighths of the lower row.
  const std::vector<std::string> rows = {
      "\u2193 1.5 MB/s  peak 9.0 MB/s  total 5.0",
      spaces(36),
      repeated("\u2583", 36),
      "\u2191 2.0 KB/s  peak 1.0 KB/s  total 12.",
      repeated(full, 35) + " ",
      repeated(full, 35) + " ",
  };
  EXPECT_EQ(interiorRows(canvas, 3, rows.size(), 0, 40), rows);
  EXPECT_EQ(canvas.at(9, 0).character, "\u2514");
  expectStyles(canvas, {
                           {2, 3, Style::steelBold},
                           {3, 2, Style::steelBold},
                           {3, 14, Style::faint},
                           {3, 29, Style::faint},
                           {5, 2, Style::steel},
                           {6, 2, Style::amberBold},
                           {6, 14, Style::faint},
                           {7, 2, Style::amber},
                           {8, 2, Style::amber},
                       });
  EXPECT_EQ(canvas.clip(), std::nullopt);
}

TEST_F(BandwidthPanel, ATallPanelGrowsItsCharts) {
  // The dashboard's top-left panel of a 200 x 60 terminal: 84 x 20, charts 80 x 8.
  Canvas canvas(60, 200);
  drawBandwidthPanel(canvas, fixtureSnapshot(), 0, 2, 84, 20, clock);
  EXPECT_EQ(interior(canvas, 3, 0, 84), "\u2193 1.5 MB/s  peak 9.0 MB/s  total 5.0 GB" + spaces(41));
  // 39 empty columns, the burst at full height, then the steady rate at 11 of 64 eighths.
  for (int r = 0; r < 6; ++r) {
    EXPECT_EQ(interior(canvas, 4 + r, 0, 84), spaces(39) + full + spaces(40)) << r;
  }
  EXPECT_EQ(interior(canvas, 10, 0, 84), spaces(39) + full + repeated("\u2583", 40));
  EXPECT_EQ(interior(canvas, 11, 0, 84), spaces(39) + full + repeated(full, 40));
  EXPECT_EQ(interior(canvas, 12, 0, 84), "\u2191 2.0 KB/s  peak 1.0 KB/s  total 12.0 MB" + spaces(40));
  for (int r = 13; r < 21; ++r) EXPECT_EQ(interior(canvas, r, 0, 84), spaces(39) + repeated(full, 40) + " ") << r;
  EXPECT_EQ(canvas.at(21, 0).character, "\u2514");
}

TEST_F(BandwidthPanel, ChartHeightFollowsThePanelHeight) {
  struct Case {
    int height;
    int chartHeight;
  };
  const Case cases[] = {{5, 1}, {6, 1}, {8, 2}, {9, 2}, {16, 6}};
  for (const Case& c : cases) {
    Canvas canvas(30, 40);
    drawBandwidthPanel(canvas, fixtureSnapshot(), 0, 0, 40, c.height, clock);
    const int upLine = 2 + c.chartHeight;
    EXPECT_EQ(columnsText(canvas, upLine, 2, 3), "\u2191") << c.height;
    // The upload chart fills the rows after its line, as far as the bottom border allows.
    for (int r = upLine + 1; r < c.height - 1; ++r) {
      const bool chartRow = r <= upLine + c.chartHeight;
      EXPECT_EQ(columnsText(canvas, r, 2, 3), chartRow ? full : " ") << c.height << " row " << r;
    }
    EXPECT_EQ(canvas.at(c.height - 1, 2).character, "\u2500") << "bottom border intact at height " << c.height;
  }
}

TEST_F(BandwidthPanel, AStaleOrMissingReportShowsTheHint) {
  struct Case {
    std::optional<double> age;
    bool live;
  };
  const Case cases[] = {{0, true}, {12, true}, {12.001, false}, {600, false}, {std::nullopt, false}, {-5, true}};
  for (const Case& c : cases) {
    MonitorSnapshot snapshot = fixtureSnapshot();
    if (c.age)
      snapshot.traffic->generatedAt = fixedNow - *c.age;
    else
      snapshot.traffic.reset();
    Canvas canvas(24, 80);
    drawBandwidthPanel(canvas, snapshot, 0, 2, 40, 8, clock);
    const std::string first = interior(canvas, 3, 0, 40);
    if (c.live) {
      EXPECT_EQ(first.substr(0, 3), "\u2193") << c.age.value_or(-1);
      continue;
    }
    const std::vector<std::string> hint = {"No traffic data yet.", "Turn on Settings > Measure traffic",
                                           "volume in Corvane; it updates", "every few seconds."};
    for (std::size_t i = 0; i < hint.size(); ++i) {
      const std::string line = interior(canvas, 3 + static_cast<int>(i), 0, 40);
      EXPECT_EQ(line, hint[i] + spaces(36 - static_cast<int>(hint[i].size()))) << i;
    }
    EXPECT_EQ(interior(canvas, 7, 0, 40), spaces(36));
    EXPECT_EQ(canvas.at(3, 2).style, Style::dim);
    EXPECT_EQ(canvas.at(4, 2).style, Style::faint);
  }
}

TEST(DirectionsPanel, CountsWithBarsAndTheTransportLine) {
  // The middle band of an 80 x 29 dashboard: 26 x 9 at row 11; bars of 6 cells.
  MonitorSnapshot snapshot;
  snapshot.totals =
      Totals{.flows = 10, .outbound = 8, .inbound = 2, .tcp = 7, .udp = 2, .other = 1, .allow = 7, .deny = 2, .ask = 1};
  Canvas canvas(29, 80);
  drawDirectionsPanel(canvas, snapshot, 0, 11, 26, 9);
  // The box keeps the title to width - 6 columns.
  EXPECT_EQ(columnsText(canvas, 11, 0, 26), "\u250C\u2500 Directions & verdic\u2026 \u2500\u2510");
  const std::vector<std::string> rows = {
      "out        8 \u2588\u2588\u2588\u2588\u258A    ",
      "in         2 \u2588\u258E       ",
      "allow      7 \u2588\u2588\u2588\u2588\u258E    ",
      "deny       2 \u2588\u258E       ",
      "ask        1 \u258B        ",
      spaces(22),
      "TCP 7   UDP 2   other ",
  };
  EXPECT_EQ(interiorRows(canvas, 12, rows.size(), 0, 26), rows);
  EXPECT_EQ(canvas.at(19, 0).character, "\u2514");
  const Style barStyles[] = {Style::steel, Style::amber, Style::steel, Style::red, Style::amber};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(canvas.at(12 + i, 2).style, Style::dim) << i;
    EXPECT_EQ(canvas.at(12 + i, 13).style, Style::bold) << i;
    EXPECT_EQ(canvas.at(12 + i, 15).style, barStyles[i]) << i;
  }
  EXPECT_EQ(canvas.at(18, 2).style, Style::faint);
}

TEST(DirectionsPanel, BarWidthFollowsThePanelWidth) {
  struct Case {
    int width;
    int bar;
  };
  // A panel of 22 would give 2; bars never go below 4.
  const Case cases[] = {{22, 4}, {24, 4}, {30, 10}, {40, 20}};
  MonitorSnapshot snapshot;
  snapshot.totals = Totals{.flows = 5, .allow = 5};
  for (const Case& c : cases) {
    Canvas canvas(9, 60);
    drawDirectionsPanel(canvas, snapshot, 0, 0, c.width, 9);
    // allow equals flows: a full bar, then nothing.
    EXPECT_EQ(columnsText(canvas, 3, 15, 15 + c.bar), repeated(full, c.bar)) << c.width;
    if (15 + c.bar < c.width - 2) {
      EXPECT_EQ(canvas.at(3, 15 + c.bar).character, " ") << c.width;
    }
    EXPECT_EQ(columnsText(canvas, 1, 15, 15 + c.bar), spaces(c.bar)) << "out is 0, width " << c.width;
  }
}

TEST(DirectionsPanel, ZeroHugeAndShortPanels) {
  MonitorSnapshot zero;
  Canvas canvas(20, 40);
  drawDirectionsPanel(canvas, zero, 0, 0, 40, 9);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(interior(canvas, 1 + i, 0, 40).substr(6, 7), "     0 ") << i;
  EXPECT_EQ(interior(canvas, 3, 0, 40), "allow      0 " + spaces(23));
  EXPECT_EQ(interior(canvas, 7, 0, 40), "TCP 0   UDP 0   other 0" + spaces(13));

  MonitorSnapshot huge;
  huge.totals = Totals{.flows = INT64_MAX, .outbound = INT64_MAX, .tcp = 1'500'000};
  Canvas big(20, 40);
  drawDirectionsPanel(big, huge, 0, 0, 40, 9);
  EXPECT_EQ(interior(big, 1, 0, 40), "out   92233\u2026 " + repeated(full, 20) + spaces(3));
  EXPECT_EQ(interior(big, 7, 0, 40), "TCP 1.5M   UDP 0   other 0" + spaces(10));

  // Height 6 is not a layout height: three rows fit and the transport line moves up.
  Canvas shortPanel(20, 40);
  drawDirectionsPanel(shortPanel, zero, 0, 0, 40, 6);
  EXPECT_EQ(interior(shortPanel, 3, 0, 40).substr(0, 5), "allow");
  EXPECT_EQ(interior(shortPanel, 4, 0, 40).substr(0, 5), "TCP 0");
  EXPECT_EQ(shortPanel.at(5, 0).character, "\u2514");
}

}  // namespace
}  // namespace corvane
