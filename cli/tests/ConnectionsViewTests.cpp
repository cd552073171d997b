#include "corvane/cli/ConnectionsView.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ViewFixtures.hpp"

namespace corvane {
namespace {

using viewtest::columnsText;
using viewtest::expectStyles;
using viewtest::fixtureSnapshot;
using viewtest::interior;
using viewtest::spaces;

class ConnectionsView : public viewtest::ViewTest {};

TEST(ConnectionColumns, FollowTheInnerWidth) {
  struct Case {
    int inner;
    ConnectionColumns columns;
  };
  const Case cases[] = {
      {30, {16, std::nullopt, 10}}, {46, {16, std::nullopt, 10}}, {76, {16, std::nullopt, 31}},
      {89, {16, std::nullopt, 44}}, {90, {16, 14, 29}},           {99, {16, 14, 38}},
      {100, {22, 14, 33}},          {109, {22, 14, 42}},          {110, {22, 18, 39}},
      {131, {22, 18, 60}},          {196, {22, 18, 60}},
  };
  for (const Case& c : cases) EXPECT_EQ(connectionColumns(c.inner), c.columns) << c.inner;
}

// The Connections screen of an 80 x 24 terminal: the body from row 2, 21 rows high.
TEST_F(ConnectionsView, EightyColumnsShowProgramAndDestinationButNoLauncher) {
  Canvas canvas(24, 80);
  drawConnectionsView(MonitorUI{}, canvas, fixtureSnapshot(), 0, 2, 80, 21);

  const std::string bar = "\u2500";
  std::string top = "\u250C" + bar + " Connections  4  live ";
  for (int i = 0; i < 55; ++i) top += bar;
  EXPECT_EQ(canvas.rowText(2), top + "\u2510");
  const std::vector<std::string> rows = {
      "TIME      VERD   DIR  PRO  PROCESS" + spaces(11) + "DESTINATION" + spaces(20),
      "22:13:15  allow  out  TCP  curl" + spaces(14) + "example.org:443" + spaces(16),
      "22:13:00  deny   in   UDP  微信" + spaces(14) + "2001:db8::1:53" + spaces(17),
      "22:12:15  ask    out  OTHERДропбокс" + spaces(10) + "例え.テスト:8443" + spaces(15),
      "22:11:40  allow  out  TCP  synchronisation…  evil\\x1b[2J.example:443" + spaces(8),
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(canvas.rowText(3 + static_cast<int>(i)), "\u2502 " + rows[i] + " \u2502") << i;
  }
  for (int row = 8; row < 22; ++row) EXPECT_EQ(interior(canvas, row, 0, 80), spaces(76)) << row;
  EXPECT_EQ(canvas.at(22, 0).character, "\u2514");
  EXPECT_EQ(canvas.rowText(23), spaces(80)) << "nothing below the panel";

  expectStyles(canvas, {
                           {2, 0, Style::faint},
                           {2, 3, Style::steelBold},
                           {3, 2, Style::faint},
                           {4, 2, Style::faint},
                           {4, 12, Style::steel},
                           {5, 12, Style::redBold},
                           {6, 12, Style::amberBold},
                           {4, 19, Style::dim},
                           {5, 19, Style::amber},
                           {6, 24, Style::faint},
                           {4, 29, Style::bold},
                           {5, 29, Style::amberBold},
                           {6, 29, Style::bold},
                           {4, 47, Style::plain},
                           {21, 78, Style::plain},
                       });
  EXPECT_EQ(canvas.clip(), std::nullopt);
}

// 200 x 60: the launcher column appears and the destination stops at 60 columns.
TEST_F(ConnectionsView, WidePanelsAddTheLauncherAndCapTheDestination) {
  Canvas canvas(60, 200);
  drawConnectionsView(MonitorUI{}, canvas, fixtureSnapshot(), 0, 2, 200, 57);
  const std::vector<std::string> rows = {
      "TIME      VERD   DIR  PRO  PROCESS" + spaces(17) + "DESTINATION" + spaces(49) + "  LAUNCHED BY" + spaces(7),
      "22:13:15  allow  out  TCP  curl" + spaces(20) + "example.org:443" + spaces(45) + "  bash" + spaces(14),
      "22:13:00  deny   in   UDP  微信" + spaces(20) + "2001:db8::1:53" + spaces(46) + spaces(20),
      "22:12:15  ask    out  OTHERДропбокс" + spaces(16) + "例え.テスト:8443" + spaces(44) + "  systemd" + spaces(11),
      "22:11:40  allow  out  TCP  synchronisation-d" + spaces(7) + "evil\\x1b[2J.example:443" + spaces(37) + spaces(20),
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(interior(canvas, 3 + static_cast<int>(i), 0, 200), rows[i] + spaces(65)) << i;
  }
  EXPECT_EQ(canvas.at(4, 115).style, Style::faint) << "launched by";
  EXPECT_EQ(canvas.at(4, 53).style, Style::plain) << "destination";
  EXPECT_EQ(canvas.at(58, 0).character, "\u2514");
}

TEST_F(ConnectionsView, ANarrowPanelCutsItsLinesAtTheInnerEdge) {
  Canvas canvas(24, 80);
  drawConnectionsView(MonitorUI{}, canvas, fixtureSnapshot(), 10, 2, 50, 10);
  EXPECT_EQ(columnsText(canvas, 4, 10, 60), "\u2502 22:13:15  allow  out  TCP  curl" + spaces(14) + "e \u2502");
  EXPECT_EQ(columnsText(canvas, 4, 0, 10), spaces(10)) << "nothing left of the panel";
  EXPECT_EQ(columnsText(canvas, 4, 60, 80), spaces(20)) << "nothing right of the panel";
}

TEST_F(ConnectionsView, ScrollMovesAWindowThatStaysFull) {
  struct Case {
    std::int64_t scroll;
    int height;
    std::vector<std::string> times;  // of the rows shown, then blank rows
  };
  const Case cases[] = {
      {0, 5, {"22:13:15", "22:13:00"}},
      {1, 5, {"22:13:00", "22:12:15"}},
      {2, 5, {"22:12:15", "22:11:40"}},
      {99, 5, {"22:12:15", "22:11:40"}},
      {3, 9, {"22:13:15", "22:13:00", "22:12:15", "22:11:40", "        ", "        "}},
      {0, 3, {}},
  };
  for (const Case& c : cases) {
    Canvas canvas(24, 80);
    MonitorUI ui;
    ui.scroll = c.scroll;
    drawConnectionsView(ui, canvas, fixtureSnapshot(), 0, 2, 80, c.height);
    for (std::size_t i = 0; i < c.times.size(); ++i) {
      EXPECT_EQ(columnsText(canvas, 4 + static_cast<int>(i), 2, 10), c.times[i]) << c.scroll << " " << i;
    }
    EXPECT_EQ(canvas.at(2 + c.height - 1, 0).character, "\u2514") << "bottom border kept, scroll " << c.scroll;
  }
}

TEST_F(ConnectionsView, AnEmptyListSaysWhyByTheFilterTextAlone) {
  struct Case {
    std::string filter;
    DirectionFilter direction;
    bool events;
    std::string line;
  };
  const Case cases[] = {
      {"", DirectionFilter::all, false, "Waiting for connections..."},
      {"zzz", DirectionFilter::all, true, "Nothing matches \"zzz\". Esc clears the filter."},
      // The direction filter hides the one matching flow, yet the line names the text.
      {"curl", DirectionFilter::inbound, true, "Nothing matches \"curl\". Esc clears the filter."},
      // No flow is inbound-only here once the deny flow is removed; the text filter is empty.
      {"", DirectionFilter::inbound, true, "Waiting for connections..."},
  };
  for (const Case& c : cases) {
    MonitorSnapshot snapshot = fixtureSnapshot();
    if (!c.events) snapshot.events.clear();
    std::erase_if(snapshot.events, [](const FlowEvent& e) { return e.direction == FlowDirection::inbound; });
    MonitorUI ui;
    ui.filter = c.filter;
    ui.direction = c.direction;
    Canvas canvas(24, 80);
    drawConnectionsView(ui, canvas, snapshot, 0, 2, 80, 21);
    EXPECT_EQ(interior(canvas, 4, 0, 80), c.line + spaces(76 - static_cast<int>(c.line.size()))) << c.filter;
    EXPECT_EQ(canvas.at(4, 2).style, Style::dim);
    EXPECT_EQ(canvas.rowText(2).find(" Connections  0  live "), 6u) << c.filter;
  }
}

TEST_F(ConnectionsView, APausedPanelShowsTheFrozenListAndSaysSo) {
  MonitorSnapshot snapshot = fixtureSnapshot();
  MonitorUI ui;
  ui.paused = true;
  ui.frozenEvents = std::vector<FlowEvent>(snapshot.events.begin() + 2, snapshot.events.end());
  Canvas canvas(24, 80);
  drawConnectionsView(ui, canvas, snapshot, 0, 2, 80, 21);
  EXPECT_EQ(canvas.rowText(2).find(" Connections  2  paused "), 6u);
  EXPECT_EQ(columnsText(canvas, 4, 2, 10), "22:12:15");
  EXPECT_EQ(columnsText(canvas, 5, 2, 10), "22:11:40");
  EXPECT_EQ(interior(canvas, 6, 0, 80), spaces(76));
}

}  // namespace
}  // namespace corvane
