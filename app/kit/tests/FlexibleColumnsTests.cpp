// The flexible columns: ideal widths with the growing columns sharing the rest, shrinking first
// when short of room, every column at its minimum when shorter still, hidden columns out.

#include <gtest/gtest.h>

#include "corvane/app/kit/FlexibleColumns.hpp"

namespace corvane {
namespace {

TEST(FlexibleColumnWidths, GrowingColumnsShareTheRoomAndGiveItBackFirst) {
  // Ideal 100 + 200 + 100 = 400; the two growing ones may give up 50 and 100.
  const std::vector<FlexibleColumn> three{{100, 80, false}, {200, 100, true}, {100, 50, true}};
  std::vector<FlexibleColumn> hiddenMiddle = three;
  hiddenMiddle[1].hidden = true;
  const std::vector<FlexibleColumn> fixed{{100, 80, false}, {60, 40, false}};
  struct Case {
    const char* what;
    std::vector<FlexibleColumn> columns;
    double width;
    std::vector<double> widths;
  } const cases[] = {
      {"exactly the ideal widths", three, 400, {100, 200, 100}},
      {"wide: the growing ones share the rest equally", three, 500, {100, 250, 150}},
      {"narrow: the growing ones shrink by how far each may", three, 340, {100, 160, 80}},
      {"down to the growing minimums", three, 250, {100, 100, 50}},
      {"shorter still: every column at its minimum", three, 249, {80, 100, 50}},
      {"no room at all", three, 0, {80, 100, 50}},
      {"a hidden column takes no room and no share", hiddenMiddle, 300, {100, 0, 200}},
      {"hidden and narrow", hiddenMiddle, 180, {100, 0, 80}},
      {"nothing grows: ideal widths on a wide table", fixed, 500, {100, 60}},
      {"nothing grows: minimums when short", fixed, 159, {80, 40}},
      {"no columns", {}, 300, {}},
  };
  for (const Case& c : cases) {
    const std::vector<double> widths = flexibleColumnWidths(c.columns, c.width);
    ASSERT_EQ(widths.size(), c.widths.size()) << c.what;
    for (std::size_t i = 0; i < widths.size(); ++i) EXPECT_DOUBLE_EQ(widths[i], c.widths[i]) << c.what << " " << i;
  }
}

TEST(FlexibleColumnWidths, TheShownColumnsFillTheWidthWheneverTheMinimumsFit) {
  const std::vector<FlexibleColumn> columns{
      {46, 36, false}, {120, 80, true}, {190, 100, true}, {300, 120, true}, {70, 36, false, true}};
  for (double width = 366; width <= 1200; width += 7) {
    double sum = 0;
    for (double w : flexibleColumnWidths(columns, width)) sum += w;
    EXPECT_NEAR(sum, width, 1e-9) << width;
  }
}

}  // namespace
}  // namespace corvane
