#include "corvane/cli/ProcessesView.hpp"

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
using viewtest::interiorRows;
using viewtest::spaces;

class ProcessesView : public viewtest::ViewTest {};

TEST(ProcessColumns, FollowTheInnerWidthAndTheForm) {
  struct Case {
    int inner;
    bool full;
    ProcessColumns columns;
  };
  const Case cases[] = {
      {20, true, {8, false, false, false, false}},  {36, false, {18, false, false, false, false}},
      {45, true, {26, false, false, false, false}}, {46, true, {18, true, false, false, false}},
      {53, true, {25, true, false, false, false}},  {54, true, {20, true, true, false, false}},
      {75, true, {26, true, true, false, false}},   {76, true, {12, true, true, true, false}},
      {109, true, {26, true, true, true, false}},   {110, true, {26, true, true, true, true}},
      {110, false, {26, true, true, true, false}},  {500, false, {26, true, true, true, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(processColumns(c.inner, c.full), c.columns) << c.inner << " " << c.full;
}

TEST(ProcessColumns, HeadingWidthsAtTheSteps) {
  // The heading fills the line exactly where a step adds a column, and LAST DESTINATION gets
  // what is left from 76 on.
  struct Case {
    int panel;
    std::string heading;
  };
  const Case cases[] = {
      {49, "PROCESS" + spaces(20) + "DOWN      FLOWS  " + spaces(1)},
      {50, "PROCESS" + spaces(12) + "DOWN      UP        FLOWS  "},
      {58, "PROCESS" + spaces(14) + "DOWN      UP        FLOWS  DENY  "},
      {80, "PROCESS" + spaces(6) + "DOWN      UP        FLOWS  DENY    IN/OUT     LAST DESTINATION "},
  };
  for (const Case& c : cases) {
    Canvas canvas(10, c.panel);
    drawProcessesView(MonitorUI{}, canvas, MonitorSnapshot{}, 0, 0, c.panel, 10, true);
    EXPECT_EQ(interior(canvas, 1, 0, c.panel), c.heading) << c.panel;
  }
}

TEST_F(ProcessesView, TheProcessesScreenAtEightyColumns) {
  Canvas canvas(24, 80);
  drawProcessesView(MonitorUI{}, canvas, fixtureSnapshot(), 0, 2, 80, 21, true);
  EXPECT_EQ(canvas.rowText(2).find(" Processes  3  by traffic "), 6u);
  const std::vector<std::string> rows = {
      "PROCESS" + spaces(6) + "DOWN      UP        FLOWS  DENY    IN/OUT     LAST DESTINATION ",
      "curl" + spaces(9) + "1.5 MB/s  2.0 KB/s  1.2k   -       3/1.2k     example.org:443  ",
      "Дропбокс" + spaces(5) + "532 B/s   -         30     -       0/30       bücher.example:80",
      "微信" + spaces(9) + "-         -         7      2       5/2        例え.テスト:8443 ",
  };
  EXPECT_EQ(interiorRows(canvas, 3, rows.size(), 0, 80), rows);
  EXPECT_EQ(interior(canvas, 7, 0, 80), spaces(76));

  // Columns: program 2, DOWN 15, UP 25, FLOWS 35, DENY 42, IN/OUT 50, LAST DESTINATION 61.
  expectStyles(canvas, {
                           {3, 2, Style::faint},
                           {4, 2, Style::bold},
                           {6, 2, Style::amberBold},
                           {4, 15, Style::steel},
                           {6, 15, Style::steel},
                           {4, 25, Style::amber},
                           {4, 35, Style::plain},
                           {4, 42, Style::faint},
                           {6, 42, Style::red},
                           {4, 50, Style::dim},
                           {4, 61, Style::faint},
                       });
  EXPECT_EQ(canvas.clip(), std::nullopt);
}

TEST_F(ProcessesView, TheProcessesScreenAtTwoHundredColumnsShowsSigning) {
  Canvas canvas(60, 200);
  drawProcessesView(MonitorUI{}, canvas, fixtureSnapshot(), 0, 2, 200, 57, true);
  const std::string gap = spaces(196 - 113);
  const std::vector<std::string> rows = {
      "PROCESS" + spaces(20) + "DOWN      UP        FLOWS  DENY    IN/OUT     SIGNING" + spaces(15) +
          "  LAST DESTINATION" + gap,
      "curl" + spaces(23) + "1.5 MB/s  2.0 KB/s  1.2k   -       3/1.2k     no team" + spaces(15) + "  example.org:443" +
          spaces(196 - 112),
      "Дропбокс" + spaces(19) + "532 B/s   -         30     -       0/30       team QJ2HV6TW3Z" + spaces(7) +
          "  bücher.example:80" + spaces(196 - 114),
      "微信" + spaces(23) + "-         -         7      2       5/2        UNSIGNED" + spaces(14) +
          "  例え.テスト:8443" + spaces(196 - 113),
  };
  EXPECT_EQ(interiorRows(canvas, 3, rows.size(), 0, 200), rows);
  // SIGNING starts at 2 + 27 + 10 + 10 + 7 + 6 + 2 + 9 + 2 = 75.
  EXPECT_EQ(canvas.at(4, 75).style, Style::faint);
  EXPECT_EQ(canvas.at(5, 75).style, Style::faint);
  EXPECT_EQ(canvas.at(6, 75).style, Style::redBold);
}

TEST_F(ProcessesView, TheDashboardFormNeverShowsSigning) {
  // The dashboard's top-right panel of a 200 x 60 terminal and of an 80 x 24 one.
  Canvas wide(60, 200);
  drawProcessesView(MonitorUI{}, wide, fixtureSnapshot(), 84, 2, 116, 20, false);
  EXPECT_EQ(interior(wide, 3, 84, 116),
            "PROCESS" + spaces(20) + "DOWN      UP        FLOWS  DENY    IN/OUT     LAST DESTINATION" + spaces(23));
  EXPECT_EQ(interior(wide, 6, 84, 116),
            "微信" + spaces(23) + "-         -         7      2       5/2        例え.テスト:8443" + spaces(23));

  Canvas narrow(24, 80);
  MonitorUI ui;
  ui.sort = ProcessSort::name;
  drawProcessesView(ui, narrow, fixtureSnapshot(), 40, 2, 40, 8, false);
  EXPECT_EQ(narrow.rowText(2).find(" Processes  3  by name "), 40u + 6u);
  const std::vector<std::string> rows = {
      "PROCESS" + spaces(12) + "DOWN      FLOWS  ",
      "curl" + spaces(15) + "1.5 MB/s  1.2k   ",
      "Дропбокс" + spaces(11) + "532 B/s   30     ",
      "微信" + spaces(15) + "-         7      ",
      spaces(36),
  };
  EXPECT_EQ(interiorRows(narrow, 3, rows.size(), 40, 40), rows);
  EXPECT_EQ(columnsText(narrow, 9, 40, 42), "\u2514\u2500");
}

TEST_F(ProcessesView, LongNamesEndInAnEllipsisAndTheWindowScrolls) {
  MonitorSnapshot snapshot;
  for (int i = 0; i < 6; ++i) {
    snapshot.processes.push_back(viewtest::process("worker-" + std::to_string(i) + "-with-a-long-name", true, "T",
                                                   10 - i, 0, 0, 10 - i, 0, 0, "h"));
  }
  MonitorUI ui;
  ui.sort = ProcessSort::flows;
  ui.scroll = 50;
  Canvas canvas(24, 80);
  drawProcessesView(ui, canvas, snapshot, 40, 2, 40, 6, false);
  // Three rows fit; scrolled to the end, they are the last three.
  EXPECT_EQ(interior(canvas, 4, 40, 40), "worker-3-with-a-l… -         7      ");
  EXPECT_EQ(interior(canvas, 6, 40, 40), "worker-5-with-a-l… -         5      ");
}

TEST_F(ProcessesView, NoProcessesSaySoAlsoWhenTheFilterHidesThem) {
  for (const std::string filter : {"", "nothing-like-this"}) {
    MonitorSnapshot snapshot = filter.empty() ? MonitorSnapshot{} : fixtureSnapshot();
    MonitorUI ui;
    ui.filter = filter;
    Canvas canvas(24, 80);
    drawProcessesView(ui, canvas, snapshot, 0, 2, 80, 21, true);
    EXPECT_EQ(interior(canvas, 4, 0, 80), "No processes seen yet." + spaces(54)) << filter;
    EXPECT_EQ(canvas.at(4, 2).style, Style::dim);
    EXPECT_EQ(canvas.rowText(2).find(" Processes  0  by traffic "), 6u);
  }
}

}  // namespace
}  // namespace corvane
