// The weighted columns: widths by weight, the least width that makes them stack, and the frames
// side by side and stacked.

#include <gtest/gtest.h>

#include <cmath>

#include "corvane/app/kit/WeightedColumns.hpp"

namespace corvane {
namespace {

TEST(WeightedColumnWidths, FollowTheWeightsAndStackBelowTheLeastWidth) {
  struct Case {
    const char* what;
    std::vector<double> weights;
    int count;
    double width;
    double minimum;
    std::optional<std::vector<double>> widths;
  } const cases[] = {
      {"two to one", {2, 1}, 2, 618, 0, std::vector<double>{400, 200}},
      {"missing weights count 1", {2}, 3, 436, 0, std::vector<double>{200, 100, 100}},
      {"no weights: equal", {}, 2, 218, 0, std::vector<double>{100, 100}},
      {"extra weights ignored", {1, 1, 5}, 2, 218, 0, std::vector<double>{100, 100}},
      {"exactly the least width fits", {}, 2, 618, 300, std::vector<double>{300, 300}},
      {"a point less stacks", {}, 2, 617, 300, std::nullopt},
      {"weights summing to 0 never fit", {0, 0}, 2, 10000, 0, std::nullopt},
      {"no children fit", {2, 1}, 0, 10, 300, std::vector<double>{}},
  };
  for (const Case& c : cases) {
    const auto widths = weightedColumnWidths(c.weights, c.count, c.width, 18, c.minimum);
    ASSERT_EQ(widths.has_value(), c.widths.has_value()) << c.what;
    if (!widths) continue;
    ASSERT_EQ(widths->size(), c.widths->size()) << c.what;
    for (std::size_t i = 0; i < widths->size(); ++i) EXPECT_DOUBLE_EQ((*widths)[i], (*c.widths)[i]) << c.what << i;
  }
}

WeightedColumnsInput twoCards(std::vector<double> heights) {
  WeightedColumnsInput input;
  input.spacing = 18;
  input.minColumnWidth = 300;
  input.idealWidths = std::vector<double>(heights.size(), 250);
  input.heightFor = [heights](int child, double) { return heights[static_cast<std::size_t>(child)]; };
  return input;
}

TEST(WeightedColumnsLayout, SideBySideEveryChildTakesTheRowsHeight) {
  const WeightedColumnsLayout layout = weightedColumnsLayout(twoCards({40, 90}), 618.0, 120.0);
  EXPECT_FALSE(layout.stacked);
  EXPECT_EQ(layout.height, 90);  // measured: the tallest child
  ASSERT_EQ(layout.frames.size(), 2u);
  EXPECT_EQ(layout.frames[0], (ChildFrame{0, 0, 300, 120}));
  EXPECT_EQ(layout.frames[1], (ChildFrame{318, 0, 300, 120}));
  // Without a granted height the row is as high as its tallest child.
  EXPECT_EQ(weightedColumnsLayout(twoCards({40, 90}), 618.0).frames[0].height, 90);
}

TEST(WeightedColumnsLayout, TooNarrowStacksTheChildrenAtTheFullWidth) {
  const WeightedColumnsLayout layout = weightedColumnsLayout(twoCards({40, 90}), 617.0, 500.0);
  EXPECT_TRUE(layout.stacked);
  EXPECT_EQ(layout.height, 40 + 18 + 90);
  ASSERT_EQ(layout.frames.size(), 2u);
  EXPECT_EQ(layout.frames[0], (ChildFrame{0, 0, 617, 40}));
  EXPECT_EQ(layout.frames[1], (ChildFrame{0, 58, 617, 90}));
}

TEST(WeightedColumnsLayout, WithoutAnOfferedWidthTheIdealWidthsDecide) {
  // 250 + 18 + 250 = 518 cannot give two columns 300 each: stacked at the ideal total.
  const WeightedColumnsLayout layout = weightedColumnsLayout(twoCards({40, 90}), std::nullopt);
  EXPECT_TRUE(layout.stacked);
  EXPECT_EQ(layout.width, 518);
  EXPECT_EQ(layout.height, 148);
  const WeightedColumnsLayout none = weightedColumnsLayout(twoCards({}), std::nullopt);
  EXPECT_EQ(none.width, 0);
  EXPECT_EQ(none.height, 0);
  const WeightedColumnsLayout offered = weightedColumnsLayout(twoCards({}), 400.0);
  EXPECT_EQ(offered.width, 400);
  EXPECT_EQ(offered.height, 0);
  EXPECT_TRUE(offered.frames.empty());
}

}  // namespace
}  // namespace corvane
