#include "corvane/app/kit/Palette.hpp"

#include <QQmlEngine>

namespace corvane {

Palette::Palette(Appearance* appearance, QObject* parent) : QObject(parent), appearance_(appearance) {
  if (appearance) connect(appearance, &Appearance::changed, this, &Palette::changed);
}

QColor Palette::toneColorFor(Tone tone, const AppearanceValues& v) {
  switch (tone) {
    case Tone::Primary: return textFor(v);
    case Tone::Secondary: return foregroundColor(ForegroundLevel::secondary, v);
    case Tone::Tertiary: return foregroundColor(ForegroundLevel::tertiary, v);
    case Tone::Accent: return brandColor(BrandColor::accent, v.dark);
    case Tone::Amber: return brandColor(BrandColor::rulesAmber, v.dark);
    case Tone::Red: return brandColor(BrandColor::red, v.dark);
    case Tone::White: return QColor(255, 255, 255);
  }
  return QColor(255, 0, 255);
}

QVariantList Palette::toneColors() const {
  QVariantList colors;
  for (const Tone tone :
       {Tone::Primary, Tone::Secondary, Tone::Tertiary, Tone::Accent, Tone::Amber, Tone::Red, Tone::White}) {
    colors.push_back(toneColor(tone));
  }
  return colors;
}

QColor Palette::textFor(const AppearanceValues& v) { return foregroundColor(ForegroundLevel::primary, v); }

Palette* Palette::create(QQmlEngine* engine, QJSEngine*) {
  // Owned by the engine, which destroys its singletons with itself.
  return new Palette(Appearance::of(engine));
}

}  // namespace corvane
