#include "corvane/app/kit/BrandColors.hpp"

namespace corvane {
namespace {

struct Entry {
  QColor dark;
  QColor light;
};

QColor white(double alpha) { return QColor::fromRgbF(1, 1, 1, static_cast<float>(alpha)); }
QColor black(double alpha) { return QColor::fromRgbF(0, 0, 0, static_cast<float>(alpha)); }
// The brand amber, the same in both appearances, at an alpha of its own.
QColor amber(double alpha) { return withOpacity(QColor(245, 158, 11), alpha); }
Entry both(QColor color) { return {color, color}; }
// The maps' text ink at an alpha of its own.
QColor mapInk(double alpha) { return withOpacity(QColor(230, 232, 235), alpha); }
// Each appearance's accent at an alpha of its own.
Entry accentAt(double alpha) {
  return {withOpacity(QColor(59, 130, 196), alpha), withOpacity(QColor(24, 95, 165), alpha)};
}

Entry entry(BrandColor name) {
  switch (name) {
    case BrandColor::accent: return {QColor(59, 130, 196), QColor(24, 95, 165)};
    case BrandColor::accentDeep: return {QColor(24, 95, 165), QColor(19, 75, 130)};
    case BrandColor::amber: return {QColor(245, 158, 11), QColor(245, 158, 11)};
    case BrandColor::red: return {QColor(239, 79, 87), QColor(215, 0, 21)};
    case BrandColor::background: return {QColor(18, 20, 23), QColor(236, 237, 239)};
    case BrandColor::surface: return {QColor(25, 28, 33), QColor(255, 255, 255)};
    case BrandColor::raisedSurface: return {QColor(32, 36, 42), QColor(246, 247, 248)};
    case BrandColor::well: return {QColor(13, 15, 18), QColor(227, 229, 232)};
    case BrandColor::elevated: return {QColor(39, 44, 52), QColor(255, 255, 255)};
    case BrandColor::hairline: return {white(0.07), black(0.10)};
    case BrandColor::sheen: return {white(0.055), white(0)};
    case BrandColor::selection: return {QColor(43, 95, 144), QColor(155, 187, 217)};
    case BrandColor::secondaryText: return {white(0.60), black(0.55)};
    case BrandColor::plateHairline: return {white(0.14), black(0.20)};
    case BrandColor::wideButtonPrimary: return {QColor(24, 95, 165), QColor(24, 95, 165)};
    case BrandColor::accentTint:
      return {QColor::fromRgbF(0.2314f, 0.5098f, 0.7686f, 0.14f), QColor::fromRgbF(0.0941f, 0.3725f, 0.6471f, 0.10f)};
    case BrandColor::amberTint:
      return {QColor::fromRgbF(0.9608f, 0.6196f, 0.0431f, 0.13f), QColor::fromRgbF(0.9608f, 0.6196f, 0.0431f, 0.14f)};
    case BrandColor::rulesAmber: return {QColor(245, 158, 11), QColor(168, 95, 0)};
    case BrandColor::wideButtonPrimaryPressed: return {QColor(19, 75, 130), QColor(19, 75, 130)};
    case BrandColor::plateAmber: return {QColor(245, 158, 11), QColor(168, 95, 0)};
    case BrandColor::plateAmberTint:
      return {QColor::fromRgbF(0.9608f, 0.6196f, 0.0431f, 0.08f), QColor::fromRgbF(0.9608f, 0.6196f, 0.0431f, 0.12f)};
    case BrandColor::plateAccentTint:
      return {QColor::fromRgbF(0.2314f, 0.5098f, 0.7686f, 0.12f), QColor::fromRgbF(0.0941f, 0.3725f, 0.6471f, 0.09f)};
    case BrandColor::plateRedTint:
      return {QColor::fromRgbF(0.9373f, 0.3098f, 0.3412f, 0.09f), QColor::fromRgbF(0.8431f, 0.0f, 0.0824f, 0.07f)};
    case BrandColor::plateLine: return {white(0.14), black(0.20)};
    case BrandColor::suggestionTint:
      return {withOpacity(QColor(59, 130, 196), 0.16), withOpacity(QColor(24, 95, 165), 0.16)};
    case BrandColor::amberOnTint:
      return {withOpacity(QColor(245, 158, 11), 0.16), withOpacity(QColor(245, 158, 11), 0.16)};
    case BrandColor::redOnTint: return {withOpacity(QColor(239, 79, 87), 0.16), withOpacity(QColor(215, 0, 21), 0.16)};
    case BrandColor::unlitOutline: return {white(0.35), black(0.35)};
    case BrandColor::scrim: return {black(0.35), black(0.35)};
    case BrandColor::green: return {QColor(76, 195, 138), QColor(31, 122, 58)};
    case BrandColor::purple: return {QColor(180, 151, 230), QColor(107, 63, 160)};
    case BrandColor::ochre: return {QColor(224, 160, 80), QColor(138, 75, 0)};
    case BrandColor::amberOutline: return both(amber(0.70));
    case BrandColor::amberWash: return both(amber(0.10));
    case BrandColor::amberRule: return both(amber(0.35));
    case BrandColor::amberStrip: return both(amber(0.14));
    case BrandColor::amberRow: return both(amber(0.09));
    case BrandColor::amberTagOutline: return both(amber(0.40));
    case BrandColor::accentWash: return accentAt(0.08);
    case BrandColor::accentChip: return accentAt(0.12);
    case BrandColor::accentTagOutline: return accentAt(0.40);
    case BrandColor::sparkArea: return accentAt(0.12);
    case BrandColor::throughputArea: return accentAt(0.14);
    case BrandColor::wellWash: return {withOpacity(QColor(13, 15, 18), 0.5), withOpacity(QColor(227, 229, 232), 0.5)};
    case BrandColor::keyLegend: return both(white(0.75));
    case BrandColor::terminalBackground: return both(QColor(0x0b, 0x0d, 0x0f));
    case BrandColor::terminalOutline: return both(QColor(0x3a, 0x3f, 0x45));
    case BrandColor::terminalText: return both(QColor(0xc9, 0xd1, 0xd9));
    case BrandColor::terminalDim: return both(QColor(0x6b, 0x74, 0x80));
    case BrandColor::terminalBlue: return both(QColor(0x5b, 0x9b, 0xd5));
    case BrandColor::terminalRed: return both(QColor(0xef, 0x4f, 0x57));
    case BrandColor::mapText: return both(mapInk(1));
    case BrandColor::mapTextSecondary: return both(mapInk(0.62));
    case BrandColor::mapTextTertiary: return both(mapInk(0.4));
    case BrandColor::mapPlate: return both(withOpacity(QColor(13, 15, 18), 0.9));
    case BrandColor::mapPlateOutline: return both(mapInk(0.12));
    case BrandColor::mapTooltip: return both(withOpacity(QColor(13, 15, 18), 0.94));
    case BrandColor::mapTooltipOutline: return both(white(0.14));
    case BrandColor::mapScanline: return both(black(0.26));
    case BrandColor::mapVignetteClear: return both(black(0));
    case BrandColor::mapVignetteEdge: return both(black(0.5));
    case BrandColor::mapBlue: return both(QColor(59, 130, 196));
    case BrandColor::mapAmber: return both(QColor(245, 158, 11));
    case BrandColor::mapRed: return both(QColor(239, 79, 87));
    case BrandColor::composerAccent: return {QColor(156, 195, 234), QColor(19, 75, 130)};
    case BrandColor::composerAccentFill: return {QColor(30, 53, 80), QColor(229, 238, 247)};
    case BrandColor::redFill: return {withOpacity(QColor(239, 79, 87), 0.12), withOpacity(QColor(215, 0, 21), 0.12)};
  }
  return {QColor(255, 0, 255), QColor(255, 0, 255)};
}

}  // namespace

QColor brandColor(BrandColor name, bool dark) {
  const Entry e = entry(name);
  return dark ? e.dark : e.light;
}

QColor foregroundColor(ForegroundLevel level, const AppearanceValues& appearance) {
  // The primary level is opaque, so symbols drawn in it keep crisp edges (and the tray icon reads
  // on any panel); the others are the primary ink at falling alphas, which increased contrast raises.
  if (level == ForegroundLevel::primary) {
    if (appearance.dark) return appearance.increasedContrast ? QColor(255, 255, 255) : QColor(236, 236, 238);
    return appearance.increasedContrast ? QColor(0, 0, 0) : QColor(29, 29, 31);
  }
  static constexpr double normal[] = {1.0, 0.55, 0.28, 0.12};
  static constexpr double increased[] = {1.0, 0.75, 0.55, 0.35};
  const double alpha = (appearance.increasedContrast ? increased : normal)[static_cast<int>(level)];
  return appearance.dark ? white(alpha) : black(alpha);
}

QColor hairlineBoxOutline(const AppearanceValues& appearance) {
  return appearance.increasedContrast ? foregroundColor(ForegroundLevel::secondary, appearance)
                                      : brandColor(BrandColor::hairline, appearance.dark);
}

QColor withOpacity(QColor color, double opacity) {
  color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
  return color;
}

}  // namespace corvane
