// The kit's one place for what selection, the pointer and a press do to a control's colours, and
// the QML object that hands them to a view as the appearance changes.

#include <cmath>

#include <gtest/gtest.h>

#include "ViewHarness.hpp"
#include "corvane/app/kit/InteractionColors.hpp"
#include "corvane/app/kit/Palette.hpp"

namespace corvane {
namespace {

using testing::ViewHarness;
using Look = InteractionColors::Look;

const AppearanceValues light{};
const AppearanceValues dark{.dark = true};

QColor tone(Tone t, const AppearanceValues& v = light) { return Palette::toneColorFor(t, v); }
QColor alpha(QColor c, float a) {
  c.setAlphaF(a);
  return c;
}

InteractionState selected(bool on = true) { return {.selected = on}; }

TEST(InteractionColors, EachLookDrawsItsStatesInThePalettesTones) {
  struct Case {
    const char* what;
    Look look;
    InteractionState state;
    InteractionLookColors colors;
  } const cases[] = {
      {"a selected row", Look::Row, {.selected = true, .odd = true}, {.fill = tone(Tone::Selection)}},
      {"an odd row", Look::Row, {.odd = true}, {.fill = tone(Tone::Surface)}},
      {"an even row", Look::Row, {}, {.fill = tone(Tone::Clear)}},
      {"a selected requests row", Look::WellRow, {.selected = true, .odd = true}, {.fill = tone(Tone::Selection)}},
      {"an odd requests row", Look::WellRow, {.odd = true}, {.fill = tone(Tone::Well)}},
      {"an even requests row", Look::WellRow, {}, {.fill = tone(Tone::Surface)}},
      {"the current line", Look::CurrentRow, selected(), {.fill = tone(Tone::Surface)}},
      {"a selected rail entry",
       Look::RailItem,
       selected(),
       {.fill = tone(Tone::AccentTint), .ink = tone(Tone::Primary)}},
      {"a rail entry", Look::RailItem, {}, {.fill = tone(Tone::Clear), .ink = tone(Tone::Secondary)}},
      {"a highlighted disabled menu entry",
       Look::MenuItem,
       {.selected = true, .enabled = false},
       {.fill = tone(Tone::AccentTint), .ink = tone(Tone::Secondary)}},
      {"a menu entry", Look::MenuItem, {}, {.fill = tone(Tone::Clear), .ink = tone(Tone::Primary)}},
      {"the chosen tab", Look::Tab, selected(), {.ink = tone(Tone::Primary), .mark = tone(Tone::Accent)}},
      {"a tab", Look::Tab, {}, {.ink = tone(Tone::Secondary), .mark = tone(Tone::Clear)}},
      {"a raised box", Look::Box, selected(), {.fill = tone(Tone::Raised)}},
      {"a plain box", Look::Box, {}, {.fill = tone(Tone::Surface)}},
      {"a selected app", Look::AccentWash, selected(), {.fill = alpha(tone(Tone::Accent), 0.14f)}},
      {"an opened frame", Look::OpenWash, selected(), {.fill = alpha(tone(Tone::Accent), 0.08f)}},
      {"a marked line", Look::MarkedWash, selected(), {.fill = alpha(tone(Tone::Accent), 0.1f)}},
      {"an unchecked box", Look::Check, {}, {.fill = tone(Tone::Well), .border = tone(Tone::Hairline)}},
      {"a checked box", Look::Check, selected(), {.fill = tone(Tone::Accent), .border = tone(Tone::Accent)}},
      {"an unchecked box on a plate",
       Look::PlateCheck,
       {},
       {.fill = tone(Tone::Well), .border = tone(Tone::PlateHairline)}},
      {"a lit segment",
       Look::Meter,
       selected(),
       {.fill = tone(Tone::AccentTint), .ink = tone(Tone::Primary), .border = tone(Tone::Accent)}},
      {"an unlit segment",
       Look::Meter,
       {},
       {.fill = tone(Tone::Well), .ink = tone(Tone::Tertiary), .border = tone(Tone::Hairline)}},
      {"an unlit pip", Look::Pip, {}, {.fill = tone(Tone::Well), .border = tone(Tone::UnlitOutline)}},
      {"a step not reached", Look::StepMark, {}, {.fill = tone(Tone::PlateHairline)}},
      {"a link under the pointer", Look::Link, {.hovered = true}, {.ink = tone(Tone::Accent)}},
      {"a link", Look::Link, {}, {.ink = tone(Tone::Tertiary)}},
      {"an icon button under the pointer", Look::QuietIcon, {.hovered = true}, {.ink = tone(Tone::Primary)}},
      {"a pressed footer button", Look::FooterButton, {.pressed = true}, {.ink = tone(Tone::Secondary)}},
      {"a footer button", Look::FooterButton, {}, {.ink = tone(Tone::Primary)}},
      {"a pressed tool button under the pointer",
       Look::ToolButton,
       {.hovered = true, .pressed = true},
       {.fill = tone(Tone::Selection)}},
      {"a tool button under the pointer", Look::ToolButton, {.hovered = true}, {.fill = tone(Tone::Well)}},
      {"a tool button", Look::ToolButton, {}, {.fill = tone(Tone::Clear)}},
      {"the chosen symbol", Look::SymbolChoice, selected(), {.fill = tone(Tone::Elevated), .ink = tone(Tone::Accent)}},
      {"the chosen indicator card",
       Look::IndicatorCard,
       selected(),
       {.fill = tone(Tone::Raised),
        .ink = tone(Tone::Primary),
        .border = tone(Tone::Accent),
        .mark = tone(Tone::Accent)}},
      {"the chosen bar card",
       Look::BarCard,
       selected(),
       {.fill = tone(Tone::Raised),
        .ink = tone(Tone::Secondary),
        .border = tone(Tone::PlateHairline),
        .mark = tone(Tone::Accent)}},
      {"a bar card",
       Look::BarCard,
       {},
       {.fill = tone(Tone::Surface),
        .ink = tone(Tone::Secondary),
        .border = tone(Tone::Hairline),
        .mark = tone(Tone::PlateHairline)}},
      {"the shown paused item",
       Look::AmberChip,
       selected(),
       {.fill = alpha(tone(Tone::AmberMark), 0.2f), .border = tone(Tone::AmberMark)}},
      {"a filled secret chip",
       Look::SecretChip,
       selected(),
       {.fill = tone(Tone::AmberMark), .ink = QColor::fromRgbF(0, 0, 0, 0.85f)}},
      {"an outlined secret chip",
       Look::SecretChip,
       {},
       {.fill = alpha(tone(Tone::AmberMark), 0.14f), .ink = tone(Tone::Amber)}},
      {"a selected row's second line", Look::AccentRowLine, selected(), {.ink = QColor::fromRgbF(1, 1, 1, 0.85f)}},
      {"a rule that is on", Look::RuleLine, selected(), {.ink = alpha(tone(Tone::Primary), 0.8f)}},
      {"a rule that is off", Look::RuleLine, {}, {.ink = tone(Tone::Secondary)}},
      {"a switch that is on", Look::Switch, {.selected = true, .tint = Qt::red}, {.fill = QColor(Qt::red)}},
      {"a switch that is off", Look::Switch, {.tint = Qt::red}, {.fill = tone(Tone::Quaternary)}},
      {"a decided square", Look::TintFill, {.selected = true, .tint = Qt::green}, {.fill = QColor(Qt::green)}},
      {"an undecided square", Look::TintFill, {.tint = Qt::green}, {.fill = tone(Tone::Clear)}},
      {"a dimmed figure", Look::Dimmable, {.selected = true, .tint = Qt::green}, {.ink = tone(Tone::Tertiary)}},
      {"a figure", Look::Dimmable, {.tint = Qt::green}, {.ink = QColor(Qt::green)}},
  };
  for (const Case& c : cases) {
    const InteractionLookColors colors = InteractionColors::colorsOf(c.look, c.state, light);
    EXPECT_EQ(colors.fill, c.colors.fill) << c.what;
    EXPECT_EQ(colors.ink, c.colors.ink) << c.what;
    EXPECT_EQ(colors.border, c.colors.border) << c.what;
    EXPECT_EQ(colors.mark, c.colors.mark) << c.what;
  }
}

TEST(InteractionColors, TheDarkAppearanceTakesItsOwnTones) {
  EXPECT_EQ(InteractionColors::colorsOf(Look::Row, {.odd = true}, dark).fill, tone(Tone::Surface, dark));
  EXPECT_NE(tone(Tone::Surface, dark), tone(Tone::Surface, light));
  EXPECT_EQ(InteractionColors::colorsOf(Look::AccentWash, selected(), dark).fill,
            alpha(tone(Tone::Accent, dark), 0.14f));
  // A switch that is off shows its track on a dark plate as plainly as on a light one.
  const auto offTrackContrast = [](const AppearanceValues& v) {
    const QColor track = InteractionColors::colorsOf(Look::Switch, {.tint = Qt::red}, v).fill;
    const QColor plate = tone(Tone::Surface, v);
    const auto over = [&](double ink, double ground) { return track.alphaF() * ink + (1 - track.alphaF()) * ground; };
    const auto luminance = [](double r, double g, double b) { return 0.2126 * r + 0.7152 * g + 0.0722 * b; };
    const double lit = luminance(over(track.redF(), plate.redF()), over(track.greenF(), plate.greenF()),
                                 over(track.blueF(), plate.blueF()));
    const double ground = luminance(plate.redF(), plate.greenF(), plate.blueF());
    return std::abs(lit - ground);
  };
  EXPECT_GE(offTrackContrast(dark), offTrackContrast(light));
  // A line's strength replaces the ink's own alpha rather than fading it further.
  const AppearanceValues contrast{.dark = true, .increasedContrast = true};
  EXPECT_EQ(InteractionColors::colorsOf(Look::RuleLine, selected(), contrast).ink.alphaF(),
            QColor::fromRgbF(0, 0, 0, 0.8f).alphaF());
}

TEST(InteractionColorsView, TheObjectFollowsItsStateAndTheAppearance) {
  ViewHarness view;
  ASSERT_TRUE(view.loadData(
      "import QtQuick\nimport Corvane.Kit\n"
      "Rectangle { id: row; objectName: 'row'; property bool chosen: false; width: 10; height: 10; color: "
      "rowLook.fill\n"
      "  InteractionColors { id: rowLook; objectName: 'look'; look: InteractionColors.Row; selected: row.chosen;"
      " odd: true } }\n"));
  const auto fill = [&] { return view.property("row", "color").value<QColor>(); };
  EXPECT_EQ(fill(), tone(Tone::Surface));
  view.root()->setProperty("chosen", true);
  view.settle();
  EXPECT_EQ(fill(), tone(Tone::Selection));
  view.setAppearance(dark);
  view.settle();
  EXPECT_EQ(fill(), tone(Tone::Selection, dark));
  view.findObject("look")->setProperty("look", static_cast<int>(Look::StepMark));
  view.settle();
  EXPECT_EQ(fill(), tone(Tone::Accent, dark));
}

}  // namespace
}  // namespace corvane
