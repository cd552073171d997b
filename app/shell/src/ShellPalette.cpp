#include "corvane/app/shell/ShellPalette.hpp"

#include <QColor>

#include "corvane/app/kit/BrandColors.hpp"

namespace corvane {
namespace {

QString named(QColor color) { return color.name(QColor::HexArgb).toUpper(); }

}  // namespace

ShellPalette::ShellPalette(bool dark, QObject* parent) : QObject(parent), dark_(dark) {}

void ShellPalette::setDark(bool dark) {
  if (dark == dark_) return;
  dark_ = dark;
  Q_EMIT changed();
}

// The kit's brand palette is the one source of the colours; this only names them for the shell.
QString ShellPalette::background() const { return named(brandColor(BrandColor::background, dark_)); }
QString ShellPalette::surface() const { return named(brandColor(BrandColor::surface, dark_)); }
QString ShellPalette::well() const { return named(brandColor(BrandColor::well, dark_)); }
QString ShellPalette::elevated() const { return named(brandColor(BrandColor::elevated, dark_)); }
QString ShellPalette::hairline() const { return named(brandColor(BrandColor::hairline, dark_)); }
QString ShellPalette::accent() const { return named(brandColor(BrandColor::accent, dark_)); }
QString ShellPalette::selection() const { return named(brandColor(BrandColor::accentTint, dark_)); }

QString ShellPalette::tone(int value) const {
  const AppearanceValues appearance{.dark = dark_};
  switch (static_cast<Tone>(value)) {
    case Tone::primary: return named(foregroundColor(ForegroundLevel::primary, appearance));
    case Tone::secondary: return named(foregroundColor(ForegroundLevel::secondary, appearance));
    case Tone::tertiary: return named(foregroundColor(ForegroundLevel::tertiary, appearance));
    case Tone::accent: return accent();
    case Tone::amber: return named(brandColor(BrandColor::rulesAmber, dark_));
    case Tone::red: return named(brandColor(BrandColor::red, dark_));
    case Tone::white: return named(QColor(255, 255, 255));
  }
  return named(QColor(255, 0, 255));
}

}  // namespace corvane
