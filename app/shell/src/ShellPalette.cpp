#include "corvane/app/shell/ShellPalette.hpp"

namespace corvane {
namespace {

QString rgb(int red, int green, int blue, int alpha = 255) {
  return QString::asprintf("#%02X%02X%02X%02X", alpha, red, green, blue);
}

}  // namespace

ShellPalette::ShellPalette(bool dark, QObject* parent) : QObject(parent), dark_(dark) {}

void ShellPalette::setDark(bool dark) {
  if (dark == dark_) return;
  dark_ = dark;
  Q_EMIT changed();
}

QString ShellPalette::background() const { return dark_ ? rgb(20, 22, 26) : rgb(246, 247, 249); }
QString ShellPalette::surface() const { return dark_ ? rgb(25, 28, 33) : rgb(255, 255, 255); }
QString ShellPalette::well() const { return dark_ ? rgb(13, 15, 18) : rgb(227, 229, 232); }
QString ShellPalette::elevated() const { return dark_ ? rgb(39, 44, 52) : rgb(255, 255, 255); }
QString ShellPalette::hairline() const { return dark_ ? rgb(255, 255, 255, 18) : rgb(0, 0, 0, 26); }
QString ShellPalette::accent() const { return dark_ ? rgb(59, 130, 196) : rgb(24, 95, 165); }
QString ShellPalette::selection() const { return dark_ ? rgb(59, 130, 196, 64) : rgb(24, 95, 165, 38); }

QString ShellPalette::tone(int value) const {
  switch (static_cast<Tone>(value)) {
    case Tone::primary: return dark_ ? rgb(236, 238, 241) : rgb(24, 26, 30);
    case Tone::secondary: return dark_ ? rgb(236, 238, 241, 150) : rgb(24, 26, 30, 150);
    case Tone::tertiary: return dark_ ? rgb(236, 238, 241, 90) : rgb(24, 26, 30, 90);
    case Tone::accent: return accent();
    case Tone::amber: return dark_ ? rgb(240, 169, 58) : rgb(196, 120, 0);
    case Tone::red: return dark_ ? rgb(239, 79, 87) : rgb(215, 0, 21);
    case Tone::white: return rgb(255, 255, 255);
  }
  return rgb(255, 0, 255);
}

}  // namespace corvane
