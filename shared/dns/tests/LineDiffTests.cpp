// The line diff: prefix and suffix, the longest common subsequence with removals first on a tie,
// canonically equivalent lines, and the unmatched listing past the size bound.

#include "corvane/shared/dns/LineDiff.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

using Lines = std::vector<std::string>;
using K = LineDiff::Kind;

std::vector<LineDiff::Line> diff(const Lines& old, const Lines& updated) { return LineDiff::lines(old, updated); }

TEST(LineDiff, ListsWhatIsKeptAddedAndRemoved) {
  struct Case {
    const char* what;
    Lines old;
    Lines updated;
    std::vector<LineDiff::Line> expected;
  };
  const std::vector<Case> cases{
      {"equal", {"a", "b"}, {"a", "b"}, {{K::same, "a"}, {K::same, "b"}}},
      {"empty old", {}, {"a", "b"}, {{K::added, "a"}, {K::added, "b"}}},
      {"empty new", {"a", "b"}, {}, {{K::removed, "a"}, {K::removed, "b"}}},
      {"one changed line",
       {"a", "b", "c"},
       {"a", "x", "c"},
       {{K::same, "a"}, {K::removed, "b"}, {K::added, "x"}, {K::same, "c"}}},
      {"swapped", {"a", "b"}, {"b", "a"}, {{K::removed, "a"}, {K::same, "b"}, {K::added, "a"}}},
      {"composed and decomposed e-acute", {"caf\xC3\xA9"}, {"cafe\xCC\x81"}, {{K::same, "caf\xC3\xA9"}}},
      {"repeats",
       {"a", "a", "b"},
       {"a", "b", "b"},
       {{K::same, "a"}, {K::removed, "a"}, {K::added, "b"}, {K::same, "b"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(diff(c.old, c.updated), c.expected) << c.what;
}

TEST(LineDiff, EveryLineOfBothSidesAppearsOnceInOrder) {
  const Lines old{"h", "1", "2", "3", "4", "5", "t"};
  const Lines updated{"h", "2", "x", "4", "1", "5", "y", "t"};
  Lines readOld;
  Lines readNew;
  for (const LineDiff::Line& line : diff(old, updated)) {
    if (line.kind != K::added) readOld.push_back(line.text);
    if (line.kind != K::removed) readNew.push_back(line.text);
  }
  EXPECT_EQ(readOld, old);
  EXPECT_EQ(readNew, updated);
}

TEST(LineDiff, PastTheBoundTheMiddleIsListedUnmatched) {
  Lines old{"head"};
  Lines updated{"head"};
  for (int i = 0; i < 2001; ++i) old.push_back("line " + std::to_string(i));
  for (int i = 0; i < 2000; ++i) updated.push_back("line " + std::to_string(i + 1));
  old.push_back("z");
  updated.push_back("tail");
  const std::vector<LineDiff::Line> lines = diff(old, updated);
  ASSERT_EQ(lines.size(), 1u + 2002u + 2001u);
  EXPECT_EQ(lines.front(), (LineDiff::Line{K::same, "head"}));
  for (std::size_t i = 1; i <= 2002; ++i) ASSERT_EQ(lines[i].kind, K::removed) << i;
  for (std::size_t i = 2003; i < lines.size(); ++i) ASSERT_EQ(lines[i].kind, K::added) << i;

  // At the bound itself the middle is still matched.
  Lines small{"a"};
  Lines other{"b"};
  for (int i = 0; i < 1998; ++i) small.push_back("m" + std::to_string(i));
  for (int i = 0; i < 1998; ++i) other.push_back("m" + std::to_string(i));
  small.push_back("c");
  other.push_back("d");  // 2000 x 2000 = 4 000 000 cells
  const std::vector<LineDiff::Line> matched = diff(small, other);
  EXPECT_EQ(matched.size(), 2u + 1998u + 2u);
  EXPECT_EQ(matched[2], (LineDiff::Line{K::same, "m0"}));
}

}  // namespace
}  // namespace corvane
