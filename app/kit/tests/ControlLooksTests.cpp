// The form controls' looks: segment metrics and colours, caption text, square buttons and menus.

#include <gtest/gtest.h>

#include "corvane/app/kit/BrandColors.hpp"
#include "corvane/app/kit/ControlLooks.hpp"

namespace corvane {
namespace {

const AppearanceValues light{};
const AppearanceValues dark{.dark = true};

TEST(FlatSegmentedLook, MetricsBySize) {
  EXPECT_EQ(segmentMetrics(false), (SegmentMetrics{12, 11, 4, 52}));
  EXPECT_EQ(segmentMetrics(true), (SegmentMetrics{13, 16, 6, 64}));
}

TEST(FlatSegmentedLook, ChosenUnchosenTintedAndUntinted) {
  const QColor tint = brandColor(BrandColor::red, false);
  struct Case {
    bool chosen, tinted;
    SegmentLook look;
  } const cases[] = {
      {false, false, {foregroundColor(ForegroundLevel::secondary, light), Qt::transparent, Qt::transparent}},
      {false, true, {foregroundColor(ForegroundLevel::secondary, light), Qt::transparent, Qt::transparent}},
      // Untinted: primary text on the elevated fill, and still the tint's underline.
      {true, false, {foregroundColor(ForegroundLevel::primary, light), brandColor(BrandColor::elevated, false), tint}},
      {true, true, {tint, QColor::fromRgbF(tint.redF(), tint.greenF(), tint.blueF(), 0.14f), tint}},
  };
  for (const Case& c : cases) {
    const SegmentLook look = segmentLook(c.chosen, c.tinted, tint, light);
    EXPECT_EQ(look.text, c.look.text) << c.chosen << c.tinted;
    EXPECT_EQ(look.fill.rgb(), c.look.fill.rgb()) << c.chosen << c.tinted;
    EXPECT_NEAR(look.fill.alphaF(), c.look.fill.alphaF(), 0.005) << c.chosen << c.tinted;
    EXPECT_EQ(look.underline, c.look.underline) << c.chosen << c.tinted;
  }
  EXPECT_EQ(segmentLook(true, false, tint, dark).fill, brandColor(BrandColor::elevated, true));
}

TEST(CapLabel, UpperCasesEveryLetter) {
  const std::pair<QString, QString> cases[] = {{"Remote host", "REMOTE HOST"},
                                               {"", ""},
                                               {"port 443/tcp", "PORT 443/TCP"},
                                               {QString::fromUtf8("Größe"), QString::fromUtf8("GRÖSSE")}};
  for (const auto& [given, shown] : cases) EXPECT_EQ(capLabelText(given), shown) << given.toStdString();
}

TEST(SquareButtonLook, EachKindAtRestAndPressed) {
  const QColor elevated = brandColor(BrandColor::elevated, false);
  const QColor raised = brandColor(BrandColor::raisedSurface, false);
  const QColor hairline = brandColor(BrandColor::plateHairline, false);
  const QColor accent = brandColor(BrandColor::accent, false);
  const QColor amber = brandColor(BrandColor::amber, false);
  const QColor primaryText = foregroundColor(ForegroundLevel::primary, light);
  struct Case {
    SquareButtonKind kind;
    bool pressed;
    SquareButtonLook look;
  } const cases[] = {
      {SquareButtonKind::normal, false, {primaryText, elevated, hairline, false, 10, 3, 1}},
      {SquareButtonKind::normal, true, {primaryText, raised, hairline, false, 10, 3, 1}},
      {SquareButtonKind::primary, false, {Qt::white, accent, accent, true, 10, 3, 1}},
      {SquareButtonKind::primary, true, {Qt::white, brandColor(BrandColor::accentDeep, false), accent, true, 10, 3, 1}},
      {SquareButtonKind::destructive, false, {brandColor(BrandColor::red, false), elevated, hairline, false, 10, 3, 1}},
      {SquareButtonKind::destructive, true, {brandColor(BrandColor::red, false), raised, hairline, false, 10, 3, 1}},
      {SquareButtonKind::link, false, {accent, Qt::transparent, Qt::transparent, false, 4, 3, 1}},
      {SquareButtonKind::link, true, {accent, Qt::transparent, Qt::transparent, false, 4, 3, 1}},
      {SquareButtonKind::amber, false, {Qt::black, amber, amber, true, 10, 3, 1}},
      {SquareButtonKind::amber, true, {Qt::black, withOpacity(amber, 0.8), amber, true, 10, 3, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(squareButtonLook(c.kind, c.pressed, true, light), c.look)
        << static_cast<int>(c.kind) << " pressed " << c.pressed;
  }
}

TEST(SquareButtonLook, DisabledKeepsItsColoursAtFortyFivePercentAndNeverShowsPressed) {
  for (const auto kind : {SquareButtonKind::normal, SquareButtonKind::primary, SquareButtonKind::destructive,
                          SquareButtonKind::link, SquareButtonKind::amber}) {
    const SquareButtonLook rest = squareButtonLook(kind, false, true, dark);
    SquareButtonLook disabled = squareButtonLook(kind, true, false, dark);
    EXPECT_DOUBLE_EQ(disabled.opacity, 0.45);
    disabled.opacity = 1;
    EXPECT_EQ(disabled, rest) << static_cast<int>(kind);
  }
}

TEST(SquareButtonLook, TheBorderFollowsTheAppearance) {
  EXPECT_EQ(squareButtonLook(SquareButtonKind::normal, false, true, dark).border,
            brandColor(BrandColor::plateHairline, true));
  EXPECT_EQ(squareButtonLook(SquareButtonKind::normal, false, true, dark).fill, brandColor(BrandColor::elevated, true));
}

TEST(SquareMenuLook, TintedTitleOnTheElevatedFill) {
  const QColor tint = brandColor(BrandColor::accent, true);
  EXPECT_EQ(squareMenuLook(tint, dark), (SquareMenuLook{tint, brandColor(BrandColor::elevated, true),
                                                        brandColor(BrandColor::plateHairline, true), 8, 2}));
}

TEST(WideButtonLook, EachKindAtRestAndPressed) {
  const QColor elevated = brandColor(BrandColor::elevated, false);
  const QColor red = brandColor(BrandColor::red, false);
  const QColor hairline = brandColor(BrandColor::plateHairline, false);
  const QColor primaryText = foregroundColor(ForegroundLevel::primary, light);
  struct Case {
    WideButtonKind kind;
    bool pressed;
    SquareButtonLook look;
  } const cases[] = {
      {WideButtonKind::normal, false, {primaryText, elevated, hairline, false, 16, 8, 1}},
      {WideButtonKind::normal,
       true,
       {primaryText, brandColor(BrandColor::raisedSurface, false), hairline, false, 16, 8, 1}},
      {WideButtonKind::primary, false, {Qt::white, QColor(24, 95, 165), Qt::transparent, true, 16, 8, 1}},
      {WideButtonKind::primary, true, {Qt::white, QColor(19, 75, 130), Qt::transparent, true, 16, 8, 1}},
      {WideButtonKind::destructive, false, {red, elevated, red, false, 16, 8, 1}},
      {WideButtonKind::destructive, true, {red, withOpacity(red, 0.14), red, false, 16, 8, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wideButtonLook(c.kind, c.pressed, true, light), c.look)
        << static_cast<int>(c.kind) << " pressed " << c.pressed;
  }
  // The primary blue is the same in both appearances; disabled fades it and never presses.
  const SquareButtonLook disabled = wideButtonLook(WideButtonKind::primary, true, false, dark);
  EXPECT_EQ(disabled.fill, QColor(24, 95, 165));
  EXPECT_DOUBLE_EQ(disabled.opacity, 0.45);
}

TEST(KeyCapLook, TertiaryInThePlateHairlineOrTheTint) {
  EXPECT_EQ(keyCapLook(Qt::transparent, dark), (OutlinedLabelLook{foregroundColor(ForegroundLevel::tertiary, dark),
                                                                  brandColor(BrandColor::plateHairline, true)}));
  EXPECT_EQ(keyCapLook(QColor(), light), (OutlinedLabelLook{foregroundColor(ForegroundLevel::tertiary, light),
                                                            brandColor(BrandColor::plateHairline, false)}));
  const QColor red = brandColor(BrandColor::red, false);
  EXPECT_EQ(keyCapLook(red, light), (OutlinedLabelLook{withOpacity(red, 0.75), withOpacity(red, 0.60)}));
}

TEST(OutcomeBoxLook, TheEdgeOrTheHairline) {
  EXPECT_EQ(outcomeBoxOutline(Qt::transparent, light), brandColor(BrandColor::hairline, false));
  EXPECT_EQ(outcomeBoxOutline(Qt::transparent, dark), brandColor(BrandColor::hairline, true));
  EXPECT_EQ(outcomeBoxOutline(brandColor(BrandColor::amber, true), dark), QColor(245, 158, 11));
}

TEST(KeyCapText, TheMacsModifierGlyphsReadAsThisDesktopsKeys) {
  struct Case {
    const char* given;
    const char* shown;
  } const cases[] = {
      {"\u2318D", "Ctrl+D"},
      {"\u2318 ,", "Ctrl+,"},
      {"\u2325 \u2318 R", "Ctrl+Alt+R"},
      {"\u21E7\u2318F", "Ctrl+Shift+F"},
      {"\u2303\u2318Q", "Ctrl+Q"},
      {"\u2318", "Ctrl"},
      {"Return", "Return"},
      {"", ""},
      {"Esc \u2318", "Esc \u2318"},  // only leading glyphs are modifiers
  };
  for (const Case& c : cases) EXPECT_EQ(keyCapText(QString::fromUtf8(c.given)), QString::fromUtf8(c.shown)) << c.given;
}

}  // namespace
}  // namespace corvane
