#pragma once
// The process guard module's panel: where the guard's set-up stands, step by step (done, under
// way, failed, not yet), what stands in its way with the button that acts on it, whether it
// watches and in which mode with its counts, the way to the Processes section in Geek mode and
// the switch for blocked-launch notices. The rows are pure; the model follows the guard's centre.
// Main thread.

#include <QtQml/qqmlregistration.h>

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <functional>
#include <string>
#include <vector>

#include "corvane/app/kit/Tone.hpp"
#include "corvane/app/modules/ModulePanelModels.hpp"
#include "corvane/app/modules/ProcessGuardCenter.hpp"

namespace corvane {

// Where a step stands; the current step of a stalled chain has failed.
enum class GuardStepState { done, current, failed, notYet };

struct GuardStepRow {
  GuardHealthStep step = GuardHealthStep::install;
  std::string title;
  std::string detail;
  // The state's raw name: "done", "current", "failed" or "notYet".
  std::string state;
  std::string stateText;
  GuardStepState kind = GuardStepState::notYet;
  // The mark's symbol once done or failed; a ring is drawn while there is none.
  std::string symbol;
  // The step to look at: under way or failed.
  bool emphasized = false;
  bool operator==(const GuardStepRow&) const = default;
};

// The four steps in order, each placed against the chain.
std::vector<GuardStepRow> guardStepRows(const GuardHealthChain& chain);

// How a step is drawn by its state: the mark (a check in the accent, a cross in red), the ring of
// the current step (filled amber) or of a step not reached (a tertiary outline), the title (quieter
// not reached) and the state word (red failed, amber current).
struct GuardStepLook {
  Tone mark = Tone::Accent;
  Tone ringFill = Tone::Clear;
  Tone ringOutline = Tone::Tertiary;
  Tone title = Tone::Primary;
  Tone stateWord = Tone::Secondary;
  bool operator==(const GuardStepLook&) const = default;
};
GuardStepLook guardStepLook(const std::string& state);

class ProcessGuardDetailModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the modules catalogue's model.")
  Q_PROPERTY(QString stepsTitle READ stepsTitle CONSTANT)
  Q_PROPERTY(QVariantList steps READ steps NOTIFY changed)
  Q_PROPERTY(QString modeTitle READ modeTitle CONSTANT)
  Q_PROPERTY(QString modeText READ modeText NOTIFY changed)
  Q_PROPERTY(bool watching READ watching NOTIFY changed)
  Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY changed)
  Q_PROPERTY(QString statusSubtitle READ statusSubtitle NOTIFY changed)
  Q_PROPERTY(corvane::tones::Tone shieldTone READ shieldTone NOTIFY changed)
  Q_PROPERTY(bool showsFailsOpen READ showsFailsOpen NOTIFY changed)
  Q_PROPERTY(QString failsOpenTitle READ failsOpenTitle CONSTANT)
  Q_PROPERTY(QString failsOpenHelp READ failsOpenHelp CONSTANT)
  Q_PROPERTY(bool hasIssue READ hasIssue NOTIFY changed)
  Q_PROPERTY(QString issueText READ issueText NOTIFY changed)
  Q_PROPERTY(corvane::tones::Tone issueTone READ issueTone NOTIFY changed)
  Q_PROPERTY(QString issueAction READ issueAction NOTIFY changed)
  Q_PROPERTY(bool showsOpenProcesses READ showsOpenProcesses NOTIFY changed)
  Q_PROPERTY(QString openProcessesTitle READ openProcessesTitle CONSTANT)
  Q_PROPERTY(QString notifyTitle READ notifyTitle CONSTANT)
  Q_PROPERTY(bool notifyBlocked READ notifyBlocked NOTIFY changed)

 public:
  // A step's state by name (`ProcessGuardDetailModel.StepCurrent`), in GuardStepState's order.
  enum StepState { StepDone, StepCurrent, StepFailed, StepNotYet };
  Q_ENUM(StepState)
  static StepState stateFor(GuardStepState state);

  // `installed` says whether the module is installed; the chain starts at the install step without.
  ProcessGuardDetailModel(ProcessGuardCenter* guard, std::function<bool()> installed, QObject* parent = nullptr);

  QString stepsTitle() const { return QStringLiteral("Setting up the guard"); }
  // Maps of step ("install", ...), title, detail, state and stateText, stepState, symbol, marked and
  // emphasized.
  QVariantList steps() const;
  QString modeTitle() const { return QStringLiteral("Mode"); }
  QString modeText() const;
  // Every step done.
  bool watching() const;
  // "Watching, Protect" once every step is done, else "Not watching yet".
  QString statusTitle() const;
  // "1,204 launches seen, 3 blocked." once watching, else "Finish the highlighted step above."
  QString statusSubtitle() const;
  // The shield: the accent once watching, secondary before.
  Tone shieldTone() const;
  // The "fails open" tag, once watching and while the guard says it lets late launches through.
  bool showsFailsOpen() const;
  QString failsOpenTitle() const { return QStringLiteral("fails open"); }
  QString failsOpenHelp() const {
    return QStringLiteral(
        "If the guard ever answers too late, this computer lets the program run instead of stalling.");
  }
  // The guard's health issue, as the Processes section shows it.
  bool hasIssue() const;
  QString issueText() const;
  Tone issueTone() const;
  QString issueAction() const;
  Q_INVOKABLE void runIssueAction();
  // "Open Processes", in Geek mode only.
  bool showsOpenProcesses() const { return geek_; }
  QString openProcessesTitle() const { return QStringLiteral("Open Processes"); }
  Q_INVOKABLE void openProcesses() { Q_EMIT openRequested(); }
  QString notifyTitle() const { return QStringLiteral("Notify when a program is blocked"); }
  bool notifyBlocked() const;
  Q_INVOKABLE void setNotifyBlocked(bool notify);
  void setGeekMode(bool geek);
  // What the banner's button runs (enabling the guard's unit); nothing in demo mode.
  void setActivate(std::function<void()> activate) { activate_ = std::move(activate); }
  void setLocale(QLocale locale) { locale_ = std::move(locale); }
  void refresh();

 Q_SIGNALS:
  void changed();
  // "Open Processes": the main window shows the Processes section.
  void openRequested();

 private:
  GuardHealthChain chain() const;

  QPointer<ProcessGuardCenter> guard_;
  std::function<bool()> installed_;
  QVariantList steps_;
  QString shown_;  // what the texts said when last signalled
  bool geek_ = false;
  std::function<void()> activate_;
  QLocale locale_;
};

}  // namespace corvane
