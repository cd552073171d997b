#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "corvane/cli/ScreenDiff.hpp"

namespace corvane {
namespace {

const std::string reset = "\x1b[0m";
const std::string clear = "\x1b[0m\x1b[2J";
const std::string red = "\x1b[0;38;5;203m";
const std::string bold = "\x1b[0;1m";
const std::string faint = "\x1b[0;38;5;240m";

std::string at(int row) { return "\x1b[" + std::to_string(row) + ";1H"; }

// One frame of a sequence: its size, what is drawn on a fresh canvas, and the exact output.
struct Frame {
  std::string name;
  int rows;
  int cols;
  std::function<void(Canvas&)> draw;
  std::string expected;
};

void blank(Canvas&) {}

TEST(ScreenDiff, WritesOnlyTheRowsThatChanged) {
  const std::vector<Frame> frames = {
      {"first frame is whole", 2, 3, [](Canvas& c) { c.put("ab", 0, 0, Style::plain); },
       clear + at(1) + reset + "ab " + at(2) + reset + "   " + reset},
      {"same frame again", 2, 3, [](Canvas& c) { c.put("ab", 0, 0, Style::plain); }, reset},
      {"one cell of the second row", 2, 3,
       [](Canvas& c) {
         c.put("ab", 0, 0, Style::plain);
         c.put("x", 1, 1, Style::red);
       },
       at(2) + reset + " " + red + "x" + reset + " " + reset},
      {"a style change alone", 2, 3,
       [](Canvas& c) {
         c.put("ab", 0, 0, Style::bold);
         c.put("x", 1, 1, Style::red);
       },
       at(1) + bold + "ab" + reset + " " + reset},
      {"both rows", 2, 3, blank, at(1) + reset + "   " + at(2) + reset + "   " + reset},
      {"the clip alone", 2, 3,
       [](Canvas& c) {
         c.setClip(ColumnRange{0, 1});
       },
       reset},
      {"more rows", 3, 3, blank, clear + at(1) + reset + "   " + at(2) + reset + "   " + at(3) + reset + "   " + reset},
      {"more columns", 3, 4, [](Canvas& c) { c.put("q", 3, 2, Style::faint); },
       clear + at(1) + reset + "    " + at(2) + reset + "    " + at(3) + reset + "   " + faint + "q" + reset},
  };
  ScreenDiff diff;
  for (const Frame& f : frames) {
    Canvas canvas(f.rows, f.cols);
    f.draw(canvas);
    const Canvas kept = canvas;
    EXPECT_EQ(diff.render(std::move(canvas)), f.expected) << f.name;
    ASSERT_TRUE(diff.previous()) << f.name;
    EXPECT_EQ(*diff.previous(), kept) << f.name;
  }
}

TEST(ScreenDiff, OneStyleSequencePerRunAndFullRows) {
  Canvas canvas(1, 8);
  canvas.put("aa", 0, 0, Style::red);
  canvas.put("bb", 2, 0, Style::bold);
  canvas.put("cc", 5, 0, Style::red);
  ScreenDiff diff;
  EXPECT_EQ(diff.render(canvas),
            clear + at(1) + red + "aa" + bold + "bb" + reset + " " + red + "cc" + reset + " " + reset);
}

TEST(ScreenDiff, PlacesTheCursorAfterEachWideCharacter) {
  Canvas canvas(1, 6);
  canvas.put("日x", 0, 0, Style::plain);
  canvas.put("本", 4, 0, Style::red);
  ScreenDiff diff;
  // After 日 (columns 1-2) the next cell is column 3; 本 ends the row, so no move follows it.
  EXPECT_EQ(diff.render(canvas), clear + at(1) + reset + "日\x1b[3Gx " + red + "本" + reset);
}

TEST(ScreenDiff, NothingOutsideTheCellsReachesTheTerminal) {
  Canvas canvas(1, 12);
  canvas.put("\x1b]0;pwned\x07\xc2\x9b", 0, 0, Style::plain);
  ScreenDiff diff;
  const std::string out = diff.render(canvas);
  EXPECT_EQ(out, clear + at(1) + reset + "\\x1b]0;pwned" + reset);
  // Apart from our own sequences, every byte written is printable.
  std::string withoutOurs = out;
  for (const std::string& ours : {clear, at(1), reset}) {
    for (std::size_t i; (i = withoutOurs.find(ours)) != std::string::npos;) withoutOurs.erase(i, ours.size());
  }
  for (const char c : withoutOurs) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << static_cast<int>(c);
}

TEST(ScreenDiff, AFreshDiffWritesTheWholeFrameAgain) {
  Canvas canvas(2, 2);
  canvas.put("ok", 0, 1, Style::plain);
  ScreenDiff diff;
  const std::string first = diff.render(canvas);
  EXPECT_EQ(diff.render(canvas), reset);
  diff = ScreenDiff{};
  EXPECT_EQ(diff.render(canvas), first);
}

}  // namespace
}  // namespace corvane
