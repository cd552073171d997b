#pragma once
// The lines two versions of a text have in common, and those added and removed, in order: the
// preview of a hosts change, and the Composer's comparison of captures. Lines compare as Unicode
// text (canonically equivalent lines are equal). Past the common prefix and suffix the middle is
// matched by longest common subsequence while its two lengths multiply to at most 4 000 000;
// beyond that every old middle line is listed as removed, then every new one as added.

#include <cstddef>
#include <string>
#include <vector>

namespace corvane {

struct LineDiff {
  static constexpr std::size_t matchedCellLimit = 4'000'000;

  enum class Kind { same, added, removed };

  struct Line {
    Kind kind = Kind::same;
    std::string text;
    bool operator==(const Line&) const = default;
  };

  // `same` and `removed` lines in order read `old`; `same` and `added` lines read `new`. On a tie
  // a removal comes before an addition.
  static std::vector<Line> lines(const std::vector<std::string>& old, const std::vector<std::string>& updated);
};

}  // namespace corvane
