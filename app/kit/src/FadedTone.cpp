#include "corvane/app/kit/FadedTone.hpp"

#include "corvane/app/kit/Palette.hpp"

namespace corvane {

FadedTone::FadedTone(QObject* parent) : AppearanceFollower(parent) { recompute(); }

QColor FadedTone::colorOf(Tone tone, double alpha, const AppearanceValues& appearance) {
  QColor color = Palette::toneColorFor(tone, appearance);
  if (alpha >= 0) color.setAlphaF(static_cast<float>(alpha));
  return color;
}

void FadedTone::setTone(Tone value) {
  if (value == tone_) return;
  tone_ = value;
  color_ = colorOf(tone_, alpha_, appearance());
  Q_EMIT changed();
}

void FadedTone::setAlpha(double value) {
  if (value == alpha_) return;
  alpha_ = value;
  color_ = colorOf(tone_, alpha_, appearance());
  Q_EMIT changed();
}

void FadedTone::recompute() { update(color_, colorOf(tone_, alpha_, appearance())); }

}  // namespace corvane
