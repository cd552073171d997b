#pragma once
// How the kit's form controls look in each state, as plain values: the flat segmented control's
// metrics and segment colours, the caption text, and the square button and menu. The QML types of
// ControlStyles.hpp hand them to the controls in app/kit/qml/.

#include <QColor>
#include <QString>

#include "corvane/app/kit/AppearanceRules.hpp"

namespace corvane {

struct SegmentMetrics {
  double fontSize;  // pixels
  double paddingHorizontal;
  double paddingVertical;
  double minimumWidth;
  bool operator==(const SegmentMetrics&) const = default;
};

// Normal: the callout size; large: the body size.
SegmentMetrics segmentMetrics(bool large);

struct SegmentLook {
  QColor text;
  QColor fill;       // clear when the segment is not chosen
  QColor underline;  // clear when the segment is not chosen
  bool operator==(const SegmentLook&) const = default;
};

// A chosen segment is raised and underlined in its option's tint; `tinted` also colours its text
// and fill with the tint.
SegmentLook segmentLook(bool chosen, bool tinted, const QColor& tint, const AppearanceValues& appearance);

// A caption above a field or group: its text in upper case.
QString capLabelText(const QString& text);

enum class SquareButtonKind { normal, primary, destructive, link, amber };

struct SquareButtonLook {
  QColor text;
  QColor fill;
  QColor border;  // clear: no border
  bool medium;    // font weight medium, else regular
  double paddingHorizontal;
  double paddingVertical;
  double opacity;
  bool operator==(const SquareButtonLook&) const = default;
};

inline constexpr double squareControlFontSize = 12;

// A disabled button keeps its kind's colours at 45 % opacity and never shows the pressed fill.
SquareButtonLook squareButtonLook(SquareButtonKind kind, bool pressed, bool enabled,
                                  const AppearanceValues& appearance);

struct SquareMenuLook {
  QColor text;  // the menu's tint, for its title and chevron
  QColor fill;
  QColor border;
  double paddingHorizontal;
  double paddingVertical;
  bool operator==(const SquareMenuLook&) const = default;
};

SquareMenuLook squareMenuLook(const QColor& tint, const AppearanceValues& appearance);

enum class WideButtonKind { normal, primary, destructive };

// The onboarding's and the prompt's main buttons: 13.5-pixel text, 16 by 8 padding. The look's
// padding and weight fields are shared with the square button's.
SquareButtonLook wideButtonLook(WideButtonKind kind, bool pressed, bool enabled, const AppearanceValues& appearance);

inline constexpr double wideButtonFontSize = 13.5;

struct OutlinedLabelLook {
  QColor text;
  QColor border;
  bool operator==(const OutlinedLabelLook&) const = default;
};

// A key cap: tertiary text in the plate hairline, or the tint at 75 % in the tint at 60 %. A clear
// (alpha 0) tint is no tint.
OutlinedLabelLook keyCapLook(const QColor& tint, const AppearanceValues& appearance);

// A key cap's text for this desktop: the modifier glyphs the tables give become the names on the keys,
// in the usual order and joined by "+" ("⌘D" and "⌘ D" give "Ctrl+D", "⌥ ⌘ R" "Ctrl+Alt+R");
// a text without them is shown as given ("Return").
QString keyCapText(const QString& text);

// An outcome box's outline: `edge` when given (not clear), else the hairline.
QColor outcomeBoxOutline(const QColor& edge, const AppearanceValues& appearance);

}  // namespace corvane
