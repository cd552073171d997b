#pragma once
// The model of the floating prompt panel's root view: it follows the prompt queue by itself and
// holds the prompt view's model for the front request (a new one when the front request changes,
// the same one, with the user's choices, while it stays), feeds it the queue length, the waiting
// programs, the program's history from the connection log, the re-ask interval and the interface
// mode, sends its answer to the queue, reports the content's size and carries the reveal state
// that the presenter drives. Recomputation after a burst of changes is one per event-loop turn
// (flush() does it at once). Main thread.

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QTimer>
#include <functional>
#include <memory>

#include "corvane/app/connections/ConnectionLog.hpp"
#include "corvane/app/prompts/PromptCenter.hpp"
#include "corvane/app/prompts/PromptReveal.hpp"
#include "corvane/app/prompts/PromptViewModel.hpp"
#include "corvane/platform/Clock.hpp"

namespace corvane {

class PromptPanelModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* prompt READ promptObject NOTIFY promptChanged)
  Q_PROPERTY(QObject* reveal READ revealObject CONSTANT)

 public:
  struct Inputs {
    PromptCenter* prompts = nullptr;
    ConnectionLog* connectionLog = nullptr;
    ClockPtr clock;
    // The filter's re-ask interval in seconds, and the interface mode; call refresh() when
    // either changes.
    std::function<double()> reAsk;
    std::function<bool()> simpleMode;
    // The desktop's program entries that name the programs; none: their paths alone.
    std::shared_ptr<const DesktopEntryIndex> programEntries;
  };

  explicit PromptPanelModel(Inputs inputs, QObject* parent = nullptr);

  // The front request's view model; none while the queue is empty.
  PromptViewModel* prompt() const { return prompt_.get(); }
  QObject* promptObject() const { return prompt_.get(); }
  PromptReveal& reveal() { return reveal_; }
  QObject* revealObject() { return &reveal_; }

  // Asks for one recomputation on the next event-loop turn.
  Q_INVOKABLE void refresh();
  // Recomputes now, if a recomputation is due.
  void flush();

  // The view's laid-out content size (before the reveal's scale and offset).
  Q_INVOKABLE void reportSize(double width, double height);
  QSizeF reportedSize() const { return reported_; }
  std::function<void(QSizeF)> onSize;

 Q_SIGNALS:
  void promptChanged();

 private:
  void recompute();

  Inputs inputs_;
  std::unique_ptr<PromptViewModel> prompt_;
  PromptReveal reveal_;
  QTimer coalesce_;
  QSizeF reported_;
};

}  // namespace corvane
