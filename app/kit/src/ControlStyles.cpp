#include "corvane/app/kit/ControlStyles.hpp"

#include <QQmlEngine>

namespace corvane {

void AppearanceFollower::componentComplete() {
  if (QQmlEngine* engine = qmlEngine(this)) {
    appearance_ = Appearance::of(engine);
    connect(appearance_, &Appearance::changed, this, &AppearanceFollower::recompute);
  }
  recompute();
}

SegmentStyle::SegmentStyle(QObject* parent) : AppearanceFollower(parent) { recompute(); }
void SegmentStyle::setChosen(bool value) {
  chosen_ = value;
  recompute();
}
void SegmentStyle::setTinted(bool value) {
  tinted_ = value;
  recompute();
}
void SegmentStyle::setLarge(bool value) {
  large_ = value;
  recompute();
}
void SegmentStyle::setTint(const QColor& value) {
  tint_ = value;
  recompute();
}

void SegmentStyle::recompute() {
  const SegmentMetrics metrics = segmentMetrics(large_);
  const SegmentLook look = segmentLook(chosen_, tinted_, tint_, appearance());
  if (metrics == metrics_ && look == look_) return;
  metrics_ = metrics;
  look_ = look;
  Q_EMIT changed();
}

void ButtonStyle::setPressed(bool value) {
  pressed_ = value;
  recompute();
}
void ButtonStyle::setEnabled(bool value) {
  enabled_ = value;
  recompute();
}
void ButtonStyle::recompute() { update(look_, look(pressed_, enabled_, appearance())); }

// The constructors compute the look themselves: the base's call would not reach the kind's.
SquareButtonStyle::SquareButtonStyle(QObject* parent) : ButtonStyle(parent) { recompute(); }
void SquareButtonStyle::setKind(Kind value) {
  kind_ = value;
  recompute();
}

SquareButtonLook SquareButtonStyle::look(bool pressed, bool enabled, const AppearanceValues& appearance) const {
  return squareButtonLook(static_cast<SquareButtonKind>(kind_), pressed, enabled, appearance);
}

WideButtonStyle::WideButtonStyle(QObject* parent) : ButtonStyle(parent) { recompute(); }
void WideButtonStyle::setKind(Kind value) {
  kind_ = value;
  recompute();
}

SquareButtonLook WideButtonStyle::look(bool pressed, bool enabled, const AppearanceValues& appearance) const {
  return wideButtonLook(static_cast<WideButtonKind>(kind_), pressed, enabled, appearance);
}

SquareMenuStyle::SquareMenuStyle(QObject* parent) : AppearanceFollower(parent) { recompute(); }
void SquareMenuStyle::setTint(const QColor& value) {
  tint_ = value;
  recompute();
}

void SquareMenuStyle::recompute() { update(look_, squareMenuLook(tint_, appearance())); }

OutlineStyle::OutlineStyle(QObject* parent) : AppearanceFollower(parent) { recompute(); }
void OutlineStyle::setTint(const QColor& value) {
  tint_ = value;
  recompute();
}

void OutlineStyle::recompute() {
  const OutlinedLabelLook keyCap = keyCapLook(tint_, appearance());
  const QColor outcome = outcomeBoxOutline(tint_, appearance());
  if (keyCap == keyCap_ && outcome == outcome_) return;
  keyCap_ = keyCap;
  outcome_ = outcome;
  Q_EMIT changed();
}

}  // namespace corvane
