#pragma once
// The process guard module's panel: where the guard's set-up stands, step by step (done, under
// way, failed, not yet), its mode once it watches, and a note while this copy has no guard to
// report. The rows are pure; the model follows the guard's centre. Main thread.

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <functional>
#include <string>
#include <vector>

#include "corvane/app/kit/Tone.hpp"
#include "corvane/app/modules/ModulePanelModels.hpp"
#include "corvane/app/modules/PendingModuleCentres.hpp"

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
  Q_PROPERTY(QString note READ note NOTIFY changed)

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
  // While no guard has reported: why the set-up does not move on.
  QString note() const;
  void refresh();

 Q_SIGNALS:
  void changed();

 private:
  GuardHealthChain chain() const;

  QPointer<ProcessGuardCenter> guard_;
  std::function<bool()> installed_;
  QVariantList steps_;
  QString shown_;  // the mode and the note last signalled
};

}  // namespace corvane
