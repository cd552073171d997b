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
void SegmentStyle::setChosen(bool value) { chosen_ = value; recompute(); }
void SegmentStyle::setTinted(bool value) { tinted_ = value; recompute(); }
void SegmentStyle::setLarge(bool value) { large_ = value; recompute(); }
void SegmentStyle::setTint(const QColor& value) { tint_ = value; recompute(); }

void SegmentStyle::recompute() {
  metrics_ = segmentMetrics(large_);
  look_ = segmentLook(chosen_, tinted_, tint_, appearance());
  Q_EMIT changed();
}

SquareButtonStyle::SquareButtonStyle(QObject* parent) : AppearanceFollower(parent) { recompute(); }
void SquareButtonStyle::setKind(Kind value) { kind_ = value; recompute(); }
void SquareButtonStyle::setPressed(bool value) { pressed_ = value; recompute(); }
void SquareButtonStyle::setEnabled(bool value) { enabled_ = value; recompute(); }

void SquareButtonStyle::recompute() {
  update(look_, squareButtonLook(static_cast<SquareButtonKind>(kind_), pressed_, enabled_, appearance()));
}

SquareMenuStyle::SquareMenuStyle(QObject* parent) : AppearanceFollower(parent) { recompute(); }
void SquareMenuStyle::setTint(const QColor& value) { tint_ = value; recompute(); }

void SquareMenuStyle::recompute() { update(look_, squareMenuLook(tint_, appearance())); }

}  // namespace corvane
