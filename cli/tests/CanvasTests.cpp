#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "corvane/cli/Canvas.hpp"

namespace corvane {
namespace {

// A cell that holds the right half of a wide character must follow the left half, and a wide
// character must never be cut: otherwise the terminal and the grid disagree about columns.
void expectWholeWideCharacters(const Canvas& canvas) {
  for (int r = 0; r < canvas.rows(); ++r) {
    for (int c = 0; c < canvas.cols(); ++c) {
      if (!canvas.at(r, c).isContinuation()) continue;
      ASSERT_GT(c, 0) << "row " << r;
      EXPECT_FALSE(canvas.at(r, c - 1).isContinuation()) << "row " << r << " col " << c;
      EXPECT_EQ(canvas.at(r, c).style, canvas.at(r, c - 1).style) << "row " << r << " col " << c;
    }
  }
}

TEST(Canvas, StartsAsPlainSpacesWithSizesKeptInBounds) {
  const Canvas canvas(3, 4);
  EXPECT_EQ(canvas.cells().size(), 12u);
  for (const Cell& cell : canvas.cells()) EXPECT_EQ(cell, (Cell{" ", Style::plain}));
  EXPECT_FALSE(canvas.clip());

  const Canvas tiny(0, -5);
  EXPECT_EQ(tiny.rows(), 1);
  EXPECT_EQ(tiny.cols(), 1);
  const Canvas huge(1 << 20, 1 << 20);
  EXPECT_EQ(huge.rows(), Canvas::maxRows);
  EXPECT_EQ(huge.cols(), Canvas::maxCols);
}

struct PutCase {
  std::string name;
  std::optional<ColumnRange> clip;
  std::string text;
  int x;
  int y;
  std::optional<int> maxWidth;
  int returned;
  std::string row0;  // the first row afterwards
};

TEST(Canvas, PutClipsToRowsWidthAndClip) {
  const std::vector<PutCase> cases = {
      {"fits", std::nullopt, "abc", 1, 0, std::nullopt, 4, " abc      "},
      {"row above", std::nullopt, "abc", 1, -1, std::nullopt, 1, "          "},
      {"row below", std::nullopt, "abc", 1, 2, std::nullopt, 1, "          "},
      {"width zero", std::nullopt, "abc", 3, 0, 0, 3, "          "},
      {"negative width", std::nullopt, "abc", 3, 0, -4, 3, "          "},
      {"width limit", std::nullopt, "abcdef", 2, 0, 3, 5, "  abc     "},
      {"left of canvas", std::nullopt, "abcdef", -2, 0, std::nullopt, 4, "cdef      "},
      {"right edge", std::nullopt, "abcdef", 7, 0, std::nullopt, 10, "       abc"},
      {"past right edge", std::nullopt, "abc", 12, 0, std::nullopt, 12, "          "},
      {"clip", ColumnRange{5, 10}, "abcdefghijklmnopqrst", 0, 0, std::nullopt, 10, "     fghij"},
      {"clip and width", ColumnRange{2, 8}, "abcdefgh", 0, 0, 5, 5, "  cde     "},
      {"clip below zero", ColumnRange{-3, 4}, "abcdef", -1, 0, std::nullopt, 4, "bcde      "},
      {"wide", std::nullopt, "日本", 0, 0, std::nullopt, 4, "日本      "},
      {"wide across the limit", std::nullopt, "a日本", 0, 0, 4, 4, "a日       "},
      {"wide across the edge", std::nullopt, "abcdefgh日", 1, 0, std::nullopt, 10, " abcdefgh "},
      {"wide half left of clip", ColumnRange{1, 6}, "日x", 0, 0, std::nullopt, 3, "  x       "},
      {"wide half left of canvas", std::nullopt, "日x", -1, 0, std::nullopt, 2, " x        "},
      {"escape shown", std::nullopt, "\x1b[2J", 0, 0, std::nullopt, 7, "\\x1b[2J   "},
      {"combining", std::nullopt, "e\u0301!", 0, 0, std::nullopt, 2, "e\u0301!        "},
  };
  for (const PutCase& c : cases) {
    Canvas canvas(2, 10);
    canvas.setClip(c.clip);
    EXPECT_EQ(canvas.put(c.text, c.x, c.y, Style::steel, c.maxWidth), c.returned) << c.name;
    EXPECT_EQ(canvas.rowText(0), c.row0) << c.name;
    EXPECT_EQ(canvas.rowText(1), "          ") << c.name;
    EXPECT_EQ(canvas.clip(), c.clip) << c.name;
    expectWholeWideCharacters(canvas);
  }
}

TEST(Canvas, PutStylesOnlyTheCellsItWrites) {
  Canvas canvas(1, 6);
  canvas.put("ab", 1, 0, Style::red);
  canvas.put("日", 3, 0, Style::amber);
  const std::vector<Style> expected = {Style::plain, Style::red, Style::red, Style::amber, Style::amber, Style::plain};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(canvas.at(0, c).style, expected[c]) << c;
  EXPECT_EQ(canvas.at(0, 3).character, "日");
  EXPECT_TRUE(canvas.at(0, 4).isContinuation());
}

struct OverwriteCase {
  std::string name;
  int wideAt;
  std::string text;
  int textAt;
  std::string row;
};

TEST(Canvas, WritingOverHalfAWideCharacterLeavesASpace) {
  const std::vector<OverwriteCase> cases = {
      {"right half", 1, "x", 2, " \u0020x    "},       {"left half", 1, "x", 1, " x     "},
      {"wide over right half", 1, "本", 2, "  本   "}, {"wide over left half", 2, "本", 1, " 本    "},
      {"wide over wide", 1, "本", 1, " 本    "},
  };
  for (const OverwriteCase& c : cases) {
    Canvas canvas(1, 7);
    canvas.put("日", c.wideAt, 0, Style::bold);
    canvas.put(c.text, c.textAt, 0, Style::red);
    EXPECT_EQ(canvas.rowText(0), c.row) << c.name;
    expectWholeWideCharacters(canvas);
  }
}

TEST(Canvas, BoxDrawsItsFrameAndLeavesTheInside) {
  Canvas canvas(4, 6);
  canvas.put("zz", 2, 1, Style::red);
  canvas.box(1, 0, 4, 3, std::nullopt, Style::faint, Style::steelBold);
  EXPECT_EQ(canvas.rowText(0), " ┌──┐ ");
  EXPECT_EQ(canvas.rowText(1), " │zz│ ");
  EXPECT_EQ(canvas.rowText(2), " └──┘ ");
  EXPECT_EQ(canvas.rowText(3), "      ");
  EXPECT_EQ(canvas.at(0, 1).style, Style::faint);
  EXPECT_EQ(canvas.at(1, 2).style, Style::red);
  EXPECT_EQ(canvas.at(0, 0).style, Style::plain);
}

struct BoxCase {
  std::string name;
  int x;
  int y;
  int width;
  int height;
  std::optional<std::string> title;
  std::vector<std::string> rows;
};

TEST(Canvas, BoxSizesTitlesAndEdges) {
  const std::vector<BoxCase> cases = {
      {"width 1", 0, 0, 1, 3, "T", {"         ", "         ", "         "}},
      {"height 1", 0, 0, 5, 1, "T", {"         ", "         ", "         "}},
      {"two by two", 0, 0, 2, 2, std::nullopt, {"┌┐       ", "└┘       ", "         "}},
      {"width 6 has no title", 0, 0, 6, 2, "Flows", {"┌────┐   ", "└────┘   ", "         "}},
      {"width 7 title cut to one cell", 0, 0, 7, 2, "Flows", {"┌─ … ─┐  ", "└─────┘  ", "         "}},
      {"width 9 title fits", 0, 0, 9, 3, "Flo", {"┌─ Flo ─┐", "│       │", "└───────┘"}},
      {"wide title", 0, 0, 9, 2, "日本語", {"┌─ 日… ─┐", "└───────┘", "         "}},
      {"hostile title", 0, 0, 9, 2, "\x1b]0;", {"┌─ \\x… ─┐", "└───────┘", "         "}},
      {"past the edges", -2, 1, 6, 5, std::nullopt, {"         ", "───┐     ", "   │     "}},
      {"huge", 3, 2, 1 << 30, 1 << 30, std::nullopt, {"         ", "         ", "   ┌─────"}},
  };
  for (const BoxCase& c : cases) {
    Canvas canvas(3, 9);
    canvas.box(c.x, c.y, c.width, c.height, c.title, Style::faint, Style::steelBold);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(canvas.rowText(r), c.rows[r]) << c.name << " row " << r;
    expectWholeWideCharacters(canvas);
  }
}

TEST(Canvas, BoxIgnoresTheClipAndPutsItBack) {
  Canvas canvas(3, 8);
  canvas.setClip(ColumnRange{2, 4});
  canvas.box(0, 0, 8, 3, "Title", Style::faint, Style::steelBold);
  EXPECT_EQ(canvas.rowText(0), "┌─ T… ─┐");
  EXPECT_EQ(canvas.at(0, 3).style, Style::steelBold);
  EXPECT_EQ(canvas.rowText(1), "│      │");
  EXPECT_EQ(canvas.clip(), (ColumnRange{2, 4}));
  EXPECT_EQ(canvas.put("abcdef", 0, 1, Style::plain), 4);
  EXPECT_EQ(canvas.rowText(1), "│ cd   │");
}

TEST(Canvas, EqualityCoversCellsSizeAndClip) {
  Canvas a(2, 3);
  Canvas b(2, 3);
  EXPECT_EQ(a, b);
  b.put("x", 0, 0, Style::plain);
  EXPECT_NE(a, b);
  a.put("x", 0, 0, Style::bold);
  EXPECT_NE(a, b);
  a.put("x", 0, 0, Style::plain);
  EXPECT_EQ(a, b);
  a.setClip(ColumnRange{0, 1});
  EXPECT_NE(a, b);
  EXPECT_NE(Canvas(2, 3), Canvas(3, 2));
}

}  // namespace
}  // namespace corvane
