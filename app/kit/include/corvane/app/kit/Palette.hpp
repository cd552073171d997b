#pragma once
// The application's one palette: the kit's colours for the current appearance (light or dark,
// normal or increased contrast) as the QML singleton `Colors` of Corvane.Kit
// (`color: Colors.brandAccent`; QtQuick has a type named Palette already), so views never write a
// colour. The values are those of BrandColors.hpp; this object re-reads them when the appearance
// changes. A view model's tone becomes a colour through `Colors.toneColors[tone]`: a property, so
// the binding follows the appearance (a method call would not be re-evaluated).

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include "corvane/app/kit/Appearance.hpp"
#include "corvane/app/kit/BrandColors.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {

class Palette : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Colors)
  QML_SINGLETON
  Q_PROPERTY(QColor window READ window NOTIFY changed)
  Q_PROPERTY(QColor surface READ surface NOTIFY changed)
  Q_PROPERTY(QColor separator READ separator NOTIFY changed)
  Q_PROPERTY(QColor text READ text NOTIFY changed)
  Q_PROPERTY(QColor secondaryText READ secondaryText NOTIFY changed)
  Q_PROPERTY(QColor tertiaryText READ tertiaryText NOTIFY changed)
  Q_PROPERTY(QColor quaternaryText READ quaternaryText NOTIFY changed)
  Q_PROPERTY(QColor accent READ accent NOTIFY changed)
  Q_PROPERTY(QColor boxOutline READ boxOutline NOTIFY changed)
  Q_PROPERTY(QColor brandAccent READ brandAccent NOTIFY changed)
  Q_PROPERTY(QColor brandAccentDeep READ brandAccentDeep NOTIFY changed)
  Q_PROPERTY(QColor brandAmber READ brandAmber NOTIFY changed)
  Q_PROPERTY(QColor brandRed READ brandRed NOTIFY changed)
  Q_PROPERTY(QColor brandBackground READ brandBackground NOTIFY changed)
  Q_PROPERTY(QColor brandSurface READ brandSurface NOTIFY changed)
  Q_PROPERTY(QColor brandRaisedSurface READ brandRaisedSurface NOTIFY changed)
  Q_PROPERTY(QColor brandWell READ brandWell NOTIFY changed)
  Q_PROPERTY(QColor brandElevated READ brandElevated NOTIFY changed)
  Q_PROPERTY(QColor brandHairline READ brandHairline NOTIFY changed)
  Q_PROPERTY(QColor brandSheen READ brandSheen NOTIFY changed)
  Q_PROPERTY(QColor brandSelection READ brandSelection NOTIFY changed)
  Q_PROPERTY(QColor brandSecondaryText READ brandSecondaryText NOTIFY changed)
  Q_PROPERTY(QColor plateHairline READ plateHairline NOTIFY changed)
  Q_PROPERTY(QColor accentTint READ accentTint NOTIFY changed)
  Q_PROPERTY(QColor amberTint READ amberTint NOTIFY changed)
  Q_PROPERTY(QColor rulesAmber READ rulesAmber NOTIFY changed)
  Q_PROPERTY(QColor plateAmber READ plateAmber NOTIFY changed)
  Q_PROPERTY(QColor plateAmberTint READ plateAmberTint NOTIFY changed)
  Q_PROPERTY(QColor plateAccentTint READ plateAccentTint NOTIFY changed)
  Q_PROPERTY(QColor plateRedTint READ plateRedTint NOTIFY changed)
  Q_PROPERTY(QColor plateLine READ plateLine NOTIFY changed)
  Q_PROPERTY(QColor suggestionTint READ suggestionTint NOTIFY changed)
  Q_PROPERTY(QColor amberOnTint READ amberOnTint NOTIFY changed)
  Q_PROPERTY(QColor redOnTint READ redOnTint NOTIFY changed)
  Q_PROPERTY(QColor unlitOutline READ unlitOutline NOTIFY changed)
  Q_PROPERTY(QColor scrim READ scrim NOTIFY changed)
  // Marks and fills drawn at a strength of their own, and the terminal's picture (BrandColors.hpp).
  Q_PROPERTY(QColor amberOutline READ amberOutline NOTIFY changed)
  Q_PROPERTY(QColor amberWash READ amberWash NOTIFY changed)
  Q_PROPERTY(QColor amberRule READ amberRule NOTIFY changed)
  Q_PROPERTY(QColor amberStrip READ amberStrip NOTIFY changed)
  Q_PROPERTY(QColor amberRow READ amberRow NOTIFY changed)
  Q_PROPERTY(QColor amberTagOutline READ amberTagOutline NOTIFY changed)
  Q_PROPERTY(QColor accentWash READ accentWash NOTIFY changed)
  Q_PROPERTY(QColor accentChip READ accentChip NOTIFY changed)
  Q_PROPERTY(QColor accentTagOutline READ accentTagOutline NOTIFY changed)
  Q_PROPERTY(QColor sparkArea READ sparkArea NOTIFY changed)
  Q_PROPERTY(QColor throughputArea READ throughputArea NOTIFY changed)
  Q_PROPERTY(QColor wellWash READ wellWash NOTIFY changed)
  Q_PROPERTY(QColor keyLegend READ keyLegend NOTIFY changed)
  Q_PROPERTY(QColor terminalBackground READ terminalBackground NOTIFY changed)
  Q_PROPERTY(QColor terminalOutline READ terminalOutline NOTIFY changed)
  Q_PROPERTY(QColor terminalText READ terminalText NOTIFY changed)
  Q_PROPERTY(QColor terminalDim READ terminalDim NOTIFY changed)
  Q_PROPERTY(QColor terminalBlue READ terminalBlue NOTIFY changed)
  Q_PROPERTY(QColor terminalRed READ terminalRed NOTIFY changed)
  // The line of a waterfall's total: the text's ink at 70 %.
  Q_PROPERTY(QColor textRule READ textRule NOTIFY changed)
  // Each tone's colour, indexed by the Tone value.
  Q_PROPERTY(QVariantList toneColors READ toneColors NOTIFY changed)

 public:
  explicit Palette(Appearance* appearance, QObject* parent = nullptr);

  // Section panes' background (brandBackground).
  QColor window() const { return brandBackground(); }
  // A box's fill (brandSurface).
  QColor surface() const { return brandSurface(); }
  // Lines between rows: the hairline, stronger with increased contrast.
  QColor separator() const { return boxOutline(); }
  // The levels of the foreground style.
  QColor text() const { return textFor(values()); }
  QColor secondaryText() const { return foregroundColor(ForegroundLevel::secondary, values()); }
  QColor tertiaryText() const { return foregroundColor(ForegroundLevel::tertiary, values()); }
  QColor quaternaryText() const { return foregroundColor(ForegroundLevel::quaternary, values()); }
  QColor accent() const { return brandAccent(); }
  // The outline of a hairline box for the current contrast.
  QColor boxOutline() const { return hairlineBoxOutline(values()); }

  QColor brandAccent() const { return brand(BrandColor::accent); }
  QColor brandAccentDeep() const { return brand(BrandColor::accentDeep); }
  QColor brandAmber() const { return brand(BrandColor::amber); }
  QColor brandRed() const { return brand(BrandColor::red); }
  QColor brandBackground() const { return brand(BrandColor::background); }
  QColor brandSurface() const { return brand(BrandColor::surface); }
  QColor brandRaisedSurface() const { return brand(BrandColor::raisedSurface); }
  QColor brandWell() const { return brand(BrandColor::well); }
  QColor brandElevated() const { return brand(BrandColor::elevated); }
  QColor brandHairline() const { return brand(BrandColor::hairline); }
  QColor brandSheen() const { return brand(BrandColor::sheen); }
  QColor brandSelection() const { return brand(BrandColor::selection); }
  QColor brandSecondaryText() const { return brand(BrandColor::secondaryText); }
  QColor plateHairline() const { return brand(BrandColor::plateHairline); }
  QColor accentTint() const { return brand(BrandColor::accentTint); }
  QColor amberTint() const { return brand(BrandColor::amberTint); }
  QColor rulesAmber() const { return brand(BrandColor::rulesAmber); }
  QColor plateAmber() const { return brand(BrandColor::plateAmber); }
  QColor plateAmberTint() const { return brand(BrandColor::plateAmberTint); }
  QColor plateAccentTint() const { return brand(BrandColor::plateAccentTint); }
  QColor plateRedTint() const { return brand(BrandColor::plateRedTint); }
  QColor plateLine() const { return brand(BrandColor::plateLine); }
  QColor suggestionTint() const { return brand(BrandColor::suggestionTint); }
  QColor amberOnTint() const { return brand(BrandColor::amberOnTint); }
  QColor redOnTint() const { return brand(BrandColor::redOnTint); }
  QColor unlitOutline() const { return brand(BrandColor::unlitOutline); }
  QColor scrim() const { return brand(BrandColor::scrim); }

  QColor amberOutline() const { return brand(BrandColor::amberOutline); }
  QColor amberWash() const { return brand(BrandColor::amberWash); }
  QColor amberRule() const { return brand(BrandColor::amberRule); }
  QColor amberStrip() const { return brand(BrandColor::amberStrip); }
  QColor amberRow() const { return brand(BrandColor::amberRow); }
  QColor amberTagOutline() const { return brand(BrandColor::amberTagOutline); }
  QColor accentWash() const { return brand(BrandColor::accentWash); }
  QColor accentChip() const { return brand(BrandColor::accentChip); }
  QColor accentTagOutline() const { return brand(BrandColor::accentTagOutline); }
  QColor sparkArea() const { return brand(BrandColor::sparkArea); }
  QColor throughputArea() const { return brand(BrandColor::throughputArea); }
  QColor wellWash() const { return brand(BrandColor::wellWash); }
  QColor keyLegend() const { return brand(BrandColor::keyLegend); }
  QColor terminalBackground() const { return brand(BrandColor::terminalBackground); }
  QColor terminalOutline() const { return brand(BrandColor::terminalOutline); }
  QColor terminalText() const { return brand(BrandColor::terminalText); }
  QColor terminalDim() const { return brand(BrandColor::terminalDim); }
  QColor terminalBlue() const { return brand(BrandColor::terminalBlue); }
  QColor terminalRed() const { return brand(BrandColor::terminalRed); }
  QColor textRule() const { return withOpacity(text(), 0.7); }

  // A view model's tone in the current appearance.
  QColor toneColor(Tone tone) const { return toneColorFor(tone, values()); }
  QVariantList toneColors() const;

  static QColor toneColorFor(Tone tone, const AppearanceValues& values);
  // The primary text colour for given values, for C++ that draws (the tray icon).
  static QColor textFor(const AppearanceValues& values);

  static Palette* create(QQmlEngine* engine, QJSEngine* script);

 Q_SIGNALS:
  void changed();

 private:
  AppearanceValues values() const { return appearance_ ? appearance_->values() : AppearanceValues{}; }
  QColor brand(BrandColor name) const { return brandColor(name, values().dark); }
  QPointer<Appearance> appearance_;
  // Every tone's colour, read by each toned item of every view: worked out once per appearance.
  mutable QVariantList toneColors_;
};

}  // namespace corvane
