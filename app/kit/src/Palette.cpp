#include "corvane/app/kit/Palette.hpp"

#include <QQmlEngine>

namespace corvane {

Palette::Palette(Appearance* appearance, QObject* parent) : QObject(parent), appearance_(appearance) {
  // The list is dropped before the signal: QML's bindings hear it ahead of any connection.
  if (appearance) {
    connect(appearance, &Appearance::changed, this, [this] {
      toneColors_.clear();
      Q_EMIT changed();
    });
  }
}

QColor Palette::toneColorFor(Tone tone, const AppearanceValues& v) {
  switch (tone) {
    case Tone::Primary: return textFor(v);
    case Tone::Secondary: return foregroundColor(ForegroundLevel::secondary, v);
    case Tone::Tertiary: return foregroundColor(ForegroundLevel::tertiary, v);
    case Tone::Accent: return brandColor(BrandColor::accent, v.dark);
    case Tone::Amber: return brandColor(BrandColor::rulesAmber, v.dark);
    case Tone::Red: return brandColor(BrandColor::red, v.dark);
    case Tone::White: return QColor(255, 255, 255);
    case Tone::Success: return brandColor(BrandColor::green, v.dark);
    case Tone::AmberMark: return brandColor(BrandColor::amber, v.dark);
    case Tone::Selection: return brandColor(BrandColor::selection, v.dark);
    case Tone::Quaternary: return foregroundColor(ForegroundLevel::quaternary, v);
    case Tone::AccentTint: return brandColor(BrandColor::accentTint, v.dark);
    case Tone::AmberTint: return brandColor(BrandColor::amberTint, v.dark);
    case Tone::RedTint: return brandColor(BrandColor::plateRedTint, v.dark);
    case Tone::Raised: return brandColor(BrandColor::raisedSurface, v.dark);
    case Tone::Clear: return QColor(Qt::transparent);
    case Tone::Hairline: return brandColor(BrandColor::hairline, v.dark);
    case Tone::PlateHairline: return brandColor(BrandColor::plateHairline, v.dark);
    case Tone::Well: return brandColor(BrandColor::well, v.dark);
    case Tone::Surface: return brandColor(BrandColor::surface, v.dark);
    case Tone::Elevated: return brandColor(BrandColor::elevated, v.dark);
    case Tone::SuggestionTint: return brandColor(BrandColor::suggestionTint, v.dark);
    case Tone::AmberOnTint: return brandColor(BrandColor::amberOnTint, v.dark);
    case Tone::RedOnTint: return brandColor(BrandColor::redOnTint, v.dark);
    case Tone::UnlitOutline: return brandColor(BrandColor::unlitOutline, v.dark);
    case Tone::SecondaryMark: return brandColor(BrandColor::secondaryText, v.dark);
    case Tone::DarkInk: return QColor::fromRgbF(0, 0, 0, 0.88f);
    case Tone::Purple: return brandColor(BrandColor::purple, v.dark);
    case Tone::Ochre: return brandColor(BrandColor::ochre, v.dark);
    case Tone::Background: return brandColor(BrandColor::background, v.dark);
    case Tone::Sheen: return brandColor(BrandColor::sheen, v.dark);
    case Tone::Scrim: return brandColor(BrandColor::scrim, v.dark);
    case Tone::BoxOutline: return hairlineBoxOutline(v);
    case Tone::AmberWash: return brandColor(BrandColor::amberWash, v.dark);
    case Tone::AmberRule: return brandColor(BrandColor::amberRule, v.dark);
    case Tone::AmberStrip: return brandColor(BrandColor::amberStrip, v.dark);
    case Tone::AmberRow: return brandColor(BrandColor::amberRow, v.dark);
    case Tone::AmberOutline: return brandColor(BrandColor::amberOutline, v.dark);
    case Tone::AccentWash: return brandColor(BrandColor::accentWash, v.dark);
    case Tone::AccentChip: return brandColor(BrandColor::accentChip, v.dark);
    case Tone::PlateAmber: return brandColor(BrandColor::plateAmber, v.dark);
    case Tone::KeyLegend: return brandColor(BrandColor::keyLegend, v.dark);
    case Tone::WellWash: return brandColor(BrandColor::wellWash, v.dark);
    case Tone::TextRule: return withOpacity(textFor(v), 0.7);
    case Tone::SparkArea: return brandColor(BrandColor::sparkArea, v.dark);
    case Tone::ThroughputArea: return brandColor(BrandColor::throughputArea, v.dark);
    case Tone::TerminalBackground: return brandColor(BrandColor::terminalBackground, v.dark);
    case Tone::TerminalOutline: return brandColor(BrandColor::terminalOutline, v.dark);
    case Tone::AmberTagOutline: return brandColor(BrandColor::amberTagOutline, v.dark);
    case Tone::AccentTagOutline: return brandColor(BrandColor::accentTagOutline, v.dark);
    case Tone::MapText: return brandColor(BrandColor::mapText, v.dark);
    case Tone::MapTextSecondary: return brandColor(BrandColor::mapTextSecondary, v.dark);
    case Tone::MapTextTertiary: return brandColor(BrandColor::mapTextTertiary, v.dark);
    case Tone::MapPlate: return brandColor(BrandColor::mapPlate, v.dark);
    case Tone::MapPlateOutline: return brandColor(BrandColor::mapPlateOutline, v.dark);
    case Tone::MapTooltip: return brandColor(BrandColor::mapTooltip, v.dark);
    case Tone::MapTooltipOutline: return brandColor(BrandColor::mapTooltipOutline, v.dark);
    case Tone::MapScanline: return brandColor(BrandColor::mapScanline, v.dark);
    case Tone::MapVignetteClear: return brandColor(BrandColor::mapVignetteClear, v.dark);
    case Tone::MapVignetteEdge: return brandColor(BrandColor::mapVignetteEdge, v.dark);
    case Tone::MapBlue: return brandColor(BrandColor::mapBlue, v.dark);
    case Tone::MapAmber: return brandColor(BrandColor::mapAmber, v.dark);
    case Tone::MapRed: return brandColor(BrandColor::mapRed, v.dark);
    case Tone::ComposerAccent: return brandColor(BrandColor::composerAccent, v.dark);
    case Tone::ComposerAccentFill: return brandColor(BrandColor::composerAccentFill, v.dark);
    case Tone::RedFill: return brandColor(BrandColor::redFill, v.dark);
  }
  return QColor(255, 0, 255);
}

QVariantList Palette::toneColors() const {
  if (toneColors_.isEmpty()) {
    toneColors_.reserve(std::size(allTones));
    for (const Tone tone : allTones) toneColors_.push_back(toneColor(tone));
  }
  return toneColors_;
}

QColor Palette::textFor(const AppearanceValues& v) { return foregroundColor(ForegroundLevel::primary, v); }

Palette* Palette::create(QQmlEngine* engine, QJSEngine*) {
  // Owned by the engine, which destroys its singletons with itself.
  return new Palette(Appearance::of(engine));
}

}  // namespace corvane
