#pragma once
// One frame of the monitor: a grid of styled cells that the panels draw into and ScreenDiff
// writes out. All text enters through put() and box(), which make it terminal-safe and lay it
// out by the columns each character takes; a wide character fills its cell and the next one.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/cli/Style.hpp"

namespace corvane {

struct Cell {
  // One grapheme cluster; empty in the second column of a wide character.
  std::string character = " ";
  Style style = Style::plain;

  bool isContinuation() const { return character.empty(); }
  bool operator==(const Cell&) const = default;
};

// Columns from `lower` (inclusive) to `upper` (exclusive).
struct ColumnRange {
  int lower = 0;
  int upper = 0;

  bool operator==(const ColumnRange&) const = default;
};

class Canvas {
 public:
  // Sizes beyond these are drawn at these sizes, so a bogus window size cannot exhaust memory.
  static constexpr int maxRows = 1000;
  static constexpr int maxCols = 1000;

  // Every cell a space in plain; counts below 1 are raised to 1; no clip.
  Canvas(int rows, int cols);

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  // Row after row: the cell of row r and column c is at r * cols() + c.
  const std::vector<Cell>& cells() const { return cells_; }
  // The cell at (row, col); both must lie inside the canvas.
  const Cell& at(int row, int col) const { return cells_[static_cast<std::size_t>(row) * cols_ + col]; }
  std::span<const Cell> row(int row) const;
  // The row's characters joined, wide ones once.
  std::string rowText(int row) const;

  // When set, put() touches only these columns; box() ignores it.
  const std::optional<ColumnRange>& clip() const { return clip_; }
  void setClip(std::optional<ColumnRange> clip) { clip_ = clip; }

  // Writes `text` from column x on row y, up to x + maxWidth when given, the canvas edge and the
  // clip; columns left of the clip are skipped but counted. Returns the column where writing
  // stopped at the right limit, else x plus the columns of the whole text. A wide character that
  // would cross the right limit leaves a space in its first column and ends the write.
  int put(std::string_view text, int x, int y, Style style, std::optional<int> maxWidth = std::nullopt);

  // A light single-line frame over width x height cells from (x, y), nothing when either is
  // below 2; the inside is left as it is. A title is written into the top border from x + 2 as
  // " title " cut to width - 6 columns, only when width is at least 7.
  void box(int x, int y, int width, int height, std::optional<std::string_view> title, Style style, Style titleStyle);

  bool operator==(const Canvas&) const = default;

 private:
  // Writes a character of `width` columns at (row, col), both inside the canvas; any wide
  // character it overlaps in part is replaced by spaces.
  void write(int row, int col, std::string_view character, int width, Style style);

  int rows_;
  int cols_;
  std::vector<Cell> cells_;
  std::optional<ColumnRange> clip_;
};

}  // namespace corvane
