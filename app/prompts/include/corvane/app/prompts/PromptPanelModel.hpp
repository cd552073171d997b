#pragma once
// The model of the floating prompt panel's root view: it follows the prompt queue by itself and
// holds the prompt view's model for the front request (a new one when the front request changes,
// the same one, with the user's choices, while it stays), feeds it the queue length, the waiting
// programs, the program's history from the connection log, the re-ask interval and the interface
// mode, sends its answer to the queue, reports the content's size and carries the reveal state
// that the presenter drives. Recomputation after a burst of changes is one per event-loop turn
// (flush() does it at once). Main thread.

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QTimer>
#include <functional>
#include <memory>

#include "corvane/app/connections/ConnectionLog.hpp"
#include "corvane/app/prompts/PromptCenter.hpp"
#include "corvane/app/prompts/PromptViewModel.hpp"
#include "corvane/platform/Clock.hpp"

namespace corvane {

// How far the panel has appeared and about which point it grows. Written by the presenter only;
// an unchanged value notifies nobody.
class PromptReveal : public QObject {
  Q_OBJECT
  Q_PROPERTY(double progress READ progress NOTIFY changed)
  Q_PROPERTY(double anchorX READ anchorX NOTIFY changed)
  Q_PROPERTY(double anchorY READ anchorY NOTIFY changed)
  Q_PROPERTY(double offsetX READ offsetX NOTIFY changed)
  Q_PROPERTY(double offsetY READ offsetY NOTIFY changed)
  Q_PROPERTY(bool fadeOnly READ fadeOnly NOTIFY changed)
  Q_PROPERTY(double scale READ scale NOTIFY changed)
  Q_PROPERTY(double opacity READ opacity NOTIFY changed)

 public:
  explicit PromptReveal(QObject* parent = nullptr) : QObject(parent) {}

  double progress() const { return progress_; }
  QPointF anchor() const { return anchor_; }
  double anchorX() const { return anchor_.x(); }
  double anchorY() const { return anchor_.y(); }
  QPointF contentOffset() const { return offset_; }
  double offsetX() const { return offset_.x(); }
  double offsetY() const { return offset_.y(); }
  bool fadeOnly() const { return fadeOnly_; }
  // The content's scale about the anchor: whole when fading, else from a tenth up.
  double scale() const { return fadeOnly_ ? 1.0 : 0.1 + 0.9 * progress_; }
  // Fully opaque two thirds of the way.
  double opacity() const { return std::min(1.0, 1.5 * progress_); }

  void setProgress(double value);
  void setAnchor(QPointF value);
  void setContentOffset(QPointF value);
  void setFadeOnly(bool value);

 Q_SIGNALS:
  void changed();

 private:
  double progress_ = 1;
  QPointF anchor_{0.5, 0.5};
  QPointF offset_{0, 0};
  bool fadeOnly_ = false;
};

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
