// The brand palette: every entry's dark and light value, and what increased contrast changes.

#include <gtest/gtest.h>

#include <QColor>

#include "corvane/app/kit/BrandColors.hpp"
#include "corvane/app/kit/ControlLooks.hpp"
#include "corvane/app/kit/Palette.hpp"

#include <QMetaEnum>
#include <QSignalSpy>
#include <optional>
#include <string>
#include <utility>

namespace corvane {
namespace {

struct Rgba {
  int red, green, blue;
  double alpha = 1.0;
};

void expectColour(const QColor& actual, const Rgba& expected, const char* what) {
  EXPECT_EQ(actual.red(), expected.red) << what;
  EXPECT_EQ(actual.green(), expected.green) << what;
  EXPECT_EQ(actual.blue(), expected.blue) << what;
  EXPECT_NEAR(actual.alphaF(), expected.alpha, 0.002) << what;
}

struct EntryCase {
  const char* name;
  BrandColor color;
  Rgba dark;
  Rgba light;
};

TEST(BrandColors, EveryEntryHasItsDarkAndLightValue) {
  const EntryCase cases[] = {
      {"accent", BrandColor::accent, {59, 130, 196}, {24, 95, 165}},
      {"accentDeep", BrandColor::accentDeep, {24, 95, 165}, {19, 75, 130}},
      {"amber", BrandColor::amber, {245, 158, 11}, {245, 158, 11}},
      {"red", BrandColor::red, {239, 79, 87}, {215, 0, 21}},
      {"background", BrandColor::background, {18, 20, 23}, {236, 237, 239}},
      {"surface", BrandColor::surface, {25, 28, 33}, {255, 255, 255}},
      {"raisedSurface", BrandColor::raisedSurface, {32, 36, 42}, {246, 247, 248}},
      {"well", BrandColor::well, {13, 15, 18}, {227, 229, 232}},
      {"elevated", BrandColor::elevated, {39, 44, 52}, {255, 255, 255}},
      {"hairline", BrandColor::hairline, {255, 255, 255, 0.07}, {0, 0, 0, 0.10}},
      {"sheen", BrandColor::sheen, {255, 255, 255, 0.055}, {255, 255, 255, 0.0}},
      {"selection", BrandColor::selection, {43, 95, 144}, {155, 187, 217}},
      {"secondaryText", BrandColor::secondaryText, {255, 255, 255, 0.60}, {0, 0, 0, 0.55}},
      {"plateHairline", BrandColor::plateHairline, {255, 255, 255, 0.14}, {0, 0, 0, 0.20}},
      {"plateAmber", BrandColor::plateAmber, {245, 158, 11}, {168, 95, 0}},
      {"plateAmberTint", BrandColor::plateAmberTint, {245, 158, 11, 0.08}, {245, 158, 11, 0.12}},
      {"plateAccentTint", BrandColor::plateAccentTint, {59, 130, 196, 0.12}, {24, 95, 165, 0.09}},
      {"plateRedTint", BrandColor::plateRedTint, {239, 79, 87, 0.09}, {215, 0, 21, 0.07}},
      {"plateLine", BrandColor::plateLine, {255, 255, 255, 0.14}, {0, 0, 0, 0.20}},
      {"accentTint", BrandColor::accentTint, {59, 130, 196, 0.14}, {24, 95, 165, 0.10}},
      {"suggestionTint", BrandColor::suggestionTint, {59, 130, 196, 0.16}, {24, 95, 165, 0.16}},
      {"amberOnTint", BrandColor::amberOnTint, {245, 158, 11, 0.16}, {245, 158, 11, 0.16}},
      {"redOnTint", BrandColor::redOnTint, {239, 79, 87, 0.16}, {215, 0, 21, 0.16}},
      {"unlitOutline", BrandColor::unlitOutline, {255, 255, 255, 0.35}, {0, 0, 0, 0.35}},
      {"scrim", BrandColor::scrim, {0, 0, 0, 0.35}, {0, 0, 0, 0.35}},
      {"green", BrandColor::green, {76, 195, 138}, {31, 122, 58}},
      {"purple", BrandColor::purple, {180, 151, 230}, {107, 63, 160}},
      {"ochre", BrandColor::ochre, {224, 160, 80}, {138, 75, 0}},
      // The marks and fills the views once made themselves, at the alphas they made them with.
      {"amberOutline", BrandColor::amberOutline, {245, 158, 11, 0.70}, {245, 158, 11, 0.70}},
      {"amberWash", BrandColor::amberWash, {245, 158, 11, 0.10}, {245, 158, 11, 0.10}},
      {"amberRule", BrandColor::amberRule, {245, 158, 11, 0.35}, {245, 158, 11, 0.35}},
      {"amberStrip", BrandColor::amberStrip, {245, 158, 11, 0.14}, {245, 158, 11, 0.14}},
      {"amberRow", BrandColor::amberRow, {245, 158, 11, 0.09}, {245, 158, 11, 0.09}},
      {"amberTagOutline", BrandColor::amberTagOutline, {245, 158, 11, 0.40}, {245, 158, 11, 0.40}},
      {"accentWash", BrandColor::accentWash, {59, 130, 196, 0.08}, {24, 95, 165, 0.08}},
      {"accentChip", BrandColor::accentChip, {59, 130, 196, 0.12}, {24, 95, 165, 0.12}},
      {"accentTagOutline", BrandColor::accentTagOutline, {59, 130, 196, 0.40}, {24, 95, 165, 0.40}},
      {"sparkArea", BrandColor::sparkArea, {59, 130, 196, 0.12}, {24, 95, 165, 0.12}},
      {"throughputArea", BrandColor::throughputArea, {59, 130, 196, 0.14}, {24, 95, 165, 0.14}},
      {"wellWash", BrandColor::wellWash, {13, 15, 18, 0.5}, {227, 229, 232, 0.5}},
      {"keyLegend", BrandColor::keyLegend, {255, 255, 255, 0.75}, {255, 255, 255, 0.75}},
      {"terminalBackground", BrandColor::terminalBackground, {11, 13, 15}, {11, 13, 15}},
      {"terminalOutline", BrandColor::terminalOutline, {58, 63, 69}, {58, 63, 69}},
      {"terminalText", BrandColor::terminalText, {201, 209, 217}, {201, 209, 217}},
      {"terminalDim", BrandColor::terminalDim, {107, 116, 128}, {107, 116, 128}},
      {"terminalBlue", BrandColor::terminalBlue, {91, 155, 213}, {91, 155, 213}},
      {"terminalRed", BrandColor::terminalRed, {239, 79, 87}, {239, 79, 87}},
  };
  for (const EntryCase& c : cases) {
    expectColour(brandColor(c.color, true), c.dark, c.name);
    expectColour(brandColor(c.color, false), c.light, c.name);
  }
}

TEST(BrandColors, TheBoxOutlineIsTheHairlineUnlessTheContrastIsIncreased) {
  for (const bool dark : {false, true}) {
    EXPECT_EQ(hairlineBoxOutline({.dark = dark}), brandColor(BrandColor::hairline, dark));
    EXPECT_EQ(hairlineBoxOutline({.dark = dark, .increasedContrast = true}),
              foregroundColor(ForegroundLevel::secondary, {.dark = dark, .increasedContrast = true}));
    EXPECT_GT(hairlineBoxOutline({.dark = dark, .increasedContrast = true}).alphaF(),
              hairlineBoxOutline({.dark = dark}).alphaF() * 4);
  }
}

TEST(BrandColors, ForegroundLevelsFallAwayAndIncreasedContrastStrengthensThem) {
  const ForegroundLevel levels[] = {ForegroundLevel::primary, ForegroundLevel::secondary, ForegroundLevel::tertiary,
                                    ForegroundLevel::quaternary};
  for (const bool dark : {false, true}) {
    for (const bool contrast : {false, true}) {
      const AppearanceValues appearance{.dark = dark, .increasedContrast = contrast};
      // Dark ink on light, light ink on dark.
      EXPECT_EQ(foregroundColor(ForegroundLevel::secondary, appearance).red(), dark ? 255 : 0);
      EXPECT_EQ(foregroundColor(ForegroundLevel::primary, appearance).alphaF(), 1.0f);
      for (int i = 1; i < 4; ++i) {
        EXPECT_LT(foregroundColor(levels[i], appearance).alphaF(), foregroundColor(levels[i - 1], appearance).alphaF());
      }
    }
    for (int i = 1; i < 4; ++i) {
      EXPECT_GT(foregroundColor(levels[i], {.dark = dark, .increasedContrast = true}).alphaF(),
                foregroundColor(levels[i], {.dark = dark}).alphaF());
    }
  }
}

TEST(Palette, EachToneHasItsColourInEachAppearance) {
  struct ToneCase {
    Tone tone;
    Rgba dark;
    Rgba light;
    Rgba lightContrast;
  };
  const ToneCase cases[] = {
      {Tone::Primary, {236, 236, 238}, {29, 29, 31}, {0, 0, 0}},
      {Tone::Secondary, {255, 255, 255, 0.55}, {0, 0, 0, 0.55}, {0, 0, 0, 0.75}},
      {Tone::Tertiary, {255, 255, 255, 0.28}, {0, 0, 0, 0.28}, {0, 0, 0, 0.55}},
      {Tone::Accent, {59, 130, 196}, {24, 95, 165}, {24, 95, 165}},
      {Tone::Amber, {245, 158, 11}, {168, 95, 0}, {168, 95, 0}},
      {Tone::Red, {239, 79, 87}, {215, 0, 21}, {215, 0, 21}},
      {Tone::White, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}},
      {Tone::Success, {76, 195, 138}, {31, 122, 58}, {31, 122, 58}},
      {Tone::AmberMark, {245, 158, 11}, {245, 158, 11}, {245, 158, 11}},
      {Tone::Selection, {43, 95, 144}, {155, 187, 217}, {155, 187, 217}},
      {Tone::AccentTint, {59, 130, 196, 0.14}, {24, 95, 165, 0.10}, {24, 95, 165, 0.10}},
      {Tone::AmberTint, {245, 158, 11, 0.13}, {245, 158, 11, 0.14}, {245, 158, 11, 0.14}},
      {Tone::RedTint, {239, 79, 87, 0.09}, {215, 0, 21, 0.07}, {215, 0, 21, 0.07}},
      {Tone::Raised, {32, 36, 42}, {246, 247, 248}, {246, 247, 248}},
      {Tone::Clear, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {Tone::Hairline, {255, 255, 255, 0.07}, {0, 0, 0, 0.10}, {0, 0, 0, 0.10}},
      {Tone::PlateHairline, {255, 255, 255, 0.14}, {0, 0, 0, 0.20}, {0, 0, 0, 0.20}},
      {Tone::Well, {13, 15, 18}, {227, 229, 232}, {227, 229, 232}},
      {Tone::Surface, {25, 28, 33}, {255, 255, 255}, {255, 255, 255}},
      {Tone::Elevated, {39, 44, 52}, {255, 255, 255}, {255, 255, 255}},
      {Tone::SuggestionTint, {59, 130, 196, 0.16}, {24, 95, 165, 0.16}, {24, 95, 165, 0.16}},
      {Tone::AmberOnTint, {245, 158, 11, 0.16}, {245, 158, 11, 0.16}, {245, 158, 11, 0.16}},
      {Tone::RedOnTint, {239, 79, 87, 0.16}, {215, 0, 21, 0.16}, {215, 0, 21, 0.16}},
      {Tone::UnlitOutline, {255, 255, 255, 0.35}, {0, 0, 0, 0.35}, {0, 0, 0, 0.35}},
      {Tone::SecondaryMark, {255, 255, 255, 0.60}, {0, 0, 0, 0.55}, {0, 0, 0, 0.55}},
      {Tone::DarkInk, {0, 0, 0, 0.88}, {0, 0, 0, 0.88}, {0, 0, 0, 0.88}},
      {Tone::Purple, {180, 151, 230}, {107, 63, 160}, {107, 63, 160}},
      {Tone::Ochre, {224, 160, 80}, {138, 75, 0}, {138, 75, 0}},
  };
  for (const ToneCase& c : cases) {
    const auto name = QMetaEnum::fromType<Tone>().valueToKey(static_cast<int>(c.tone));
    expectColour(Palette::toneColorFor(c.tone, {.dark = true}), c.dark, name);
    expectColour(Palette::toneColorFor(c.tone, {}), c.light, name);
    expectColour(Palette::toneColorFor(c.tone, {.increasedContrast = true}), c.lightContrast, name);
  }
  // The quaternary level is the foreground style's own and a box's outline the box's own, both
  // stronger with increased contrast.
  for (const AppearanceValues values :
       {AppearanceValues{.dark = true}, AppearanceValues{}, AppearanceValues{.increasedContrast = true}}) {
    EXPECT_EQ(Palette::toneColorFor(Tone::Quaternary, values), foregroundColor(ForegroundLevel::quaternary, values));
    EXPECT_EQ(Palette::toneColorFor(Tone::BoxOutline, values), hairlineBoxOutline(values));
  }
}

TEST(Palette, EveryToneIsListedOnceInIndexOrder) {
  const auto roles = QMetaEnum::fromType<Tone>();
  ASSERT_EQ(std::size(allTones), static_cast<std::size_t>(roles.keyCount()));
  for (std::size_t i = 0; i < std::size(allTones); ++i) EXPECT_EQ(static_cast<std::size_t>(allTones[i]), i);
}

TEST(Palette, TheToneListIsIndexedByTheToneAndFollowsTheAppearance) {
  Appearance appearance(Appearance::Inputs{.environment = [] { return std::optional<std::string>{}; }});
  appearance.force(AppearanceValues{.dark = false});
  Palette palette(&appearance);
  QSignalSpy changed(&palette, &Palette::changed);
  const auto enumeration = QMetaEnum::fromType<Tone>();
  ASSERT_EQ(palette.toneColors().size(), enumeration.keyCount());
  for (int i = 0; i < enumeration.keyCount(); ++i) {
    const auto tone = static_cast<Tone>(enumeration.value(i));
    EXPECT_EQ(palette.toneColors().at(static_cast<int>(tone)).value<QColor>(), palette.toneColor(tone))
        << enumeration.key(i);
  }
  appearance.force(AppearanceValues{.dark = true});
  EXPECT_GE(changed.count(), 1);
  EXPECT_EQ(palette.toneColors().at(static_cast<int>(Tone::Amber)).value<QColor>(),
            brandColor(BrandColor::rulesAmber, true));
}

// The names the views read (`Colors.amberWash`) reach the brand entry of the current appearance,
// and the waterfall's rule is the text's own ink, whatever the contrast.
TEST(Palette, TheNamedColoursFollowTheAppearance) {
  const std::pair<const char*, BrandColor> names[] = {
      {"amberOutline", BrandColor::amberOutline},
      {"amberWash", BrandColor::amberWash},
      {"amberRule", BrandColor::amberRule},
      {"amberStrip", BrandColor::amberStrip},
      {"amberRow", BrandColor::amberRow},
      {"amberTagOutline", BrandColor::amberTagOutline},
      {"accentWash", BrandColor::accentWash},
      {"accentChip", BrandColor::accentChip},
      {"accentTagOutline", BrandColor::accentTagOutline},
      {"sparkArea", BrandColor::sparkArea},
      {"throughputArea", BrandColor::throughputArea},
      {"wellWash", BrandColor::wellWash},
      {"keyLegend", BrandColor::keyLegend},
      {"terminalBackground", BrandColor::terminalBackground},
      {"terminalOutline", BrandColor::terminalOutline},
      {"terminalText", BrandColor::terminalText},
      {"terminalDim", BrandColor::terminalDim},
      {"terminalBlue", BrandColor::terminalBlue},
      {"terminalRed", BrandColor::terminalRed},
  };
  Appearance appearance(Appearance::Inputs{.environment = [] { return std::optional<std::string>{}; }});
  Palette palette(&appearance);
  for (const AppearanceValues values : {AppearanceValues{}, AppearanceValues{.dark = true},
                                        AppearanceValues{.dark = true, .increasedContrast = true}}) {
    appearance.force(values);
    for (const auto& [name, entry] : names) {
      EXPECT_EQ(palette.property(name).value<QColor>(), brandColor(entry, values.dark)) << name;
    }
    QColor rule = palette.text();
    rule.setAlphaF(0.7f);
    EXPECT_EQ(palette.property("textRule").value<QColor>(), rule);
  }
  // The light and the dark accent washes differ: each follows its own accent.
  EXPECT_NE(brandColor(BrandColor::accentWash, true), brandColor(BrandColor::accentWash, false));
}

// Each named look a view draws with has a tone of the same colour in every appearance, so views
// reach it through the kit's tone items, and the tone list hands what the named colour gives.
TEST(Palette, TheNamedLooksHaveTonesOfTheSameColour) {
  const std::pair<const char*, Tone> looks[] = {
      {"brandBackground", Tone::Background},
      {"brandSheen", Tone::Sheen},
      {"scrim", Tone::Scrim},
      {"boxOutline", Tone::BoxOutline},
      {"amberWash", Tone::AmberWash},
      {"amberRule", Tone::AmberRule},
      {"amberStrip", Tone::AmberStrip},
      {"amberRow", Tone::AmberRow},
      {"amberOutline", Tone::AmberOutline},
      {"accentWash", Tone::AccentWash},
      {"accentChip", Tone::AccentChip},
      {"plateAmber", Tone::PlateAmber},
      {"keyLegend", Tone::KeyLegend},
      {"wellWash", Tone::WellWash},
      {"textRule", Tone::TextRule},
      {"sparkArea", Tone::SparkArea},
      {"throughputArea", Tone::ThroughputArea},
      {"terminalBackground", Tone::TerminalBackground},
      {"terminalOutline", Tone::TerminalOutline},
      {"amberTagOutline", Tone::AmberTagOutline},
      {"accentTagOutline", Tone::AccentTagOutline},
  };
  Appearance appearance(Appearance::Inputs{.environment = [] { return std::optional<std::string>{}; }});
  Palette palette(&appearance);
  for (const AppearanceValues values :
       {AppearanceValues{}, AppearanceValues{.dark = true}, AppearanceValues{.increasedContrast = true},
        AppearanceValues{.dark = true, .increasedContrast = true}}) {
    appearance.force(values);
    const QVariantList listed = palette.toneColors();
    for (const auto& [name, tone] : looks) {
      const QColor named = palette.property(name).value<QColor>();
      EXPECT_EQ(palette.toneColor(tone), named) << name;
      EXPECT_EQ(listed.at(static_cast<int>(tone)).value<QColor>(), named) << name;
    }
  }
}

TEST(BrandColors, OpacityMultipliesTheAlpha) {
  expectColour(withOpacity(brandColor(BrandColor::amber, false), 0.8), {245, 158, 11, 0.8}, "amber 0.8");
  expectColour(withOpacity(brandColor(BrandColor::plateHairline, true), 0.5), {255, 255, 255, 0.07}, "half");
}

}  // namespace
}  // namespace corvane
