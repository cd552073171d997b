// The verdict controls' words, labels, hover rule, chip colours and the deny octagon.

#include <gtest/gtest.h>

#include "corvane/app/kit/BrandColors.hpp"
#include "corvane/app/kit/VerdictControls.hpp"

namespace corvane {
namespace {

TEST(VerdictControls, WordsAndLabelsPerVerdict) {
  struct Case {
    Verdict verdict;
    const char* geek;
    const char* simple;
    const char* square;
    const char* mark;
  } const cases[] = {{Verdict::allow, "Allow", "Allow", "Allowed", "Allowed"},
                     {Verdict::deny, "Deny", "Block", "Denied", "Blocked"},
                     {Verdict::ask, "Ask", "Ask", "Asked", "Waiting for you"}};
  for (const Case& c : cases) {
    EXPECT_EQ(verdictWord(c.verdict, false), c.geek);
    EXPECT_EQ(verdictWord(c.verdict, true), c.simple);
    EXPECT_EQ(verdictSquareLabel(c.verdict), c.square);
    EXPECT_EQ(verdictMarkLabel(c.verdict), c.mark);
  }
  EXPECT_EQ(verdictSquareLabel(std::nullopt), "No decision");
  EXPECT_EQ(chipSwitchTooltip(Verdict::deny), "Change this rule to Deny");
  EXPECT_EQ(chipSwitchOrder, (std::array<Verdict, 3>{Verdict::allow, Verdict::ask, Verdict::deny}));
}

TEST(VerdictControls, ALateLeaveNeverClearsAnotherChipsHover) {
  EXPECT_EQ(hoverAfterLeave(Verdict::deny, Verdict::allow), Verdict::deny);
  EXPECT_EQ(hoverAfterLeave(Verdict::allow, Verdict::allow), std::nullopt);
  EXPECT_EQ(hoverAfterLeave(std::nullopt, Verdict::ask), std::nullopt);
}

TEST(VerdictControls, ChipAndFaceColours) {
  const AppearanceValues dark{.dark = true};
  const QColor red = brandColor(BrandColor::red, true);
  EXPECT_EQ(verdictChipLook(Verdict::deny, dark), (ChipLook{red, withOpacity(red, 0.14)}));
  EXPECT_EQ(chipFaceLook(Verdict::deny, true, dark), (ChipLook{red, withOpacity(red, 0.08)}));
  EXPECT_EQ(chipFaceLook(Verdict::deny, false, dark),
            (ChipLook{foregroundColor(ForegroundLevel::tertiary, dark),
                      withOpacity(foregroundColor(ForegroundLevel::primary, dark), 0.05)}));
}

TEST(VerdictControls, TheOctagonCutsEachCornerAtThirtyPercent) {
  const QPolygonF octagon = octagonPath(QRectF(10, 20, 100, 50));
  ASSERT_EQ(octagon.size(), 9);  // closed
  EXPECT_EQ(octagon.first(), QPointF(40, 20));
  EXPECT_EQ(octagon[2], QPointF(110, 35));
  EXPECT_EQ(octagon[5], QPointF(40, 70));
  EXPECT_EQ(octagon[7], QPointF(10, 35));
  EXPECT_EQ(octagon.last(), octagon.first());
}

}  // namespace
}  // namespace corvane
