#include "corvane/app/kit/PlateLooks.hpp"

#include <QTextBoundaryFinder>

#include "corvane/app/kit/BrandColors.hpp"
#include "corvane/app/kit/Palette.hpp"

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

EdgeToneLook edgeToneLook(Tone tone, const AppearanceValues& appearance) {
  const QColor mark = Palette::toneColorFor(tone, appearance);
  if (tone == Tone::Secondary) return {mark, brandColor(BrandColor::surface, appearance.dark)};
  return {mark, withOpacity(mark, tone == Tone::AmberMark ? 0.09 : 0.08)};
}

StatusChipLook statusChipLook(Tone tone, const AppearanceValues& appearance) {
  const QColor base = Palette::toneColorFor(tone, appearance);
  return {base, withOpacity(base, 0.12), withOpacity(base, 0.5)};
}

}  // namespace corvane
