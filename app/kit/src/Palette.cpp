#include "corvane/app/kit/Palette.hpp"

#include <QQmlEngine>

namespace corvane {

Palette::Palette(Appearance* appearance, QObject* parent) : QObject(parent), appearance_(appearance) {
  if (appearance) connect(appearance, &Appearance::changed, this, &Palette::changed);
}

QColor Palette::textFor(const AppearanceValues& v) { return foregroundColor(ForegroundLevel::primary, v); }

Palette* Palette::create(QQmlEngine* engine, QJSEngine*) {
  // Owned by the engine, which destroys its singletons with itself.
  return new Palette(Appearance::of(engine));
}

}  // namespace corvane
