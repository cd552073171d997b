// The instrument strip's two arrangements and the small marks' colours.

#include <gtest/gtest.h>

#include "corvane/app/kit/BrandColors.hpp"
#include "corvane/app/kit/InstrumentStripLayout.hpp"
#include "corvane/app/kit/VerdictCharts.hpp"

namespace corvane {
namespace {

TEST(InstrumentStripLayout, SideBySideWhenTheLeadAndEveryCellFit) {
  // 200 lead + 3 dividers + 3 cells of at least 100: 503 points.
  const std::vector<QSizeF> cells = {{80, 60}, {90, 74}, {100, 60}};
  const InstrumentStripLayout fits = instrumentStripLayout(503, 200, 100, {150, 50}, cells);
  EXPECT_FALSE(fits.stacked);
  EXPECT_EQ(fits.leadWidth, 200);
  EXPECT_EQ(fits.cellWidth, 100);
  EXPECT_EQ(fits.cellX, (std::vector<double>{201, 302, 403}));
  EXPECT_EQ(fits.dividerX, (std::vector<double>{200, 301, 402}));
  EXPECT_EQ(fits.rowHeight, 74);  // the tallest cell sets the row
  EXPECT_EQ(fits.height, 74);

  const InstrumentStripLayout tight = instrumentStripLayout(502, 200, 100, {150, 50}, cells);
  EXPECT_TRUE(tight.stacked);
  EXPECT_EQ(tight.leadWidth, 502);
  EXPECT_EQ(tight.cellsY, 51);  // under the lead and its hairline
  EXPECT_EQ(tight.dividerX.size(), 2u);
  EXPECT_NEAR(tight.cellWidth, 500.0 / 3, 1e-9);
  EXPECT_EQ(tight.height, 51 + 74);
}

TEST(InstrumentStripLayout, ACellWiderThanTheMinimumCountsAtItsOwnWidth) {
  EXPECT_TRUE(instrumentStripLayout(400, 200, 50, {10, 10}, {{200, 10}}).stacked);
  EXPECT_FALSE(instrumentStripLayout(400, 200, 50, {10, 10}, {{199, 10}}).stacked);
}

TEST(InstrumentStripLayout, OneCellHasOnlyTheLeadsDividerAndNoCellsLeaveTheLead) {
  const InstrumentStripLayout one = instrumentStripLayout(600, 200, 100, {150, 80}, {{100, 40}});
  EXPECT_EQ(one.dividerX, (std::vector<double>{200}));
  EXPECT_EQ(one.rowHeight, 80);  // the lead is the tallest
  const InstrumentStripLayout none = instrumentStripLayout(600, 200, 100, {150, 80}, {});
  EXPECT_FALSE(none.stacked);
  EXPECT_EQ(none.dividerX, (std::vector<double>{200}));
  EXPECT_TRUE(none.cellX.empty());
  const InstrumentStripLayout noneNarrow = instrumentStripLayout(150, 200, 100, {150, 80}, {});
  EXPECT_TRUE(noneNarrow.stacked);
  EXPECT_TRUE(noneNarrow.dividerX.empty());
  EXPECT_EQ(noneNarrow.height, 81);
}

TEST(SmallMarks, TintColoursAndTheVerdictFigureColours) {
  EXPECT_EQ(brandColor(BrandColor::accentTint, true).rgb(), QColor(59, 130, 196).rgb());
  EXPECT_NEAR(brandColor(BrandColor::accentTint, true).alphaF(), 0.14, 0.002);
  EXPECT_EQ(brandColor(BrandColor::accentTint, false).rgb(), QColor(24, 95, 165).rgb());
  EXPECT_NEAR(brandColor(BrandColor::accentTint, false).alphaF(), 0.10, 0.002);
  EXPECT_NEAR(brandColor(BrandColor::amberTint, true).alphaF(), 0.13, 0.002);
  EXPECT_NEAR(brandColor(BrandColor::amberTint, false).alphaF(), 0.14, 0.002);
  EXPECT_EQ(brandColor(BrandColor::amberTint, false).rgb(), QColor(245, 158, 11).rgb());
  EXPECT_EQ(verdictTintColor(Verdict::ask, false), QColor(168, 95, 0));
  EXPECT_EQ(verdictTintColor(Verdict::ask, true), QColor(245, 158, 11));
  EXPECT_EQ(verdictTintColor(Verdict::allow, false), brandColor(BrandColor::accent, false));
  EXPECT_EQ(verdictTintColor(Verdict::deny, true), brandColor(BrandColor::red, true));
}

}  // namespace
}  // namespace corvane
