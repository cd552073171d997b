#pragma once
// The looks of ToolbarLooks.hpp as QML objects: `GlowChromeStyle { tint: Tone.Accent;
// isOn: ...; hovering: ... }` gives a glow control its label, glow and bar colours and padding;
// `SearchFieldStyle { focused: ... }` the search field's outline.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

#include "corvane/app/kit/ControlStyles.hpp"
#include "corvane/app/kit/ToolbarLooks.hpp"

namespace corvane {

class GlowChromeStyle : public AppearanceFollower {
  Q_OBJECT
  QML_ELEMENT
  // The glow's kit tone: Accent, AmberMark or Red.
  Q_PROPERTY(corvane::tones::Tone tint MEMBER tint_ WRITE setTint NOTIFY changed)
  Q_PROPERTY(Metrics metrics MEMBER metrics_ WRITE setMetrics NOTIFY changed)
  Q_PROPERTY(bool isOn MEMBER isOn_ WRITE setIsOn NOTIFY changed)
  Q_PROPERTY(bool hovering MEMBER hovering_ WRITE setHovering NOTIFY changed)
  Q_PROPERTY(QColor labelColor READ labelColor NOTIFY changed)
  Q_PROPERTY(QColor glowColor READ glowColor NOTIFY changed)
  Q_PROPERTY(double glowRadius READ glowRadius NOTIFY changed)
  Q_PROPERTY(QColor barColor READ barColor NOTIFY changed)
  Q_PROPERTY(double paddingHorizontal READ paddingHorizontal NOTIFY changed)
  Q_PROPERTY(double paddingVertical READ paddingVertical NOTIFY changed)
  Q_PROPERTY(QColor dividerColor READ dividerColor NOTIFY changed)
  Q_PROPERTY(double pressedOpacity READ pressedOpacity CONSTANT)
  Q_PROPERTY(int animationDuration READ animationDuration CONSTANT)

 public:
  enum Metrics { Tab, Toolbar };
  Q_ENUM(Metrics)

  explicit GlowChromeStyle(QObject* parent = nullptr);
  void setTint(Tone value);
  void setMetrics(Metrics value);
  void setIsOn(bool value);
  void setHovering(bool value);
  QColor labelColor() const { return look_.label; }
  QColor glowColor() const { return look_.glow; }
  double glowRadius() const { return look_.glowRadius; }
  QColor barColor() const { return look_.bar; }
  double paddingHorizontal() const { return padding_.horizontal; }
  double paddingVertical() const { return padding_.vertical; }
  QColor dividerColor() const { return divider_; }
  double pressedOpacity() const { return glowPressedOpacity; }
  int animationDuration() const { return glowAnimationMilliseconds; }

 protected:
  void recompute() override;

 private:
  Tone tint_ = Tone::Accent;
  Metrics metrics_ = Toolbar;
  bool isOn_ = false;
  bool hovering_ = false;
  GlowChromeLook look_{};
  GlowPadding padding_ = glowPadding(GlowMetrics::toolbar);
  QColor divider_;
};

class SearchFieldStyle : public AppearanceFollower {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool focused MEMBER focused_ WRITE setFocused NOTIFY changed)
  Q_PROPERTY(QColor border READ border NOTIFY changed)

 public:
  explicit SearchFieldStyle(QObject* parent = nullptr);
  void setFocused(bool value);
  QColor border() const { return border_; }

 protected:
  void recompute() override;

 private:
  bool focused_ = false;
  QColor border_;
};

}  // namespace corvane
