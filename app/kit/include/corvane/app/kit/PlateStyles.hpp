#pragma once
// The looks of PlateLooks.hpp as a QML object: `PlateStyle { tone: Tone.AmberMark }` gives an
// edge banner its colours (toneMark, toneFill) and a status chip its own (chipFill, chipOutline), `PlateStyle { tint:
// ...; quiet: ... }` a tag its border, `PlateStyle { selected: ... }` a counter cell its fill and bar.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

#include "corvane/app/kit/ControlStyles.hpp"
#include "corvane/app/kit/PlateLooks.hpp"

namespace corvane {

class PlateStyle : public AppearanceFollower {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(corvane::tones::Tone tone READ tone WRITE setTone NOTIFY changed)
  Q_PROPERTY(QColor tint MEMBER tint_ WRITE setTint NOTIFY changed)
  Q_PROPERTY(bool quiet MEMBER quiet_ WRITE setQuiet NOTIFY changed)
  Q_PROPERTY(bool selected MEMBER selected_ WRITE setSelected NOTIFY changed)
  Q_PROPERTY(QColor toneMark READ toneMark NOTIFY changed)
  Q_PROPERTY(QColor toneFill READ toneFill NOTIFY changed)
  Q_PROPERTY(QColor chipFill READ chipFill NOTIFY changed)
  Q_PROPERTY(QColor chipOutline READ chipOutline NOTIFY changed)
  Q_PROPERTY(QColor outlineTagBorder READ outlineTagBorder NOTIFY changed)
  Q_PROPERTY(QColor plateTagBorder READ plateTagBorder NOTIFY changed)
  Q_PROPERTY(QColor counterFill READ counterFill NOTIFY changed)
  Q_PROPERTY(QColor counterBar READ counterBar NOTIFY changed)

 public:
  explicit PlateStyle(QObject* parent = nullptr);
  Tone tone() const { return tone_; }
  void setTone(Tone value);
  void setTint(const QColor& value);
  void setQuiet(bool value);
  void setSelected(bool value);
  QColor toneMark() const { return toneLook_.mark; }
  QColor toneFill() const { return toneLook_.fill; }
  QColor chipFill() const { return chip_.fill; }
  QColor chipOutline() const { return chip_.outline; }
  QColor outlineTagBorder() const { return outlineBorder_; }
  QColor plateTagBorder() const { return corvane::plateTagBorder(tint_); }
  QColor counterFill() const { return counter_.fill; }
  QColor counterBar() const { return counter_.bar; }

 protected:
  void recompute() override;

 private:
  Tone tone_ = Tone::Secondary;
  QColor tint_ = Qt::transparent;
  bool quiet_ = false;
  bool selected_ = false;
  EdgeToneLook toneLook_{};
  StatusChipLook chip_{};
  QColor outlineBorder_;
  CounterCellLook counter_{};
};

}  // namespace corvane
