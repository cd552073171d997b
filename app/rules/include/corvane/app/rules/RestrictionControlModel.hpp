#pragma once
// The restriction controls (Network Lock, Travel Mode). Turning a restriction on asks first
// (`confirming`), turning it off never does; each change is a copy of the whole settings handed to
// the rules client. A change the filter did not take shows in `errorText` until the next change.
// Main thread.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include "corvane/app/filtercontrol/FilterSettingsState.hpp"
#include "corvane/app/kit/Tone.hpp"
#include "corvane/app/rules/RulesLists.hpp"

namespace corvane {

// The fixed texts of a restriction.
struct RestrictionTexts {
  std::string name;
  std::string symbolOff;
  std::string symbolOn;
  std::string help;
  std::string shortcut;  // "Ctrl+Shift+L"
  std::string dialogTitle;
  std::string confirmTitle;
  bool confirmDestructive = false;
  std::string message;
  std::string explanation;  // the restriction panel's sentence
  std::string panelSymbol;
};
RestrictionTexts restrictionTexts(RestrictionMode mode);

class RestrictionControlModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the rules views\' owners.")
  Q_PROPERTY(bool isOn READ isOn NOTIFY changed)
  Q_PROPERTY(bool confirming READ confirming NOTIFY changed)
  Q_PROPERTY(bool isLock READ isLock CONSTANT)
  // A lock in red, a restriction in the amber mark; the toggle filled with the on-tint and drawn in
  // that tone while on, quiet while off.
  Q_PROPERTY(corvane::tones::Tone tint READ tint CONSTANT)
  // The glow button's tint: the lock glows red, a restriction amber.
  Q_PROPERTY(corvane::tones::Tone glowTint READ glowTint CONSTANT)
  Q_PROPERTY(corvane::tones::Tone toggleFill READ toggleFill NOTIFY changed)
  Q_PROPERTY(corvane::tones::Tone toggleOutline READ toggleOutline NOTIFY changed)
  Q_PROPERTY(corvane::tones::Tone toggleText READ toggleText NOTIFY changed)
  Q_PROPERTY(QString name READ name CONSTANT)
  Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
  Q_PROPERTY(QString panelSymbol READ panelSymbol CONSTANT)
  Q_PROPERTY(QString help READ help CONSTANT)
  Q_PROPERTY(QString shortcut READ shortcut CONSTANT)
  Q_PROPERTY(QString dialogTitle READ dialogTitle CONSTANT)
  Q_PROPERTY(QString confirmTitle READ confirmTitle CONSTANT)
  Q_PROPERTY(bool confirmDestructive READ confirmDestructive CONSTANT)
  Q_PROPERTY(QString message READ message CONSTANT)
  Q_PROPERTY(QString explanation READ explanation CONSTANT)
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

 public:
  RestrictionControlModel(FilterSettingsState* rules, RestrictionMode mode, QObject* parent = nullptr);

  bool isOn() const;
  bool confirming() const { return confirming_; }
  bool isLock() const { return mode_ == RestrictionMode::lock; }
  Tone tint() const { return isLock() ? Tone::Red : Tone::AmberMark; }
  Tone glowTint() const;
  Tone toggleFill() const;
  Tone toggleOutline() const { return isOn() ? tint() : Tone::Hairline; }
  Tone toggleText() const { return isOn() ? tint() : Tone::Primary; }
  QString name() const { return QString::fromStdString(texts_.name); }
  QString symbol() const;
  QString panelSymbol() const { return QString::fromStdString(texts_.panelSymbol); }
  QString help() const { return QString::fromStdString(texts_.help); }
  QString shortcut() const { return QString::fromStdString(texts_.shortcut); }
  QString dialogTitle() const { return QString::fromStdString(texts_.dialogTitle); }
  QString confirmTitle() const { return QString::fromStdString(texts_.confirmTitle); }
  bool confirmDestructive() const { return texts_.confirmDestructive; }
  QString message() const { return QString::fromStdString(texts_.message); }
  QString explanation() const { return QString::fromStdString(texts_.explanation); }
  QString accessibilityValue() const { return isOn() ? QStringLiteral("On") : QStringLiteral("Off"); }
  QString errorText() const { return errorText_; }

  // A switch or button asks for `on`: off applies at once, on opens the confirmation.
  Q_INVOKABLE void request(bool on);
  // The opposite of the current value (the buttons and the shortcut).
  Q_INVOKABLE void toggle() { request(!isOn()); }
  Q_INVOKABLE void confirm();
  Q_INVOKABLE void cancel();

 Q_SIGNALS:
  void changed();

 private:
  void apply(bool on);

  QPointer<FilterSettingsState> rules_;
  RestrictionMode mode_;
  RestrictionTexts texts_;
  bool confirming_ = false;
  bool awaitingOutcome_ = false;
  QString errorText_;
};

}  // namespace corvane
