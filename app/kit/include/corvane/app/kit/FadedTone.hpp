#pragma once
// A tone drawn at an alpha of its own, for marks whose strength a model hands with the tone
// (`FadedTone { tone: bar.tone; alpha: bar.alpha }`, then `color: faded.color`). A negative alpha
// keeps the tone's own, so a tone that is translucent already stays as the palette has it.

#include <QtQml/qqmlregistration.h>
#include <QColor>

#include "corvane/app/kit/ControlStyles.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {

class FadedTone : public AppearanceFollower {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(corvane::tones::Tone tone READ tone WRITE setTone NOTIFY changed)
  Q_PROPERTY(double alpha READ alpha WRITE setAlpha NOTIFY changed)
  Q_PROPERTY(QColor color READ color NOTIFY changed)

 public:
  explicit FadedTone(QObject* parent = nullptr);
  Tone tone() const { return tone_; }
  double alpha() const { return alpha_; }
  void setTone(Tone value);
  void setAlpha(double value);
  QColor color() const { return color_; }

  // `tone` in an appearance at `alpha` (its own when negative).
  static QColor colorOf(Tone tone, double alpha, const AppearanceValues& appearance);

 protected:
  void recompute() override;

 private:
  Tone tone_ = Tone::Primary;
  double alpha_ = -1;
  QColor color_;
};

}  // namespace corvane
