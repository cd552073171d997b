#include "corvane/app/kit/InteractionColors.hpp"

#include "corvane/app/kit/Palette.hpp"

namespace corvane {
namespace {

// `color` at `alpha`, whatever alpha it had (as QML's Qt.rgba(c.r, c.g, c.b, alpha)).
QColor atAlpha(QColor color, float alpha) {
  color.setAlphaF(alpha);
  return color;
}

}  // namespace

InteractionLookColors InteractionColors::colorsOf(Look look, const InteractionState& s, const AppearanceValues& v) {
  const auto tone = [&v](Tone t) { return Palette::toneColorFor(t, v); };
  const auto pick = [&tone](bool on, Tone yes, Tone no) { return tone(on ? yes : no); };
  const bool on = s.selected;
  InteractionLookColors c;
  switch (look) {
    case Row: c.fill = on ? tone(Tone::Selection) : pick(s.odd, Tone::Surface, Tone::Clear); break;
    case WellRow: c.fill = on ? tone(Tone::Selection) : pick(s.odd, Tone::Well, Tone::Surface); break;
    case CurrentRow: c.fill = pick(on, Tone::Surface, Tone::Clear); break;
    case RailItem:
      c.fill = pick(on, Tone::AccentTint, Tone::Clear);
      c.ink = pick(on, Tone::Primary, Tone::Secondary);
      break;
    case MenuItem:
      c.fill = pick(on, Tone::AccentTint, Tone::Clear);
      c.ink = pick(s.enabled, Tone::Primary, Tone::Secondary);
      break;
    case Tab:
      c.ink = pick(on, Tone::Primary, Tone::Secondary);
      c.mark = pick(on, Tone::Accent, Tone::Clear);
      break;
    case Open: c.fill = pick(on, Tone::Raised, Tone::Clear); break;
    case Box: c.fill = pick(on, Tone::Raised, Tone::Surface); break;
    case AccentWash: c.fill = on ? atAlpha(tone(Tone::Accent), 0.14f) : tone(Tone::Clear); break;
    case OpenWash: c.fill = on ? atAlpha(tone(Tone::Accent), 0.08f) : tone(Tone::Clear); break;
    case MarkedWash: c.fill = on ? atAlpha(tone(Tone::Accent), 0.1f) : tone(Tone::Clear); break;
    case Check:
      c.fill = pick(on, Tone::Accent, Tone::Well);
      c.border = pick(on, Tone::Accent, Tone::Hairline);
      break;
    case PlateCheck:
      c.fill = pick(on, Tone::Accent, Tone::Well);
      c.border = pick(on, Tone::Accent, Tone::PlateHairline);
      break;
    case Meter:
      c.fill = pick(on, Tone::AccentTint, Tone::Well);
      c.border = pick(on, Tone::Accent, Tone::Hairline);
      c.ink = pick(on, Tone::Primary, Tone::Tertiary);
      break;
    case Pip:
      c.fill = pick(on, Tone::Accent, Tone::Well);
      c.border = pick(on, Tone::Accent, Tone::UnlitOutline);
      break;
    case StepMark: c.fill = pick(on, Tone::Accent, Tone::PlateHairline); break;
    case Link: c.ink = pick(s.hovered, Tone::Accent, Tone::Tertiary); break;
    case QuietIcon: c.ink = pick(s.hovered, Tone::Primary, Tone::Secondary); break;
    case FooterButton: c.ink = pick(s.pressed, Tone::Secondary, Tone::Primary); break;
    case ToolButton: c.fill = s.pressed ? tone(Tone::Selection) : pick(s.hovered, Tone::Well, Tone::Clear); break;
    case SymbolChoice:
      c.fill = pick(on, Tone::Elevated, Tone::Clear);
      c.ink = pick(on, Tone::Accent, Tone::Secondary);
      break;
    case IndicatorCard:
      c.fill = pick(on, Tone::Raised, Tone::Surface);
      c.border = pick(on, Tone::Accent, Tone::Hairline);
      c.mark = pick(on, Tone::Accent, Tone::PlateHairline);
      c.ink = tone(Tone::Primary);
      break;
    case BarCard:
      c.fill = pick(on, Tone::Raised, Tone::Surface);
      c.border = pick(on, Tone::PlateHairline, Tone::Hairline);
      c.mark = pick(on, Tone::Accent, Tone::PlateHairline);
      c.ink = tone(Tone::Secondary);
      break;
    case AmberChip:
      c.fill = on ? atAlpha(tone(Tone::AmberMark), 0.2f) : tone(Tone::Well);
      c.border = pick(on, Tone::AmberMark, Tone::Hairline);
      break;
    case SecretChip:
      c.fill = on ? tone(Tone::AmberMark) : atAlpha(tone(Tone::AmberMark), 0.14f);
      c.ink = on ? QColor::fromRgbF(0, 0, 0, 0.85f) : tone(Tone::Amber);
      break;
    case AccentRowLine: c.ink = on ? QColor::fromRgbF(1, 1, 1, 0.85f) : tone(Tone::Secondary); break;
    case RuleLine: c.ink = on ? atAlpha(tone(Tone::Primary), 0.8f) : tone(Tone::Secondary); break;
    // Off, the track stands apart from the plate it sits on: the faintest ink does on a light
    // plate, a dark plate needs the next one.
    case Switch: c.fill = on ? s.tint : tone(v.dark ? Tone::Tertiary : Tone::Quaternary); break;
    case TintFill: c.fill = on ? s.tint : tone(Tone::Clear); break;
    case Dimmable: c.ink = on ? tone(Tone::Tertiary) : s.tint; break;
  }
  return c;
}

InteractionColors::InteractionColors(QObject* parent) : AppearanceFollower(parent) { recompute(); }

void InteractionColors::recompute() { update(colors_, colorsOf(look_, state_, appearance())); }

}  // namespace corvane
