#pragma once
// Expected canvas rows for drawing tests, built from texts placed at columns over a background,
// so a test states the columns it expects instead of counting spaces.

#include <string>
#include <string_view>
#include <vector>

#include "corvane/cli/Canvas.hpp"

namespace corvane::rowtest {

// One-column characters only: each UTF-8 sequence fills one cell.
class RowPicture {
 public:
  explicit RowPicture(int cols, std::string_view background = " ") : cells_(cols, std::string(background)) {}

  RowPicture& at(int col, std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
      std::size_t length = 1;
      while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80) ++length;
      if (col >= 0 && col < static_cast<int>(cells_.size())) cells_[col] = std::string(text.substr(i, length));
      ++col;
      i += length;
    }
    return *this;
  }
  // `glyph` in every column from `from` up to (not including) `to`.
  RowPicture& fill(int from, int to, std::string_view glyph) {
    for (int col = from; col < to; ++col) at(col, glyph);
    return *this;
  }

  std::string text() const {
    std::string out;
    for (const std::string& cell : cells_) out += cell;
    return out;
  }

 private:
  std::vector<std::string> cells_;
};

// A canvas whose every cell holds "x", to show which cells a drawing clears.
inline Canvas markedCanvas(int rows, int cols) {
  Canvas canvas(rows, cols);
  for (int row = 0; row < rows; ++row)
    canvas.put(std::string(static_cast<std::size_t>(cols), 'x'), 0, row, Style::plain);
  return canvas;
}

inline std::vector<std::string> rowTexts(const Canvas& canvas) {
  std::vector<std::string> rows;
  for (int row = 0; row < canvas.rows(); ++row) rows.push_back(canvas.rowText(row));
  return rows;
}

}  // namespace corvane::rowtest
