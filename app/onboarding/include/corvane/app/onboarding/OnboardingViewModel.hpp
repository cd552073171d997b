#pragma once
// The set-up guide's view model: the rail, the status and the current step for the latest
// snapshot, the user's fail-mode choice not yet confirmed, and the actions the step views call,
// which go to the application through `Actions`. Their outcome arrives as a new snapshot. Main
// thread.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>

#include "corvane/app/onboarding/OnboardingCoordinator.hpp"
#include "corvane/app/onboarding/OnboardingGuide.hpp"

namespace corvane {

class OnboardingViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the application")
  Q_PROPERTY(int step READ step NOTIFY changed)
  Q_PROPERTY(bool complete READ complete NOTIFY changed)
  Q_PROPERTY(QVariantList railRows READ railRows NOTIFY changed)
  Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
  // Where set-up stands, for the card beside a section.
  Q_PROPERTY(QString cardStepLine READ cardStepLine NOTIFY changed)
  // "spinner", "allow", "deny", "ask"; by name, and the verdict mark drawn unless the spinner.
  Q_PROPERTY(QString statusIndicator READ statusIndicator NOTIFY changed)
  Q_PROPERTY(Indicator indicator READ indicator NOTIFY changed)
  Q_PROPERTY(int statusVerdict READ statusVerdict NOTIFY changed)
  Q_PROPERTY(bool skipVisible READ skipVisible NOTIFY changed)
  // The current step: variant, view (a StepView), drawsDialog, title, lead, figureCaption, lines, figureNote, problem
  // (empty for none), problemAdvice (empty for none), waiting, buttons (action, title, kind, buttonKind, wide, tooltip,
  // isDefault), smallPrint. The rail's rows: number, title, detail, state, railState (a RailMark), problem, label.
  Q_PROPERTY(QVariantMap content READ content NOTIFY changed)
  Q_PROPERTY(QVariantList failModeCards READ failModeCards CONSTANT)
  Q_PROPERTY(QVariantList modeCards READ modeCards CONSTANT)
  // The chosen fail-mode card's value, empty before a choice; forgotten when the step is left.
  Q_PROPERTY(QString failModeSelection READ failModeSelection NOTIFY failModeSelectionChanged)
  Q_PROPERTY(bool continueEnabled READ continueEnabled NOTIFY failModeSelectionChanged)
  Q_PROPERTY(QString mode READ mode NOTIFY modeChanged)
  Q_PROPERTY(bool geekMode READ geekMode NOTIFY modeChanged)
  Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

 public:
  // The rail row's state by name (`OnboardingViewModel.RailCurrent`), in RailState's order.
  enum RailMark { RailDone, RailCurrent, RailUpcoming };
  Q_ENUM(RailMark)
  // The status row's indicator, in StatusIndicator's order.
  enum Indicator { SpinnerIndicator, AllowIndicator, DenyIndicator, AskIndicator };
  Q_ENUM(Indicator)
  // The view that draws a step's variant.
  enum StepView { InstallView, ApproveView, AllowView, FailModeView, DoneView };
  Q_ENUM(StepView)
  // A button's kind, in ButtonKind's order.
  enum ButtonStyle { PrimaryButton, WideButton, NormalButton, LinkButton };
  Q_ENUM(ButtonStyle)
  static RailMark markFor(RailState state);
  static Indicator indicatorFor(StatusIndicator indicator);
  static StepView viewFor(StepVariant variant);
  static ButtonStyle styleFor(ButtonKind kind);
  // Primary and wide buttons are the wide ones; normal and link the square ones.
  static bool isWide(ButtonKind kind) { return kind == ButtonKind::primary || kind == ButtonKind::wide; }

  struct Actions {
    // Starts the filter's service (the install and start steps).
    std::function<void()> activate;
    // Asks systemd again for the filter's state.
    std::function<void()> recheck;
    // Switches filtering on.
    std::function<void()> enableProtection;
    // The fail-mode sequence for "keepOpen" or "block".
    std::function<void(const std::string&)> chooseFailMode;
    // Stores the interface mode ("simple" or "geek").
    std::function<void(const std::string&)> setMode;
    // Opens the installed copy and leaves this one.
    std::function<void()> openInstalled;
    // Records completion ("Open Corvane").
    std::function<void()> finish;
  };

  OnboardingViewModel(OnboardingCoordinator* coordinator, Actions actions, QObject* parent = nullptr);

  void setSnapshot(const OnboardingSnapshot& snapshot);
  void setDemo(bool demo);
  void setRunsElsewhere(bool elsewhere);
  void setStoredMode(const QString& mode);
  const OnboardingSnapshot& snapshot() const { return snapshot_; }

  int step() const { return rawValue(snapshot_.step()); }
  bool complete() const { return snapshot_.isComplete(); }
  QVariantList railRows() const;
  QString statusLine() const;
  QString cardStepLine() const;
  QString statusIndicator() const;
  Indicator indicator() const;
  // The kit's VerdictStyle.Verdict of the mark: allow, deny, or ask for any other indicator.
  int statusVerdict() const;
  bool skipVisible() const { return !snapshot_.isComplete(); }
  QVariantMap content() const;
  QVariantList failModeCards() const;
  QVariantList modeCards() const;
  QString failModeSelection() const { return failModeSelection_; }
  bool continueEnabled() const { return demo_ || !failModeSelection_.isEmpty(); }
  QString mode() const { return mode_; }
  bool geekMode() const { return mode_ == QStringLiteral("geek"); }
  static QVariantMap texts();

  // The buttons of the steps, by their action names.
  Q_INVOKABLE void press(const QString& action);
  // Return: the current step's default button.
  Q_INVOKABLE void pressDefault();
  Q_INVOKABLE void act();
  Q_INVOKABLE void retry();
  Q_INVOKABLE void enableRetry();
  Q_INVOKABLE void openInstalled();
  Q_INVOKABLE void skipForNow();
  // The card's way back: the whole guide in the section's place again.
  Q_INVOKABLE void showWholeGuide();
  Q_INVOKABLE void finish();
  Q_INVOKABLE void selectFailMode(const QString& value);
  Q_INVOKABLE void confirmFailMode();
  Q_INVOKABLE void selectMode(const QString& value);

 Q_SIGNALS:
  void changed();
  void failModeSelectionChanged();
  void modeChanged();

 private:
  QPointer<OnboardingCoordinator> coordinator_;
  Actions actions_;
  OnboardingSnapshot snapshot_;
  bool demo_ = false;
  bool runsElsewhere_ = false;
  QString failModeSelection_;
  QString mode_ = QStringLiteral("simple");
};

}  // namespace corvane
