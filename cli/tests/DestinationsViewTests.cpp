#include "corvane/cli/DestinationsView.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ViewFixtures.hpp"
#include "corvane/cli/TerminalText.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane {
namespace {

using viewtest::columnsText;
using viewtest::expectStyles;
using viewtest::fixedNow;
using viewtest::fixtureSnapshot;
using viewtest::interior;
using viewtest::interiorRows;
using viewtest::spaces;

TEST(DestinationColumns, FollowTheInnerWidth) {
  struct Case {
    int inner;
    DestinationColumns columns;
  };
  const Case cases[] = {
      {10, {12, false}}, {46, {12, false}}, {52, {12, false}}, {69, {29, false}},
      {70, {30, true}},  {76, {36, true}},  {80, {40, true}},  {196, {40, true}},
  };
  for (const Case& c : cases) EXPECT_EQ(destinationColumns(c.inner), c.columns) << c.inner;
}

class DestinationsView : public viewtest::ViewTest {
 protected:
  ManualClock clock{fixedNow};
};

TEST_F(DestinationsView, TheDestinationsScreenAtEightyColumns) {
  Canvas canvas(24, 80);
  drawDestinationsView(MonitorUI{}, canvas, fixtureSnapshot(), 0, 2, 80, 21, clock);
  EXPECT_EQ(canvas.rowText(2).find(" Destinations  3 "), 6u);
  // PORTS is shown from 70 on, so APPS keeps only the last four columns.
  const std::vector<std::string> rows = {
      "HOST" + spaces(33) + "FLOWS  DENY  SEEN    PORTS         APPS",
      "example.org" + spaces(26) + "1.2k   -     59s     22,53,80,443  curl",
      "例え.テスト" + spaces(26) + "7      1     1m      10000,20000…  微信",
      "2001:db8::1" + spaces(26) + "3      -     1h      53            syst",
  };
  EXPECT_EQ(interiorRows(canvas, 3, rows.size(), 0, 80), rows);
  EXPECT_EQ(interior(canvas, 7, 0, 80), spaces(76));

  // Columns: host 2, FLOWS 39, DENY 46, SEEN 52, PORTS 60, APPS 74.
  expectStyles(canvas, {
                           {3, 2, Style::faint},
                           {4, 2, Style::plain},
                           {5, 2, Style::red},
                           {4, 39, Style::bold},
                           {4, 46, Style::faint},
                           {5, 46, Style::red},
                           {4, 52, Style::faint},
                           {4, 60, Style::dim},
                           {4, 74, Style::dim},
                       });
  EXPECT_EQ(canvas.clip(), std::nullopt);
}

TEST_F(DestinationsView, TheDestinationsScreenAtTwoHundredColumns) {
  Canvas canvas(60, 200);
  drawDestinationsView(MonitorUI{}, canvas, fixtureSnapshot(), 0, 2, 200, 57, clock);
  const std::vector<std::string> rows = {
      "HOST" + spaces(37) + "FLOWS  DENY  SEEN    PORTS         APPS" + spaces(116),
      "example.org" + spaces(30) + "1.2k   -     59s     22,53,80,443  curl, Дропбокс" + spaces(106),
      "例え.テスト" + spaces(30) + "7      1     1m      10000,20000…  微信" + spaces(116),
      "2001:db8::1" + spaces(30) + "3      -     1h      53            systemd-resolved" + spaces(104),
  };
  EXPECT_EQ(interiorRows(canvas, 3, rows.size(), 0, 200), rows);
}

TEST_F(DestinationsView, ADashboardPanelWithoutPortsGivesAppsTheRest) {
  // The middle band of an 80 x 29 dashboard: 54 wide, inner 50, so the host column is 12.
  MonitorSnapshot snapshot = fixtureSnapshot();
  snapshot.destinations.push_back(viewtest::destination("very-long-subdomain.example.com", 2, 0, {443}, {"wget"}, 5));
  Canvas canvas(29, 80);
  drawDestinationsView(MonitorUI{}, canvas, snapshot, 26, 11, 54, 9, clock);
  const std::vector<std::string> rows = {
      "HOST" + spaces(9) + "FLOWS  DENY  SEEN    APPS" + spaces(12),
      "example.org  1.2k   -     59s     curl, Дропбокс" + spaces(2),
      "例え.テスト  7      1     1m      微信" + spaces(12),
      "2001:db8::1  3      -     1h      systemd-resolved",
      "very-long-s… 2      -     5s      wget" + spaces(12),
      spaces(50),
  };
  EXPECT_EQ(interiorRows(canvas, 12, rows.size(), 26, 54), rows);
}

TEST_F(DestinationsView, AgesAreTakenAgainstTheClock) {
  struct Case {
    double secondsAgo;
    std::string seen;
  };
  const Case cases[] = {{0, "0s"}, {59, "59s"}, {60, "1m"}, {3599, "59m"}, {3600, "1h"}, {-30, "0s"}};
  for (const Case& c : cases) {
    MonitorSnapshot snapshot;
    snapshot.destinations = {viewtest::destination("h", 1, 0, {443}, {"a"}, c.secondsAgo)};
    Canvas canvas(10, 80);
    drawDestinationsView(MonitorUI{}, canvas, snapshot, 0, 0, 80, 10, clock);
    EXPECT_EQ(columnsText(canvas, 2, 52, 58), padded(c.seen, 6)) << c.secondsAgo;
  }
  // The same list a minute later.
  MonitorSnapshot snapshot = fixtureSnapshot();
  clock.setNow(fixedNow + 60);
  Canvas canvas(24, 80);
  drawDestinationsView(MonitorUI{}, canvas, snapshot, 0, 2, 80, 21, clock);
  EXPECT_EQ(columnsText(canvas, 4, 52, 58), "1m    ");
  EXPECT_EQ(columnsText(canvas, 5, 52, 58), "2m    ");
}

TEST_F(DestinationsView, TheWindowScrollsAndAnEmptyListSaysSo) {
  MonitorUI ui;
  ui.scroll = 7;
  Canvas canvas(24, 80);
  drawDestinationsView(ui, canvas, fixtureSnapshot(), 0, 2, 80, 5, clock);
  EXPECT_EQ(columnsText(canvas, 4, 2, 13), "例え.テスト");
  EXPECT_EQ(columnsText(canvas, 5, 2, 13), "2001:db8::1");

  for (const std::string filter : {"", "nothing-like-this"}) {
    ui = MonitorUI{};
    ui.filter = filter;
    Canvas empty(24, 80);
    drawDestinationsView(ui, empty, filter.empty() ? MonitorSnapshot{} : fixtureSnapshot(), 0, 2, 80, 21, clock);
    EXPECT_EQ(interior(empty, 4, 0, 80), "No destinations yet." + spaces(56)) << filter;
    EXPECT_EQ(empty.at(4, 2).style, Style::dim);
  }
}

}  // namespace
}  // namespace corvane
