// The app detail's figure cells across a row: growth past the preferred widths, the squeeze
// toward the least widths, and the floor where the row overflows.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "corvane/app/appsview/FigureCellWidths.hpp"

namespace corvane {
namespace {

double sum(const std::vector<double>& widths) { return std::accumulate(widths.begin(), widths.end(), 0.0); }

TEST(FigureCellWidths, GrowFromThePreferredWidthsInProportion) {
  // Least widths 60, 80, 150 and 90: preferred 100, 100, 150, 100 (450 in all).
  const std::vector<double> least{60, 80, 150, 90};
  const struct {
    double width;
    std::vector<double> expected;
  } cases[] = {
      {450, {100, 100, 150, 100}},
      {900, {200, 200, 300, 200}},
      {540, {120, 120, 180, 120}},
  };
  for (const auto& c : cases) {
    const std::vector<double> widths = figureCellWidths(least, c.width);
    ASSERT_EQ(widths.size(), c.expected.size());
    for (std::size_t i = 0; i < widths.size(); ++i) EXPECT_DOUBLE_EQ(widths[i], c.expected[i]) << c.width << " " << i;
  }
}

TEST(FigureCellWidths, ShortOfThePreferredWidthsSqueezeTowardTheLeastOnesAndFillTheRow) {
  const std::vector<double> least{60, 80, 150, 90};
  for (const double width : {381.0, 400.0, 420.0, 449.0}) {
    const std::vector<double> widths = figureCellWidths(least, width);
    EXPECT_NEAR(sum(widths), width, 1e-9) << width;
    for (std::size_t i = 0; i < widths.size(); ++i) {
      EXPECT_GE(widths[i], least[i]) << width << " " << i;
      EXPECT_LE(widths[i], std::max(100.0, least[i]) + 1e-9) << width << " " << i;
    }
    // A cell already at its preferred width gives nothing and takes nothing.
    EXPECT_DOUBLE_EQ(widths[2], 150) << width;
  }
  // No jump at either end of the squeeze: just short of the preferred widths the cells are at
  // them, just past the least widths at those.
  const std::vector<double> preferred{100, 100, 150, 100};
  const std::vector<double> nearlyPreferred = figureCellWidths(least, 450 - 1e-6);
  const std::vector<double> nearlyLeast = figureCellWidths(least, 380 + 1e-6);
  for (std::size_t i = 0; i < least.size(); ++i) {
    EXPECT_NEAR(nearlyPreferred[i], preferred[i], 1e-3) << i;
    EXPECT_NEAR(nearlyLeast[i], least[i], 1e-3) << i;
  }
  // More room never makes a cell narrower.
  const std::vector<double> narrow = figureCellWidths(least, 400);
  const std::vector<double> wide = figureCellWidths(least, 420);
  for (std::size_t i = 0; i < least.size(); ++i) EXPECT_LE(narrow[i], wide[i]) << i;
}

TEST(FigureCellWidths, WithNoRoomPastTheLeastWidthsEveryCellKeepsItsOwn) {
  const std::vector<double> least{60, 80, 150, 90};
  for (const double width : {380.0, 200.0, 0.0}) EXPECT_EQ(figureCellWidths(least, width), least) << width;
  // Cells not laid out yet (no least widths) are 0 wide, not divided by nothing.
  EXPECT_EQ(figureCellWidths(std::vector<double>{}, 300), std::vector<double>{});
  EXPECT_EQ(figureCellWidths(std::vector<double>{0, 0}, 300, 0), (std::vector<double>{0, 0}));
}

}  // namespace
}  // namespace corvane
