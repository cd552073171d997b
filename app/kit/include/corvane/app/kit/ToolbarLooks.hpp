#pragma once
// How the toolbar controls of the glow interface style look, as plain values: the glow controls
// (a soft tinted glow inside their edges, a 2-point bar while on, a stronger label), their
// separators, and the toolbar search field. ToolbarStyles.hpp hands them to the QML controls.

#include <QColor>

#include "corvane/app/kit/AppearanceRules.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {

enum class GlowMetrics { tab, toolbar };
enum class GlowStrength { rest, hover, on };

// A glow is tinted by a kit tone: Accent (the steel glow), AmberMark or Red; any other tone glows
// as Accent does. The base colour is the tone's brand colour.
QColor glowBaseColor(Tone tint, bool dark);
// The base colour at the strength's alpha, which differs per tint and appearance.
QColor glowColor(Tone tint, GlowStrength strength, bool dark);

struct GlowPadding {
  double horizontal;  // each side
  double vertical;    // top and bottom
  bool operator==(const GlowPadding&) const = default;
};

GlowPadding glowPadding(GlowMetrics metrics);

struct GlowChromeLook {
  QColor label;
  QColor glow;
  double glowRadius;  // the width of the glowing outline
  QColor bar;         // clear while off: the bar keeps its place
  bool operator==(const GlowChromeLook&) const = default;
};

// On: the tint's label colour (Accent keeps the primary text), the on glow at radius 9 and the
// bar, whatever the pointer does. Off: secondary text at rest, primary under the pointer.
GlowChromeLook glowChromeLook(Tone tint, bool isOn, bool hovering, const AppearanceValues& appearance);

// A pressed glow button is drawn at 70 %.
inline constexpr double glowPressedOpacity = 0.7;
// State changes of glow controls ease out over this many milliseconds.
inline constexpr int glowAnimationMilliseconds = 120;

// The divider between controls of a group: the secondary text at 45 %.
QColor glowDividerColor(const AppearanceValues& appearance);

// The search field's outline: the accent at 70 % while it has the focus, else the hairline (a
// box's stronger outline with increased contrast).
QColor searchFieldBorder(bool focused, const AppearanceValues& appearance);

}  // namespace corvane
