#include "corvane/cli/HelpOverlay.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RowPicture.hpp"

namespace corvane {
namespace {

using rowtest::markedCanvas;
using rowtest::RowPicture;

RowPicture inside(int cols, int left, int right) {
  return RowPicture(cols, "x").fill(left, right + 1, " ").at(left, "\u2502").at(right, "\u2502");
}

RowPicture top(int cols, int left, int right) {
  return RowPicture(cols, "x")
      .fill(left + 1, right, "\u2500")
      .at(left, "\u250C")
      .at(right, "\u2510")
      .at(left + 2, " Keys ");
}

RowPicture bottom(int cols, int left, int right) {
  return RowPicture(cols, "x").fill(left + 1, right, "\u2500").at(left, "\u2514").at(right, "\u2518");
}

// Rows of the entries from the top row given, for a box at `left` whose descriptions keep
// `room` cells.
std::vector<std::string> entryRows(int cols, int left, int right, int room, std::size_t count) {
  const std::vector<std::pair<std::string, std::string>> entries{
      {"Views", ""},
      {"1 2 3 4           ", "dashboard, connections, processes, destinations"},
      {"Tab / Shift-Tab   ", "next or previous view"},
      {"", ""},
      {"Lists", ""},
      {"\u2191 \u2193  j k          ", "scroll one line"},
      {"PgUp PgDn         ", "scroll a page"},
      {"g / G             ", "top, bottom"},
      {"/                 ", "filter by process, host, address or port"},
      {"Esc               ", "clear the filter"},
      {"i                 ", "direction: all, outbound, inbound"},
      {"s                 ", "sort processes: traffic, flows, recent, name"},
      {"p or Space        ", "pause or resume the live list"},
      {"", ""},
      {"Decisions", ""},
      {"a / d             ", "allow or deny the connection"},
      {"h p w             ", "rule for this host, host + port, whole app"},
      {"o r f             ", "keep once, until restart, forever"},
      {"Tab               ", "next waiting connection"},
      {"Esc               ", "later; d or Enter opens it again"},
      {"", ""},
      {"q                 ", "quit"},
  };
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < count; ++i) {
    const auto& [key, description] = entries[i];
    RowPicture row = inside(cols, left, right);
    if (description.empty()) {
      row.at(left + 3, key);
    } else {
      row.at(left + 5, key).at(left + 24, description.substr(0, static_cast<std::size_t>(room)));
    }
    rows.push_back(row.text());
  }
  return rows;
}

TEST(HelpOverlay, HasTheTwentyTwoEntries) {
  ASSERT_EQ(helpEntries().size(), 22u);
  EXPECT_EQ(helpEntries()[5].key, "\u2191 \u2193  j k");
  EXPECT_EQ(helpEntries()[21].description, "quit");
}

TEST(HelpOverlay, EightyByTwentyFourCutsTheLastThreeEntries) {
  Canvas canvas = markedCanvas(24, 80);
  drawHelpOverlay(MonitorUI{}, canvas);
  // 72 by 22 at column 4 and row 1.
  std::vector<std::string> expected;
  expected.push_back(std::string(80, 'x'));
  expected.push_back(top(80, 4, 75).text());
  expected.push_back(inside(80, 4, 75).text());
  for (const std::string& row : entryRows(80, 4, 75, 45, 19)) expected.push_back(row);
  expected.push_back(bottom(80, 4, 75).text());
  expected.push_back(std::string(80, 'x'));
  EXPECT_EQ(rowtest::rowTexts(canvas), expected);

  EXPECT_EQ(canvas.at(1, 4).style, Style::steel);
  EXPECT_EQ(canvas.at(1, 7).style, Style::steelBold);
  EXPECT_EQ(canvas.at(3, 7).style, Style::steelBold);
  EXPECT_EQ(canvas.at(4, 9).style, Style::bold);
  EXPECT_EQ(canvas.at(4, 28).style, Style::dim);
  EXPECT_EQ(canvas.at(2, 10).style, Style::plain);
}

TEST(HelpOverlay, HundredByFortyShowsEveryEntry) {
  Canvas canvas = markedCanvas(40, 100);
  drawHelpOverlay(MonitorUI{}, canvas);
  // 72 by 26 at column 14 and row 7.
  std::vector<std::string> expected(7, std::string(100, 'x'));
  expected.push_back(top(100, 14, 85).text());
  expected.push_back(inside(100, 14, 85).text());
  for (const std::string& row : entryRows(100, 14, 85, 45, 22)) expected.push_back(row);
  expected.push_back(inside(100, 14, 85).text());
  expected.push_back(bottom(100, 14, 85).text());
  while (expected.size() < 40) expected.push_back(std::string(100, 'x'));
  EXPECT_EQ(rowtest::rowTexts(canvas), expected);
}

TEST(HelpOverlay, SmallestTerminalShowsTheFirstFiveEntriesCut) {
  Canvas canvas = markedCanvas(10, 50);
  drawHelpOverlay(MonitorUI{}, canvas);
  // 46 by 8 at column 2 and row 1; descriptions keep 19 cells.
  std::vector<std::string> expected;
  expected.push_back(std::string(50, 'x'));
  expected.push_back(top(50, 2, 47).text());
  expected.push_back(inside(50, 2, 47).text());
  for (const std::string& row : entryRows(50, 2, 47, 19, 5)) expected.push_back(row);
  expected.push_back(bottom(50, 2, 47).text());
  expected.push_back(std::string(50, 'x'));
  EXPECT_EQ(rowtest::rowTexts(canvas), expected);
  EXPECT_EQ(canvas.rowText(4), inside(50, 2, 47).at(7, "1 2 3 4").at(26, "dashboard, connecti").text());
}

TEST(HelpOverlay, IsNotCutByAClipLeftOnTheCanvas) {
  Canvas clipped(24, 80);
  clipped.setClip(ColumnRange{0, 10});
  drawHelpOverlay(MonitorUI{}, clipped);
  Canvas plain(24, 80);
  drawHelpOverlay(MonitorUI{}, plain);
  EXPECT_EQ(rowtest::rowTexts(clipped), rowtest::rowTexts(plain));
  EXPECT_EQ(clipped.clip(), (ColumnRange{0, 10}));
}

}  // namespace
}  // namespace corvane
