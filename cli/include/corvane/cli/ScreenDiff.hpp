#pragma once
// Turns each finished frame into terminal output that rewrites only the rows that changed since
// the frame before.

#include <optional>
#include <string>

#include "corvane/cli/Canvas.hpp"

namespace corvane {

class ScreenDiff {
 public:
  // The output for `frame`, which becomes the frame the next call is compared with. The first
  // frame, and any frame of another size, clears the screen and writes every row. Each written
  // row is a cursor move to its first column followed by all its cells, a style sequence before
  // each run of one style; after a wide character the cursor is placed again explicitly, so a
  // terminal that draws it narrower still puts the rest of the row in its columns. The output
  // always ends by resetting the style.
  std::string render(Canvas frame);

  // The frame the last render() was given.
  const std::optional<Canvas>& previous() const { return previous_; }

 private:
  std::optional<Canvas> previous_;
};

}  // namespace corvane
