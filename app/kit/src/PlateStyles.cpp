#include "corvane/app/kit/PlateStyles.hpp"

namespace corvane {

PlateStyle::PlateStyle(QObject* parent) : AppearanceFollower(parent) { recompute(); }
void PlateStyle::setTone(Tone value) {
  if (value == tone_) return;
  tone_ = value;
  recompute();
}
void PlateStyle::setTint(const QColor& value) {
  tint_ = value;
  recompute();
}
void PlateStyle::setQuiet(bool value) {
  quiet_ = value;
  recompute();
}
void PlateStyle::setSelected(bool value) {
  selected_ = value;
  recompute();
}

void PlateStyle::recompute() {
  const AppearanceValues values = appearance();
  const EdgeToneLook tone = edgeToneLook(tone_, values);
  const QColor outline = corvane::outlineTagBorder(tint_, quiet_, values);
  const CounterCellLook counter = counterCellLook(selected_, values);
  const StatusChipLook chip = statusChipLook(tone_, values);
  if (tone == toneLook_ && chip == chip_ && outline == outlineBorder_ && counter == counter_) return;
  toneLook_ = tone;
  chip_ = chip;
  outlineBorder_ = outline;
  counter_ = counter;
  Q_EMIT changed();
}

}  // namespace corvane
