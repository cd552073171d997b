#pragma once
// The brand colours of the shell's views for the light and the dark appearance, named for the
// shell from the kit's one brand palette. Colours as "#AARRGGBB" texts, which QML reads as colours.

#include <QObject>
#include <QString>

#include "corvane/app/shell/Tone.hpp"

namespace corvane {

class ShellPalette : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY changed)
  Q_PROPERTY(QString background READ background NOTIFY changed)
  Q_PROPERTY(QString surface READ surface NOTIFY changed)
  Q_PROPERTY(QString well READ well NOTIFY changed)
  Q_PROPERTY(QString elevated READ elevated NOTIFY changed)
  Q_PROPERTY(QString hairline READ hairline NOTIFY changed)
  Q_PROPERTY(QString accent READ accent NOTIFY changed)
  Q_PROPERTY(QString selection READ selection NOTIFY changed)
  // The tones' colours, one property each, so bindings that read them follow the appearance.
  Q_PROPERTY(QString primary READ primary NOTIFY changed)
  Q_PROPERTY(QString secondary READ secondary NOTIFY changed)
  Q_PROPERTY(QString tertiary READ tertiary NOTIFY changed)
  Q_PROPERTY(QString amber READ amber NOTIFY changed)
  Q_PROPERTY(QString red READ red NOTIFY changed)
  Q_PROPERTY(QString white READ white NOTIFY changed)

 public:
  explicit ShellPalette(bool dark = false, QObject* parent = nullptr);

  bool dark() const { return dark_; }
  void setDark(bool dark);

  QString background() const;
  QString surface() const;
  QString well() const;
  QString elevated() const;
  QString hairline() const;
  QString accent() const;
  // The selected sidebar row's fill.
  QString selection() const;
  // A view model's tone (Tone, as a number) in this appearance.
  QString tone(int tone) const;
  QString primary() const { return tone(static_cast<int>(Tone::primary)); }
  QString secondary() const { return tone(static_cast<int>(Tone::secondary)); }
  QString tertiary() const { return tone(static_cast<int>(Tone::tertiary)); }
  QString amber() const { return tone(static_cast<int>(Tone::amber)); }
  QString red() const { return tone(static_cast<int>(Tone::red)); }
  QString white() const { return tone(static_cast<int>(Tone::white)); }

 Q_SIGNALS:
  void changed();

 private:
  bool dark_;
};

}  // namespace corvane
