#include "corvane/app/kit/Palette.hpp"

#include <QQmlEngine>

namespace corvane {

Palette::Palette(Appearance* appearance, QObject* parent) : QObject(parent), appearance_(appearance) {
  if (appearance) connect(appearance, &Appearance::changed, this, &Palette::changed);
}

QColor Palette::window() const {
  const AppearanceValues v = values();
  if (v.dark) return v.increasedContrast ? QColor(0x00, 0x00, 0x00) : QColor(0x1e, 0x1f, 0x22);
  return v.increasedContrast ? QColor(0xff, 0xff, 0xff) : QColor(0xf5, 0xf5, 0xf7);
}

QColor Palette::surface() const {
  const AppearanceValues v = values();
  if (v.dark) return v.increasedContrast ? QColor(0x12, 0x12, 0x12) : QColor(0x2a, 0x2b, 0x2f);
  return QColor(0xff, 0xff, 0xff);
}

QColor Palette::separator() const {
  const AppearanceValues v = values();
  if (v.dark) return v.increasedContrast ? QColor(0x9a, 0x9a, 0x9a) : QColor(0x3d, 0x3e, 0x43);
  return v.increasedContrast ? QColor(0x5a, 0x5a, 0x5a) : QColor(0xd8, 0xd8, 0xdc);
}

QColor Palette::text() const { return textFor(values()); }

QColor Palette::secondaryText() const {
  const AppearanceValues v = values();
  if (v.dark) return v.increasedContrast ? QColor(0xdd, 0xdd, 0xdd) : QColor(0xa0, 0xa1, 0xa7);
  return v.increasedContrast ? QColor(0x33, 0x33, 0x33) : QColor(0x6b, 0x6c, 0x72);
}

QColor Palette::accent() const {
  const AppearanceValues v = values();
  if (v.dark) return v.increasedContrast ? QColor(0x6c, 0xb4, 0xff) : QColor(0x3d, 0x9b, 0xff);
  return v.increasedContrast ? QColor(0x00, 0x4f, 0xb8) : QColor(0x1a, 0x73, 0xe8);
}

QColor Palette::textFor(const AppearanceValues& v) {
  if (v.dark) return v.increasedContrast ? QColor(0xff, 0xff, 0xff) : QColor(0xec, 0xec, 0xee);
  return v.increasedContrast ? QColor(0x00, 0x00, 0x00) : QColor(0x1d, 0x1d, 0x1f);
}

Palette* Palette::create(QQmlEngine* engine, QJSEngine*) {
  // Owned by the engine, which destroys its singletons with itself.
  return new Palette(Appearance::of(engine));
}

}  // namespace corvane
