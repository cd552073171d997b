#include "corvane/app/onboarding/OnboardingViewModel.hpp"

#include "corvane/app/kit/VerdictChartsQml.hpp"
#include "corvane/app/onboarding/OnboardingTexts.hpp"

namespace corvane {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

QString stateName(RailState state) {
  switch (state) {
    case RailState::done: return QStringLiteral("done");
    case RailState::current: return QStringLiteral("current");
    case RailState::upcoming: return QStringLiteral("upcoming");
  }
  return {};
}

QString kindName(ButtonKind kind) {
  switch (kind) {
    case ButtonKind::primary: return QStringLiteral("primary");
    case ButtonKind::wide: return QStringLiteral("wide");
    case ButtonKind::normal: return QStringLiteral("normal");
    case ButtonKind::link: return QStringLiteral("link");
  }
  return {};
}

QString variantName(StepVariant variant) {
  switch (variant) {
    case StepVariant::install: return QStringLiteral("install");
    case StepVariant::elsewhere: return QStringLiteral("elsewhere");
    case StepVariant::start: return QStringLiteral("start");
    case StepVariant::restart: return QStringLiteral("restart");
    case StepVariant::allow: return QStringLiteral("allow");
    case StepVariant::failMode: return QStringLiteral("failMode");
    case StepVariant::done: return QStringLiteral("done");
  }
  return {};
}

QVariantList cardsList(const std::vector<ChoiceCard>& cards) {
  QVariantList list;
  for (const ChoiceCard& card : cards) {
    list.append(QVariantMap{{"value", q(card.value)},
                            {"title", q(card.title)},
                            {"description", q(card.description)},
                            {"caveat", q(card.caveat)}});
  }
  return list;
}

void run(const std::function<void()>& action) {
  if (action) action();
}

}  // namespace

OnboardingViewModel::OnboardingViewModel(OnboardingCoordinator* coordinator, Actions actions, QObject* parent)
    : QObject(parent), coordinator_(coordinator), actions_(std::move(actions)) {}

void OnboardingViewModel::setSnapshot(const OnboardingSnapshot& snapshot) {
  if (snapshot == snapshot_) return;
  const bool leftFailMode = snapshot_.step() == OnboardingStep::failMode && snapshot.step() != OnboardingStep::failMode;
  snapshot_ = snapshot;
  if (leftFailMode && !failModeSelection_.isEmpty()) {
    failModeSelection_.clear();
    Q_EMIT failModeSelectionChanged();
  }
  Q_EMIT changed();
}

void OnboardingViewModel::setDemo(bool demo) {
  if (demo == demo_) return;
  demo_ = demo;
  Q_EMIT changed();
  Q_EMIT failModeSelectionChanged();
}

void OnboardingViewModel::setRunsElsewhere(bool elsewhere) {
  if (elsewhere == runsElsewhere_) return;
  runsElsewhere_ = elsewhere;
  Q_EMIT changed();
}

void OnboardingViewModel::setStoredMode(const QString& mode) {
  const QString value = mode == QStringLiteral("geek") ? mode : QStringLiteral("simple");
  if (value == mode_) return;
  mode_ = value;
  Q_EMIT modeChanged();
}

QVariantList OnboardingViewModel::railRows() const {
  QVariantList rows;
  for (const RailRowContent& row : corvane::railRows(snapshot_)) {
    rows.append(QVariantMap{{"number", rawValue(row.step) + 1},
                            {"title", q(row.title)},
                            {"detail", q(row.detail)},
                            {"state", stateName(row.state)},
                            {"railState", markFor(row.state)},
                            {"problem", row.problem},
                            {"markerTone", QVariant::fromValue(railMarkerTone(row))},
                            {"titleTone", QVariant::fromValue(railTitleTone(row))},
                            {"numberTone", QVariant::fromValue(railNumberTone(row))},
                            {"label", q(row.accessibleLabel)}});
  }
  return rows;
}

QString OnboardingViewModel::statusLine() const { return q(corvane::statusLine(snapshot_)); }
QString OnboardingViewModel::cardStepLine() const { return q(corvane::cardStepLine(snapshot_)); }

QString OnboardingViewModel::statusIndicator() const {
  switch (corvane::statusIndicator(snapshot_)) {
    case StatusIndicator::spinner: return QStringLiteral("spinner");
    case StatusIndicator::allow: return QStringLiteral("allow");
    case StatusIndicator::deny: return QStringLiteral("deny");
    case StatusIndicator::ask: return QStringLiteral("ask");
  }
  return {};
}

OnboardingViewModel::Indicator OnboardingViewModel::indicator() const {
  return indicatorFor(corvane::statusIndicator(snapshot_));
}

int OnboardingViewModel::statusVerdict() const {
  switch (corvane::statusIndicator(snapshot_)) {
    case StatusIndicator::allow: return VerdictStyle::Allow;
    case StatusIndicator::deny: return VerdictStyle::Deny;
    case StatusIndicator::spinner:
    case StatusIndicator::ask: return VerdictStyle::Ask;
  }
  return VerdictStyle::Ask;
}

OnboardingViewModel::RailMark OnboardingViewModel::markFor(RailState state) {
  switch (state) {
    case RailState::done: return RailDone;
    case RailState::current: return RailCurrent;
    case RailState::upcoming: return RailUpcoming;
  }
  return RailUpcoming;
}

OnboardingViewModel::Indicator OnboardingViewModel::indicatorFor(StatusIndicator indicator) {
  switch (indicator) {
    case StatusIndicator::spinner: return SpinnerIndicator;
    case StatusIndicator::allow: return AllowIndicator;
    case StatusIndicator::deny: return DenyIndicator;
    case StatusIndicator::ask: return AskIndicator;
  }
  return AskIndicator;
}

OnboardingViewModel::StepView OnboardingViewModel::viewFor(StepVariant variant) {
  switch (variant) {
    case StepVariant::install:
    case StepVariant::elsewhere: return InstallView;
    case StepVariant::start:
    case StepVariant::restart: return ApproveView;
    case StepVariant::allow: return AllowView;
    case StepVariant::failMode: return FailModeView;
    case StepVariant::done: return DoneView;
  }
  return DoneView;
}

OnboardingViewModel::ButtonStyle OnboardingViewModel::styleFor(ButtonKind kind) {
  switch (kind) {
    case ButtonKind::primary: return PrimaryButton;
    case ButtonKind::wide: return WideButton;
    case ButtonKind::normal: return NormalButton;
    case ButtonKind::link: return LinkButton;
  }
  return NormalButton;
}

QVariantMap OnboardingViewModel::content() const {
  const StepContent c = stepContent(snapshot_, demo_, runsElsewhere_);
  QVariantList lines;
  for (const std::string& line : c.lines) lines.append(q(line));
  QVariantList buttons;
  for (const GuideButton& b : c.buttons) {
    buttons.append(QVariantMap{{"action", q(b.action)},
                               {"title", q(b.title)},
                               {"kind", kindName(b.kind)},
                               {"buttonKind", styleFor(b.kind)},
                               {"wide", isWide(b.kind)},
                               {"tooltip", q(b.tooltip)},
                               {"isDefault", b.isDefault}});
  }
  return {{"step", rawValue(c.step)},
          {"variant", variantName(c.variant)},
          {"view", viewFor(c.variant)},
          // Starting the service asks for a password, so its step shows the dialog's drawing.
          {"drawsDialog", c.variant == StepVariant::start},
          {"title", q(c.title)},
          {"lead", q(c.lead)},
          {"figureCaption", q(c.figureCaption)},
          {"lines", lines},
          {"figureNote", q(c.figureNote)},
          {"problem", c.problem ? q(*c.problem) : QString()},
          {"problemAdvice", c.problemAdvice ? q(*c.problemAdvice) : QString()},
          {"waiting", q(c.waiting)},
          {"buttons", buttons},
          {"smallPrint", q(c.smallPrint)}};
}

QVariantList OnboardingViewModel::failModeCards() const { return cardsList(corvane::failModeCards()); }
QVariantList OnboardingViewModel::modeCards() const { return cardsList(interfaceModeCards()); }

QVariantMap OnboardingViewModel::texts() {
  QVariantMap t = OnboardingTexts::texts();
  t.insert({{"railCaption", QStringLiteral("Setup, about a minute")},
            {"brandName", QStringLiteral("Corvane")},
            {"brandLine", QStringLiteral("Outbound firewall by Quillot")},
            {"skip", QStringLiteral("Skip for now")},
            {"cardHeading", QStringLiteral("Set up Corvane")},
            {"showGuide", QStringLiteral("Show the Guide")},
            {"skipTooltip", QStringLiteral("Open Corvane without protection. The guide comes back on the next launch "
                                           "until the filter runs.")},
            {"continue", QStringLiteral("Continue")},
            {"openCorvane", QStringLiteral("Open Corvane")},
            {"dialogTitle", QStringLiteral("Authentication Required")},
            {"dialogMessage", QStringLiteral("Corvane wants to switch its network protection on or off, or to start "
                                             "its filter. Authentication is required to make this change.")},
            {"dialogPassword", QStringLiteral("Password")},
            {"dialogCancel", QStringLiteral("Cancel")},
            {"dialogConfirm", QStringLiteral("Authenticate")},
            {"dialogLabel", QStringLiteral("This computer's password dialog: Corvane wants to change its network "
                                           "protection. Enter your password and choose Authenticate.")}});
  return t;
}

void OnboardingViewModel::press(const QString& action) {
  if (action == QStringLiteral("act"))
    act();
  else if (action == QStringLiteral("retry"))
    retry();
  else if (action == QStringLiteral("enableRetry"))
    enableRetry();
  else if (action == QStringLiteral("openInstalled"))
    openInstalled();
}

void OnboardingViewModel::pressDefault() {
  const StepContent c = stepContent(snapshot_, demo_, runsElsewhere_);
  if (c.variant == StepVariant::failMode) return confirmFailMode();
  if (c.variant == StepVariant::done) return finish();
  for (const GuideButton& button : c.buttons) {
    if (button.isDefault) return press(q(button.action));
  }
}

void OnboardingViewModel::act() {
  if (!demo_) run(actions_.activate);
}

void OnboardingViewModel::retry() {
  if (!demo_) run(actions_.recheck);
}

void OnboardingViewModel::enableRetry() {
  if (demo_) return;
  if (coordinator_) coordinator_->setRequestedFilterEnable();
  run(actions_.enableProtection);
}

void OnboardingViewModel::openInstalled() {
  if (!demo_) run(actions_.openInstalled);
}

void OnboardingViewModel::skipForNow() {
  if (coordinator_) coordinator_->skipForNow();
}

void OnboardingViewModel::showWholeGuide() {
  if (coordinator_) coordinator_->setPresented(true);
}

void OnboardingViewModel::finish() { run(actions_.finish); }

void OnboardingViewModel::selectFailMode(const QString& value) {
  if (value != QStringLiteral("keepOpen") && value != QStringLiteral("block")) return;
  if (value == failModeSelection_) return;
  failModeSelection_ = value;
  Q_EMIT failModeSelectionChanged();
}

void OnboardingViewModel::confirmFailMode() {
  if (demo_ || failModeSelection_.isEmpty()) return;
  if (actions_.chooseFailMode) actions_.chooseFailMode(failModeSelection_.toStdString());
}

void OnboardingViewModel::selectMode(const QString& value) {
  if (value != QStringLiteral("simple") && value != QStringLiteral("geek")) return;
  if (actions_.setMode) actions_.setMode(value.toStdString());
  setStoredMode(value);
}

}  // namespace corvane
