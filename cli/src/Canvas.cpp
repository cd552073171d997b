#include "corvane/cli/Canvas.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "corvane/cli/TerminalText.hpp"

namespace corvane {
namespace {

int clampedInt(std::int64_t value) { return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX)); }

}  // namespace

Canvas::Canvas(int rows, int cols)
    : rows_(std::clamp(rows, 1, maxRows)),
      cols_(std::clamp(cols, 1, maxCols)),
      cells_(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_)) {}

std::span<const Cell> Canvas::row(int row) const {
  return std::span<const Cell>(cells_).subspan(static_cast<std::size_t>(row) * cols_, static_cast<std::size_t>(cols_));
}

std::string Canvas::rowText(int row) const {
  std::string text;
  for (const Cell& cell : this->row(row)) text += cell.character;
  return text;
}

void Canvas::write(int row, int col, std::string_view character, int width, Style style) {
  Cell* line = &cells_[static_cast<std::size_t>(row) * cols_];
  const int end = col + width;
  // A wide character cut in half by this write would leave the terminal and the grid disagreeing
  // about the columns; its surviving half becomes a space.
  if (line[col].isContinuation() && col > 0) line[col - 1].character = " ";
  if (end < cols_ && line[end].isContinuation()) line[end].character = " ";
  line[col].character.assign(character);
  line[col].style = style;
  for (int c = col + 1; c < end; ++c) {
    line[c].character.clear();
    line[c].style = style;
  }
}

int Canvas::put(std::string_view text, int x, int y, Style style, std::optional<int> maxWidth) {
  if (y < 0 || y >= rows_) return x;
  std::int64_t right = maxWidth ? static_cast<std::int64_t>(x) + *maxWidth : cols_;
  right = std::min<std::int64_t>(right, cols_);
  std::int64_t left = 0;
  if (clip_) {
    right = std::min<std::int64_t>(right, clip_->upper);
    left = std::max(clip_->lower, 0);
  }
  std::int64_t col = x;
  if (col >= right) return x;
  visitTerminalCharacters(text, [&](std::string_view character, int width) {
    if (col >= right) {
      return false;
    }
    if (col + width > right) {
      if (col >= left) write(y, static_cast<int>(col), " ", 1, style);
      col = right;
      return false;
    }
    if (col >= left) {
      write(y, static_cast<int>(col), character, width, style);
    } else if (col + width > left) {
      // A wide character half left of the clip shows as a space in its visible column.
      write(y, static_cast<int>(left), " ", 1, style);
    }
    col += width;
    return true;
  });
  return clampedInt(col);
}

void Canvas::box(int x, int y, int width, int height, std::optional<std::string_view> title, Style style,
                 Style titleStyle) {
  if (width < 2 || height < 2) return;
  const std::optional<ColumnRange> savedClip = clip_;
  clip_.reset();
  const std::int64_t x0 = x;
  const std::int64_t y0 = y;
  const std::int64_t x1 = x0 + width - 1;
  const std::int64_t y1 = y0 + height - 1;
  auto plot = [&](std::int64_t col, std::int64_t row, std::string_view glyph) {
    if (col >= 0 && col < cols_ && row >= 0 && row < rows_)
      write(static_cast<int>(row), static_cast<int>(col), glyph, 1, style);
  };
  // Only the part inside the canvas is walked, so a huge box costs no more than the canvas.
  const std::int64_t firstCol = std::max<std::int64_t>(x0 + 1, 0);
  const std::int64_t lastCol = std::min<std::int64_t>(x1 - 1, cols_ - 1);
  const std::int64_t firstRow = std::max<std::int64_t>(y0 + 1, 0);
  const std::int64_t lastRow = std::min<std::int64_t>(y1 - 1, rows_ - 1);
  plot(x0, y0, "\u250C");
  plot(x1, y0, "\u2510");
  plot(x0, y1, "\u2514");
  plot(x1, y1, "\u2518");
  for (std::int64_t c = firstCol; c <= lastCol; ++c) {
    plot(c, y0, "\u2500");
    plot(c, y1, "\u2500");
  }
  for (std::int64_t r = firstRow; r <= lastRow; ++r) {
    plot(x0, r, "\u2502");
    plot(x1, r, "\u2502");
  }
  if (title && width >= 7) put(" " + truncated(*title, width - 6) + " ", clampedInt(x0 + 2), y, titleStyle);
  clip_ = savedClip;
}

}  // namespace corvane
