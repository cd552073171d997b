// The module panes' pieces: letter tiles, captions, counter cells, tags and the edge banners'
// tones.

#include <gtest/gtest.h>

#include "corvane/app/kit/BrandColors.hpp"
#include "corvane/app/kit/PlateLooks.hpp"

namespace corvane {
namespace {

TEST(LetterTileText, TheFirstCharacterInUpperCaseOrAQuestionMark) {
  struct Case {
    QString name;
    QString letter;
  } const cases[] = {
      {"firefox", "F"},
      {QString::fromUtf8("écran"), QString::fromUtf8("É")},
      // A base letter with a combining accent is one character.
      {QString::fromUtf8("e\u0301cole"), QString::fromUtf8("E\u0301")},
      {QString::fromUtf8("ßeta"), "SS"},
      {"", "?"},
      {" spaced", " "},
      {QString::fromUtf8("😀 smile"), QString::fromUtf8("😀")},
  };
  for (const Case& c : cases) EXPECT_EQ(letterTileText(c.name), c.letter) << c.name.toStdString();
}

TEST(PlateCaptionText, UpperCaseWhateverTheGivenCase) {
  EXPECT_EQ(plateCaptionText("Devices on this network"), "DEVICES ON THIS NETWORK");
  EXPECT_EQ(plateCaptionText(QString::fromUtf8("Straße")), QString::fromUtf8("STRASSE"));
}

TEST(CounterCellLook, OnlyASelectedCellIsRaisedAndUnderlined) {
  for (const bool dark : {false, true}) {
    const CounterCellLook selected = counterCellLook(true, {.dark = dark});
    EXPECT_EQ(selected.fill, brandColor(BrandColor::raisedSurface, dark));
    EXPECT_EQ(selected.bar, brandColor(BrandColor::accent, dark));
    const CounterCellLook plain = counterCellLook(false, {.dark = dark});
    EXPECT_EQ(plain.fill.alpha(), 0);
    EXPECT_EQ(plain.bar.alpha(), 0);
  }
}

TEST(TagBorders, OutlineTagsAtSixtyPercentOrQuietPlateTagsAtFifty) {
  const QColor red(215, 0, 21);
  EXPECT_NEAR(outlineTagBorder(red, false, {}).alphaF(), 0.6, 0.003);
  EXPECT_EQ(outlineTagBorder(red, false, {}).rgb(), red.rgb());
  EXPECT_EQ(outlineTagBorder(red, true, {.dark = true}), brandColor(BrandColor::plateHairline, true));
  EXPECT_NEAR(plateTagBorder(red).alphaF(), 0.5, 0.003);
  EXPECT_EQ(plateTagBorder(red).rgb(), red.rgb());
}

TEST(EdgeToneLook, EachToneItsMarkAndFill) {
  struct Case {
    Tone tone;
    BrandColor mark;
    double fillAlpha;
  } const cases[] = {{Tone::AmberMark, BrandColor::amber, 0.09},
                     {Tone::Red, BrandColor::red, 0.08},
                     {Tone::Accent, BrandColor::accent, 0.08}};
  for (const bool dark : {false, true}) {
    for (const Case& c : cases) {
      const EdgeToneLook look = edgeToneLook(c.tone, {.dark = dark});
      EXPECT_EQ(look.mark, brandColor(c.mark, dark));
      EXPECT_EQ(look.fill.rgb(), brandColor(c.mark, dark).rgb());
      EXPECT_NEAR(look.fill.alphaF(), c.fillAlpha, 0.003);
    }
    // Neutral: the opaque surface and the secondary text colour.
    const EdgeToneLook neutral = edgeToneLook(Tone::Secondary, {.dark = dark});
    EXPECT_EQ(neutral.fill, brandColor(BrandColor::surface, dark));
    EXPECT_EQ(neutral.fill.alpha(), 255);
    EXPECT_EQ(neutral.mark, foregroundColor(ForegroundLevel::secondary, {.dark = dark}));
  }
}

TEST(StatusChipLook, EachToneTakesItsColourForTextFillAndOutline) {
  for (const bool dark : {false, true}) {
    const AppearanceValues values{.dark = dark};
    struct Case {
      Tone tone;
      QColor base;
    };
    for (const Case& c :
         {Case{Tone::Success, brandColor(BrandColor::green, dark)}, Case{Tone::Red, brandColor(BrandColor::red, dark)},
          Case{Tone::Accent, brandColor(BrandColor::accent, dark)},
          Case{Tone::Secondary, foregroundColor(ForegroundLevel::secondary, values)}}) {
      const StatusChipLook colors = statusChipLook(c.tone, values);
      EXPECT_EQ(colors.text, c.base) << static_cast<int>(c.tone) << dark;
      // The same colour behind and around the text, at 12 % and 50 % of its own opacity.
      EXPECT_EQ(colors.fill.rgb(), c.base.rgb());
      EXPECT_EQ(colors.outline.rgb(), c.base.rgb());
      EXPECT_NEAR(colors.fill.alphaF(), c.base.alphaF() * 0.12, 0.01);
      EXPECT_NEAR(colors.outline.alphaF(), c.base.alphaF() * 0.5, 0.01);
    }
  }
  EXPECT_EQ(brandColor(BrandColor::green, true), QColor(76, 195, 138));
  EXPECT_EQ(brandColor(BrandColor::green, false), QColor(31, 122, 58));
}

}  // namespace
}  // namespace corvane
