// The glow controls' colours per tint, strength and appearance, their label and bar by state, and
// the search field's outline.

#include <gtest/gtest.h>

#include "corvane/app/kit/BrandColors.hpp"
#include "corvane/app/kit/ToolbarLooks.hpp"

namespace corvane {
namespace {

TEST(GlowColors, EachTintKeepsItsBaseColourAndTakesItsAlphaPerStrengthAndAppearance) {
  struct Case {
    Tone tint;
    GlowStrength strength;
    double dark;
    double light;
  } const cases[] = {
      {Tone::Accent, GlowStrength::rest, 0.11, 0.09},     {Tone::Accent, GlowStrength::hover, 0.20, 0.16},
      {Tone::Accent, GlowStrength::on, 0.30, 0.22},       {Tone::AmberMark, GlowStrength::rest, 0.11, 0.10},
      {Tone::AmberMark, GlowStrength::hover, 0.18, 0.16}, {Tone::AmberMark, GlowStrength::on, 0.22, 0.20},
      {Tone::Red, GlowStrength::rest, 0.11, 0.07},        {Tone::Red, GlowStrength::hover, 0.18, 0.11},
      {Tone::Red, GlowStrength::on, 0.24, 0.14},
  };
  for (const Case& c : cases) {
    for (const bool dark : {true, false}) {
      const QColor glow = glowColor(c.tint, c.strength, dark);
      EXPECT_EQ(glow.rgb(), glowBaseColor(c.tint, dark).rgb()) << static_cast<int>(c.tint) << dark;
      EXPECT_NEAR(glow.alphaF(), dark ? c.dark : c.light, 0.003)
          << static_cast<int>(c.tint) << static_cast<int>(c.strength) << dark;
    }
  }
  // The deny glow takes the red of each appearance: the brighter one in the dark.
  EXPECT_EQ(glowBaseColor(Tone::Red, true), QColor(239, 79, 87));
  EXPECT_EQ(glowBaseColor(Tone::Red, false), QColor(215, 0, 21));
  EXPECT_EQ(glowBaseColor(Tone::Accent, false), brandColor(BrandColor::accent, false));
  EXPECT_EQ(glowBaseColor(Tone::AmberMark, false), QColor(245, 158, 11));
}

TEST(GlowChromeLooks, OnShowsTheTintsLabelGlowAndBarWhateverThePointer) {
  const AppearanceValues light{};
  for (const bool hovering : {false, true}) {
    const GlowChromeLook steel = glowChromeLook(Tone::Accent, true, hovering, light);
    // Steel keeps the primary text: only its glow and bar are blue.
    EXPECT_EQ(steel.label, foregroundColor(ForegroundLevel::primary, light));
    EXPECT_EQ(steel.glow, glowColor(Tone::Accent, GlowStrength::on, false));
    EXPECT_EQ(steel.glowRadius, 9);
    EXPECT_EQ(steel.bar, brandColor(BrandColor::accent, false));
  }
  // Amber in the light appearance: a darker label than its bar.
  const GlowChromeLook amber = glowChromeLook(Tone::AmberMark, true, false, light);
  EXPECT_EQ(amber.label, QColor(168, 95, 0));
  EXPECT_EQ(amber.bar, QColor(245, 158, 11));
  EXPECT_EQ(glowChromeLook(Tone::AmberMark, true, false, {.dark = true}).label, QColor(245, 158, 11));
  EXPECT_EQ(glowChromeLook(Tone::Red, true, false, {.dark = true}).label, QColor(239, 79, 87));
}

TEST(GlowChromeLooks, OffIsSecondaryAtRestAndPrimaryUnderThePointerWithAClearBar) {
  for (const AppearanceValues appearance :
       {AppearanceValues{}, AppearanceValues{.dark = true, .increasedContrast = true}}) {
    const GlowChromeLook rest = glowChromeLook(Tone::Red, false, false, appearance);
    const GlowChromeLook hover = glowChromeLook(Tone::Red, false, true, appearance);
    EXPECT_EQ(rest.label, foregroundColor(ForegroundLevel::secondary, appearance));
    EXPECT_EQ(hover.label, foregroundColor(ForegroundLevel::primary, appearance));
    EXPECT_EQ(rest.glow, glowColor(Tone::Red, GlowStrength::rest, appearance.dark));
    EXPECT_EQ(hover.glow, glowColor(Tone::Red, GlowStrength::hover, appearance.dark));
    EXPECT_EQ(rest.glowRadius, 7);
    EXPECT_EQ(hover.glowRadius, 7);
    // The bar keeps its place, invisible.
    EXPECT_EQ(rest.bar.alpha(), 0);
    EXPECT_EQ(hover.bar.alpha(), 0);
  }
}

TEST(GlowMetricsAndSeparators, PaddingPerMetricsDividerAndSearchOutline) {
  EXPECT_EQ(glowPadding(GlowMetrics::tab), (GlowPadding{14, 9}));
  EXPECT_EQ(glowPadding(GlowMetrics::toolbar), (GlowPadding{12, 6}));
  const QColor divider = glowDividerColor({});
  EXPECT_EQ(divider.rgb(), foregroundColor(ForegroundLevel::secondary, {}).rgb());
  EXPECT_NEAR(divider.alphaF(), foregroundColor(ForegroundLevel::secondary, {}).alphaF() * 0.45, 0.003);
  const QColor focused = searchFieldBorder(true, {.dark = true});
  EXPECT_EQ(focused.rgb(), brandColor(BrandColor::accent, true).rgb());
  EXPECT_NEAR(focused.alphaF(), 0.7, 0.003);
  EXPECT_EQ(searchFieldBorder(false, {}), brandColor(BrandColor::hairline, false));
  // Increased contrast strengthens the resting outline, as it does every box's.
  EXPECT_EQ(searchFieldBorder(false, {.increasedContrast = true}), hairlineBoxOutline({.increasedContrast = true}));
}

}  // namespace
}  // namespace corvane
