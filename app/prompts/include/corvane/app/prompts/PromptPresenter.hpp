#pragma once
// Puts the prompt queue on screen: while requests wait, one floating panel (a frameless tool
// window that stays on top) near the top centre of the screen, hosting the prompt panel view. A
// panel shown while hidden grows out of the tray icon (or fades in when the desktop asks for
// reduced motion); an emptied queue hides it at once; while shown it follows the view's size
// reports about its top edge. The panel is shown without taking the keyboard: its keys act once
// the user has clicked into it. Those keys do not depend on which window the window manager gives
// the keyboard to: many keep it on (or hand it back to) the main window after a click into a tool
// window, so while the user's last press in this application was in the panel, its keys reach the
// armed prompt whichever of the application's windows they arrive at. bringForward() (the tray panel's "show the
// prompt") raises a shown panel. Where the window system ignores positions, the panel still shows where it is put. A
// window manager may answer the reveal's last move with the frame of an earlier one: the settled frame is the
// presenter's own, kept apart from what the window reports, and put back once when the window turns up elsewhere. Main
// thread.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QTimer>
#include <QVariantAnimation>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "corvane/app/kit/QmlView.hpp"
#include "corvane/app/prompts/PromptPanelModel.hpp"
#include "corvane/platform/Scheduler.hpp"

class QQmlEngine;

namespace corvane {

class PromptPresenter : public QObject {
  Q_OBJECT

 public:
  // How long the panel grows before it settles on its final frame.
  static constexpr std::chrono::milliseconds revealTime{380};
  // How long the application must be without an active window before keys stop going to the panel.
  static constexpr std::chrono::milliseconds awayTime{500};
  // An activation of the panel with the pointer in it this long after it appeared counts as a
  // click into it (see WindowActivate in the source); sooner, it is the window manager's own.
  static constexpr std::chrono::milliseconds clickAfterShow{400};

  struct ScreenArea {
    QRectF frame;      // the whole screen
    QRectF available;  // without panels and docks
  };

  struct Environment {
    QQmlEngine* engine = nullptr;
    SchedulerPtr mainThread;
    // None: the primary screen.
    std::function<std::optional<ScreenArea>()> screen;
    // The tray icon's geometry, where the tray gives one.
    std::function<std::vector<QRectF>()> trayIcons;
    std::function<bool()> reduceMotion;
  };

  PromptPresenter(PromptPanelModel::Inputs panel, Environment environment, QObject* parent = nullptr);
  ~PromptPresenter() override;

  PromptPanelModel& panelModel() { return *model_; }
  // None until the first request is shown.
  QQuickWindow* panel() const { return view_ ? view_->window() : nullptr; }
  bool revealing() const { return revealing_; }
  QSizeF contentSize() const { return contentSize_; }

  // Shows the panel for a non-empty queue (unless it is shown), hides it for an empty one.
  void sync();
  // Raises a shown panel for a non-empty queue and gives it the keyboard; nothing otherwise.
  Q_INVOKABLE void bringForward();
  // The view's content size changed.
  void panelDidResize(QSizeF size);
  // The end of a reveal: the panel settles on its final frame.
  void finishReveal();
  // Whether the application's last mouse press landed in the panel (what routes keys to it).
  bool lastPressInPanel() const { return lastPressInPanel_; }
  // The frame the panel was last settled on (after its reveal, or a size report since); none while
  // it reveals or before it first shows.
  std::optional<QRect> settledFrame() const { return settled_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 Q_SIGNALS:
  // bringForward() raised the shown panel.
  void broughtForward();

 private:
  bool makePanel();
  void show();
  std::optional<ScreenArea> screenArea() const;
  void animateProgress(int milliseconds, QEasingCurve curve);
  // Puts the panel on `frame` and remembers it as settled.
  void settle(QRect frame);
  // The window reports a frame of its own: puts back the settled one, once per settling.
  void checkSettled();

  QPointer<PromptCenter> prompts_;
  std::unique_ptr<PromptPanelModel> model_;
  Environment environment_;
  std::unique_ptr<QmlView> view_;
  QSizeF contentSize_;
  bool revealing_ = false;
  bool syncPosted_ = false;
  bool lastPressInPanel_ = false;
  std::optional<QRect> settled_;
  // Whether the settled frame was put back since it was set; a window manager that moves the panel
  // again is not fought.
  bool settledRestored_ = false;
  bool settledCheckPosted_ = false;
  QTimer awayCheck_;
  QElapsedTimer shownClock_;
  QVariantAnimation progress_;
};

}  // namespace corvane
