// The status chip's colours by tone and appearance, and the chip as drawn.

#include <gtest/gtest.h>

#include "ViewHarness.hpp"
#include "corvane/app/inspector/InspectorStatusChip.hpp"
#include "corvane/app/kit/BrandColors.hpp"

namespace corvane {
namespace {

using InspectorFormat::StatusTone;

TEST(InspectorStatusChip, EachToneTakesItsColourForTextFillAndOutline) {
  for (const bool dark : {false, true}) {
    const AppearanceValues values{.dark = dark};
    struct Case {
      StatusTone tone;
      QColor base;
    };
    for (const Case& c : {Case{StatusTone::success, inspectorGreen(values)},
                          Case{StatusTone::failure, brandColor(BrandColor::red, dark)},
                          Case{StatusTone::sealed, brandColor(BrandColor::accent, dark)},
                          Case{StatusTone::neutral, foregroundColor(ForegroundLevel::secondary, values)}}) {
      const InspectorStatusChipColors colors = inspectorStatusChipColors(c.tone, values);
      EXPECT_EQ(colors.text, c.base) << static_cast<int>(c.tone) << dark;
      // The same colour behind and around the text, at 12 % and 50 % of its own opacity.
      EXPECT_EQ(colors.fill.rgb(), c.base.rgb());
      EXPECT_EQ(colors.outline.rgb(), c.base.rgb());
      EXPECT_NEAR(colors.fill.alphaF(), c.base.alphaF() * 0.12, 0.01);
      EXPECT_NEAR(colors.outline.alphaF(), c.base.alphaF() * 0.5, 0.01);
    }
  }
  EXPECT_EQ(inspectorGreen({.dark = true}), QColor(76, 195, 138));
  EXPECT_EQ(inspectorGreen({.dark = false}), QColor(31, 122, 58));
}

TEST(InspectorStatusChip, ASuccessChipChangesGreenWithTheAppearance) {
  testing::ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Inspector", "InspectorStatusChip", {{"text", "200"}, {"tone", 0}}));
  EXPECT_EQ(view.property("chipText", "text").toString(), "200");
  EXPECT_EQ(view.property("chipText", "color").value<QColor>(), QColor(31, 122, 58));
  view.setAppearance({.dark = true});
  view.settle();
  EXPECT_EQ(view.property("chipText", "color").value<QColor>(), QColor(76, 195, 138));
  EXPECT_EQ(view.root()->property("border").value<QObject*>()->property("color").value<QColor>().rgb(),
            QColor(76, 195, 138).rgb());
}

}  // namespace
}  // namespace corvane
