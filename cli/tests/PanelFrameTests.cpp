#include "corvane/cli/PanelFrame.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

TEST(PanelFrame, DrawsTheBoxAndClipsToTheInnerColumnsWhileItLives) {
  Canvas canvas(6, 30);
  {
    const PanelFrame frame(canvas, 4, 1, 20, 4, "Title");
    EXPECT_EQ(frame.left(), 6);
    EXPECT_EQ(frame.innerWidth(), 16);
    EXPECT_EQ(canvas.clip(), (ColumnRange{6, 22}));
    canvas.put(std::string(40, '#'), 0, 2, Style::plain);
  }
  EXPECT_EQ(canvas.clip(), std::nullopt);
  EXPECT_EQ(canvas.rowText(1),
            "    \u250C\u2500 Title \u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2510      ");
  EXPECT_EQ(canvas.rowText(2), "    \u2502 " + std::string(16, '#') + " \u2502      ");
  EXPECT_EQ(
      canvas.rowText(4), "    \u2514" + [] {
        std::string s;
        for (int i = 0; i < 18; ++i) s += "\u2500";
        return s;
      }() + "\u2518      ");
  EXPECT_EQ(canvas.at(1, 4).style, Style::faint);
  EXPECT_EQ(canvas.at(1, 7).style, Style::steelBold);
}

TEST(PanelFrame, APanelTooNarrowForTextLetsNothingThrough) {
  Canvas canvas(4, 10);
  {
    const PanelFrame frame(canvas, 0, 0, 3, 4, "x");
    EXPECT_EQ(frame.innerWidth(), -1);
    canvas.put("#####", 0, 1, Style::plain);
  }
  EXPECT_EQ(canvas.rowText(1), "\u2502 \u2502       ");
}

TEST(WindowStart, KeepsTheWindowFull) {
  struct Case {
    std::int64_t scroll;
    std::size_t count;
    std::size_t rows;
    std::size_t first;
  };
  const Case cases[] = {
      {0, 10, 4, 0}, {3, 10, 4, 3}, {6, 10, 4, 6},  {7, 10, 4, 6}, {1'000'000, 10, 4, 6},
      {5, 3, 4, 0},  {5, 4, 4, 0},  {-2, 10, 4, 0}, {2, 0, 4, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(windowStart(c.scroll, c.count, c.rows), c.first) << c.scroll << " " << c.count << " " << c.rows;
  }
}

}  // namespace
}  // namespace corvane
