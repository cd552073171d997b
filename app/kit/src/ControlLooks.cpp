#include "corvane/app/kit/ControlLooks.hpp"

#include <QStringList>

#include "corvane/app/kit/BrandColors.hpp"

namespace corvane {

SegmentMetrics segmentMetrics(bool large) {
  return large ? SegmentMetrics{13, 16, 6, 64} : SegmentMetrics{12, 11, 4, 52};
}

SegmentLook segmentLook(bool chosen, bool tinted, const QColor& tint, const AppearanceValues& appearance) {
  if (!chosen) return {foregroundColor(ForegroundLevel::secondary, appearance), Qt::transparent, Qt::transparent};
  if (tinted) return {tint, withOpacity(tint, 0.14), tint};
  return {foregroundColor(ForegroundLevel::primary, appearance), brandColor(BrandColor::elevated, appearance.dark),
          tint};
}

QString capLabelText(const QString& text) { return text.toUpper(); }

SquareButtonLook squareButtonLook(SquareButtonKind kind, bool pressed, bool enabled,
                                  const AppearanceValues& appearance) {
  const bool dark = appearance.dark;
  const bool down = pressed && enabled;
  const QColor elevated = brandColor(down ? BrandColor::raisedSurface : BrandColor::elevated, dark);
  const QColor hairline = brandColor(BrandColor::plateHairline, dark);
  SquareButtonLook look{
      foregroundColor(ForegroundLevel::primary, appearance), elevated, hairline, false, 10, 3, enabled ? 1.0 : 0.45};
  switch (kind) {
    case SquareButtonKind::normal: break;
    case SquareButtonKind::primary:
      look.text = Qt::white;
      look.fill = brandColor(down ? BrandColor::accentDeep : BrandColor::accent, dark);
      look.border = brandColor(BrandColor::accent, dark);
      look.medium = true;
      break;
    case SquareButtonKind::destructive: look.text = brandColor(BrandColor::red, dark); break;
    case SquareButtonKind::link:
      look.text = brandColor(BrandColor::accent, dark);
      look.fill = Qt::transparent;
      look.border = Qt::transparent;
      look.paddingHorizontal = 4;
      break;
    case SquareButtonKind::amber: {
      const QColor amber = brandColor(BrandColor::amber, dark);
      look.text = Qt::black;
      look.fill = down ? withOpacity(amber, 0.8) : amber;
      look.border = amber;
      look.medium = true;
      break;
    }
  }
  return look;
}

SquareMenuLook squareMenuLook(const QColor& tint, const AppearanceValues& appearance) {
  return {tint, brandColor(BrandColor::elevated, appearance.dark),
          brandColor(BrandColor::plateHairline, appearance.dark), 8, 2};
}

SquareButtonLook wideButtonLook(WideButtonKind kind, bool pressed, bool enabled, const AppearanceValues& appearance) {
  const bool dark = appearance.dark;
  const bool down = pressed && enabled;
  SquareButtonLook look{foregroundColor(ForegroundLevel::primary, appearance),
                        brandColor(down ? BrandColor::raisedSurface : BrandColor::elevated, dark),
                        brandColor(BrandColor::plateHairline, dark),
                        false,
                        16,
                        8,
                        enabled ? 1.0 : 0.45};
  switch (kind) {
    case WideButtonKind::normal: break;
    case WideButtonKind::primary:
      look.text = Qt::white;
      look.fill = brandColor(down ? BrandColor::wideButtonPrimaryPressed : BrandColor::wideButtonPrimary, dark);
      look.border = Qt::transparent;
      look.medium = true;
      break;
    case WideButtonKind::destructive: {
      const QColor red = brandColor(BrandColor::red, dark);
      look.text = red;
      if (down) look.fill = withOpacity(red, 0.14);
      look.border = red;
      break;
    }
  }
  return look;
}

OutlinedLabelLook keyCapLook(const QColor& tint, const AppearanceValues& appearance) {
  if (tint.isValid() && tint.alpha() > 0) return {withOpacity(tint, 0.75), withOpacity(tint, 0.60)};
  return {foregroundColor(ForegroundLevel::tertiary, appearance),
          brandColor(BrandColor::plateHairline, appearance.dark)};
}

QString keyCapText(const QString& text) {
  // The command key is Ctrl here, so ⌘ and ⌃ name the same key.
  bool ctrl = false, alt = false, shift = false, any = false;
  qsizetype i = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text.at(i).unicode();
    if (c == u'\u2318' || c == u'\u2303')
      ctrl = true;
    else if (c == u'\u2325')
      alt = true;
    else if (c == u'\u21E7')
      shift = true;
    else if (c != u' ')
      break;
    if (c != u' ') any = true;
  }
  if (!any) return text;
  QStringList parts;
  if (ctrl) parts.append(QStringLiteral("Ctrl"));
  if (alt) parts.append(QStringLiteral("Alt"));
  if (shift) parts.append(QStringLiteral("Shift"));
  const QString key = text.mid(i).trimmed();
  if (!key.isEmpty()) parts.append(key);
  return parts.join(QLatin1Char('+'));
}

QColor outcomeBoxOutline(const QColor& edge, const AppearanceValues& appearance) {
  return edge.isValid() && edge.alpha() > 0 ? edge : brandColor(BrandColor::hairline, appearance.dark);
}

}  // namespace corvane
