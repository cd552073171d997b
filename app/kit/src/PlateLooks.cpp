#include "corvane/app/kit/PlateLooks.hpp"

#include <QTextBoundaryFinder>

#include "corvane/app/kit/BrandColors.hpp"

namespace corvane {

QString letterTileText(const QString& name) {
  if (name.isEmpty()) return QStringLiteral("?");
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
  const qsizetype end = graphemes.toNextBoundary();
  return name.left(end > 0 ? end : 1).toUpper();
}

QString plateCaptionText(const QString& text) { return text.toUpper(); }

CounterCellLook counterCellLook(bool selected, const AppearanceValues& appearance) {
  if (!selected) return {Qt::transparent, Qt::transparent};
  return {brandColor(BrandColor::raisedSurface, appearance.dark), brandColor(BrandColor::accent, appearance.dark)};
}

QColor outlineTagBorder(const QColor& tint, bool quiet, const AppearanceValues& appearance) {
  return quiet ? brandColor(BrandColor::plateHairline, appearance.dark) : withOpacity(tint, 0.6);
}

QColor plateTagBorder(const QColor& tint) { return withOpacity(tint, 0.5); }

EdgeToneLook edgeToneLook(EdgeTone tone, const AppearanceValues& appearance) {
  const bool dark = appearance.dark;
  switch (tone) {
    case EdgeTone::amber: {
      const QColor amber = brandColor(BrandColor::amber, dark);
      return {amber, withOpacity(amber, 0.09)};
    }
    case EdgeTone::deny: {
      const QColor red = brandColor(BrandColor::red, dark);
      return {red, withOpacity(red, 0.08)};
    }
    case EdgeTone::neutral:
      return {foregroundColor(ForegroundLevel::secondary, appearance), brandColor(BrandColor::surface, dark)};
    case EdgeTone::steel: {
      const QColor accent = brandColor(BrandColor::accent, dark);
      return {accent, withOpacity(accent, 0.08)};
    }
  }
  return {};
}

}  // namespace corvane
