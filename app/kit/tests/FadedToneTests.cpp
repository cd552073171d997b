// A tone at an alpha a model hands: the alpha replaces the tone's own, a negative one keeps it.

#include <gtest/gtest.h>

#include "ViewHarness.hpp"
#include "corvane/app/kit/FadedTone.hpp"
#include "corvane/app/kit/Palette.hpp"

namespace corvane {
namespace {

using testing::ViewHarness;

TEST(FadedTone, TheAlphaReplacesTheTonesOwnAndANegativeOneKeepsIt) {
  for (const AppearanceValues appearance : {AppearanceValues{}, AppearanceValues{.dark = true}}) {
    const QColor mark = Palette::toneColorFor(Tone::SecondaryMark, appearance);
    ASSERT_LT(mark.alphaF(), 1) << "the secondary mark is translucent already";
    EXPECT_EQ(FadedTone::colorOf(Tone::SecondaryMark, -1, appearance), mark);
    const QColor faded = FadedTone::colorOf(Tone::SecondaryMark, 0.45, appearance);
    EXPECT_EQ(faded.rgb(), mark.rgb());
    EXPECT_EQ(faded.alphaF(), QColor::fromRgbF(0, 0, 0, 0.45f).alphaF());
    EXPECT_EQ(FadedTone::colorOf(Tone::Accent, 0.35, appearance).alphaF(), QColor::fromRgbF(0, 0, 0, 0.35f).alphaF());
  }
}

TEST(FadedToneView, TheColourFollowsTheToneTheAlphaAndTheAppearance) {
  ViewHarness view;
  ASSERT_TRUE(
      view.loadData("import QtQuick\nimport Corvane.Kit\n"
                    "Rectangle { objectName: 'bar'; width: 10; height: 10; color: barTone.color\n"
                    "  FadedTone { id: barTone; objectName: 'tone'; tone: Tone.Accent; alpha: 0.6 } }\n"));
  const auto colour = [&] { return view.property("bar", "color").value<QColor>(); };
  EXPECT_EQ(colour(), FadedTone::colorOf(Tone::Accent, 0.6, {}));
  view.setAppearance({.dark = true});
  view.settle();
  EXPECT_EQ(colour(), FadedTone::colorOf(Tone::Accent, 0.6, {.dark = true}));
  view.findObject("tone")->setProperty("alpha", -1);
  view.settle();
  EXPECT_EQ(colour(), Palette::toneColorFor(Tone::Accent, {.dark = true}));
}

}  // namespace
}  // namespace corvane
