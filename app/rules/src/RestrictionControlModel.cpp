#include "corvane/app/rules/RestrictionControlModel.hpp"

namespace corvane {

RestrictionTexts restrictionTexts(RestrictionMode mode) {
  RestrictionTexts texts;
  if (mode == RestrictionMode::lock) {
    texts.name = "Network Lock";
    texts.symbolOff = "lock.shield";
    texts.symbolOn = "lock.shield.fill";
    texts.help = "Cut this computer off the network completely (Ctrl+Shift+L)";
    texts.shortcut = "Ctrl+Shift+L";
    texts.confirmDestructive = true;
    texts.message =
        "Every connection is cut, including apps your rules allow and connections already open. This computer behaves "
        "as "
        "if its network were unplugged until you turn Network Lock off.";
    texts.explanation = "Full cutoff, as if the cable were unplugged. Open connections drop too.";
    texts.panelSymbol = "lock";
  } else {
    texts.name = "Travel Mode";
    texts.symbolOff = "airplane";
    texts.symbolOn = "airplane";
    texts.help = "Allow only what your rules allow, ask nothing (Ctrl+Shift+T)";
    texts.shortcut = "Ctrl+Shift+T";
    texts.message =
        "Only connections a rule allows get through. Everything else is blocked, including system services, package "
        "updates and time sync, and Corvane does not ask. Turn it off the same way.";
    texts.explanation = "Only what your rules allow gets through. Nothing asks. For hotel and airport Wi-Fi.";
    texts.panelSymbol = "airplane";
  }
  texts.dialogTitle = "Turn on " + texts.name + "?";
  texts.confirmTitle = "Turn On " + texts.name;
  return texts;
}

RestrictionControlModel::RestrictionControlModel(FilterSettingsState* rules, RestrictionMode mode, QObject* parent)
    : QObject(parent), rules_(rules), mode_(mode), texts_(restrictionTexts(mode)) {
  if (!rules_) return;
  connect(rules_, &FilterSettingsState::settingsChanged, this, &RestrictionControlModel::changed);
  connect(rules_, &FilterSettingsState::settingsNotApplied, this, [this](const QString& message) {
    // Only the outcome of this control's own change is shown here.
    if (!awaitingOutcome_) return;
    errorText_ = texts_.name.empty() ? message : QString::fromStdString(texts_.name) + QStringLiteral(": ") + message;
    Q_EMIT changed();
  });
}

Tone RestrictionControlModel::glowTint() const { return isLock() ? Tone::Red : Tone::AmberMark; }

Tone RestrictionControlModel::toggleFill() const {
  if (!isOn()) return Tone::Raised;
  return isLock() ? Tone::RedOnTint : Tone::AmberOnTint;
}

bool RestrictionControlModel::isOn() const {
  if (!rules_) return false;
  return mode_ == RestrictionMode::lock ? rules_->settings().networkLock : rules_->settings().travelMode;
}

QString RestrictionControlModel::symbol() const {
  return QString::fromStdString(isOn() ? texts_.symbolOn : texts_.symbolOff);
}

void RestrictionControlModel::request(bool on) {
  if (on) {
    if (isOn() || confirming_) return;
    confirming_ = true;
    Q_EMIT changed();
    return;
  }
  apply(false);
}

void RestrictionControlModel::confirm() {
  if (!confirming_) return;
  confirming_ = false;
  apply(true);
  Q_EMIT changed();
}

void RestrictionControlModel::cancel() {
  if (!confirming_) return;
  confirming_ = false;
  Q_EMIT changed();
}

void RestrictionControlModel::apply(bool on) {
  if (!rules_) return;
  FilterSettings copy = rules_->settings();
  (mode_ == RestrictionMode::lock ? copy.networkLock : copy.travelMode) = on;
  const bool hadError = !errorText_.isEmpty();
  errorText_.clear();
  // The sender reports a failure that is known at once synchronously; later ones arrive later.
  awaitingOutcome_ = true;
  rules_->updateSettings(copy);
  if (hadError && errorText_.isEmpty()) Q_EMIT changed();
}

}  // namespace corvane
