#include "corvane/app/kit/ToolbarLooks.hpp"

#include "corvane/app/kit/BrandColors.hpp"

namespace corvane {

QColor glowBaseColor(Tone tint, bool dark) {
  if (tint == Tone::AmberMark) return brandColor(BrandColor::amber, dark);
  if (tint == Tone::Red) return brandColor(BrandColor::red, dark);
  return brandColor(BrandColor::accent, dark);
}

QColor glowColor(Tone tint, GlowStrength strength, bool dark) {
  // Alphas per tint, strength (rest, hover, on) and appearance (dark, light).
  struct Alphas {
    double dark[3];
    double light[3];
  };
  static constexpr Alphas steel{{0.11, 0.20, 0.30}, {0.09, 0.16, 0.22}};
  static constexpr Alphas amber{{0.11, 0.18, 0.22}, {0.10, 0.16, 0.20}};
  static constexpr Alphas deny{{0.11, 0.18, 0.24}, {0.07, 0.11, 0.14}};
  const Alphas& alphas = tint == Tone::AmberMark ? amber : tint == Tone::Red ? deny : steel;
  const int index = static_cast<int>(strength);
  QColor color = glowBaseColor(tint, dark);
  color.setAlphaF(static_cast<float>(dark ? alphas.dark[index] : alphas.light[index]));
  return color;
}

GlowPadding glowPadding(GlowMetrics metrics) {
  return metrics == GlowMetrics::tab ? GlowPadding{14, 9} : GlowPadding{12, 6};
}

GlowChromeLook glowChromeLook(Tone tint, bool isOn, bool hovering, const AppearanceValues& appearance) {
  const bool dark = appearance.dark;
  if (isOn) {
    QColor label = foregroundColor(ForegroundLevel::primary, appearance);
    if (tint == Tone::AmberMark) label = brandColor(BrandColor::rulesAmber, dark);
    if (tint == Tone::Red) label = brandColor(BrandColor::red, dark);
    return {label, glowColor(tint, GlowStrength::on, dark), 9, glowBaseColor(tint, dark)};
  }
  return {foregroundColor(hovering ? ForegroundLevel::primary : ForegroundLevel::secondary, appearance),
          glowColor(tint, hovering ? GlowStrength::hover : GlowStrength::rest, dark), 7, Qt::transparent};
}

QColor glowDividerColor(const AppearanceValues& appearance) {
  return withOpacity(foregroundColor(ForegroundLevel::secondary, appearance), 0.45);
}

QColor searchFieldBorder(bool focused, const AppearanceValues& appearance) {
  // Without the focus: the hairline, or the stronger outline of boxes with increased contrast.
  return focused ? withOpacity(brandColor(BrandColor::accent, appearance.dark), 0.7) : hairlineBoxOutline(appearance);
}

}  // namespace corvane
