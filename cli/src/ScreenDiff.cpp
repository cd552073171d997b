#include "corvane/cli/ScreenDiff.hpp"

#include <algorithm>
#include <charconv>

namespace corvane {
namespace {

void appendNumber(std::string& out, int value) {
  char digits[16];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

void appendRow(std::string& out, std::span<const Cell> cells, int row) {
  out += "\x1b[";
  appendNumber(out, row + 1);
  out += ";1H";
  const int cols = static_cast<int>(cells.size());
  bool first = true;
  Style current = Style::plain;
  for (int c = 0; c < cols; ++c) {
    const Cell& cell = cells[static_cast<std::size_t>(c)];
    if (cell.isContinuation()) continue;  // the wide character before it moved the cursor past it
    if (first || cell.style != current) {
      out += styleSequence(cell.style);
      current = cell.style;
      first = false;
    }
    out += cell.character;
    const bool wide = c + 1 < cols && cells[static_cast<std::size_t>(c) + 1].isContinuation();
    if (wide && c + 2 < cols) {
      out += "\x1b[";
      appendNumber(out, c + 3);
      out += 'G';
    }
  }
}

}  // namespace

std::string ScreenDiff::render(Canvas frame) {
  std::string out;
  const bool full = !previous_ || previous_->rows() != frame.rows() || previous_->cols() != frame.cols();
  if (full) {
    out.reserve(static_cast<std::size_t>(frame.rows()) * (static_cast<std::size_t>(frame.cols()) + 16) + 16);
    out += "\x1b[0m\x1b[2J";
  }
  for (int r = 0; r < frame.rows(); ++r) {
    const std::span<const Cell> cells = frame.row(r);
    if (!full) {
      const std::span<const Cell> before = previous_->row(r);
      if (std::equal(cells.begin(), cells.end(), before.begin(), before.end())) continue;
    }
    appendRow(out, cells, r);
  }
  out += "\x1b[0m";
  previous_ = std::move(frame);
  return out;
}

}  // namespace corvane
