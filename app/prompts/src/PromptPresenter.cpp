#include "corvane/app/prompts/PromptPresenter.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "corvane/app/prompts/PromptPlacement.hpp"

namespace corvane {

PromptPresenter::PromptPresenter(PromptPanelModel::Inputs panel, Environment environment, QObject* parent)
    : QObject(parent),
      prompts_(panel.prompts),
      model_(std::make_unique<PromptPanelModel>(panel)),
      environment_(std::move(environment)) {
  model_->onSize = [this](QSizeF size) { panelDidResize(size); };
  connect(&progress_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { model_->reveal().setProgress(value.toDouble()); });
  if (panel.prompts) {
    // One pass per event-loop turn, after the changes that asked for it.
    connect(panel.prompts, &PromptCenter::pendingChanged, this, [this] {
      if (syncPosted_) return;
      syncPosted_ = true;
      QTimer::singleShot(0, this, [this] {
        syncPosted_ = false;
        sync();
      });
    });
  }
  // The first pass once the event loop runs: a request that came during start-up shows then.
  QTimer::singleShot(0, this, &PromptPresenter::sync);
  // Sees every press and key of the application's windows (see the header: the keyboard may sit on
  // another of them after a click into the panel).
  if (QCoreApplication* application = QCoreApplication::instance()) application->installEventFilter(this);
  // The user went to another program: what they type back here is not for the panel. A window
  // manager handing the keyboard from the panel to the main window leaves the application without
  // an active window for a moment, so only a lasting departure counts.
  awayCheck_.setSingleShot(true);
  awayCheck_.setInterval(awayTime);
  connect(&awayCheck_, &QTimer::timeout, this, [this] {
    if (QGuiApplication::applicationState() != Qt::ApplicationActive) lastPressInPanel_ = false;
  });
  if (qGuiApp) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      if (state == Qt::ApplicationActive) {
        awayCheck_.stop();
      } else if (!awayCheck_.isActive()) {
        awayCheck_.start();
      }
    });
  }
}

bool PromptPresenter::eventFilter(QObject* watched, QEvent* event) {
  // Only what reaches a window: the same event then travels on to its items, seen here again.
  if (!watched->isWindowType()) return false;
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Expose: {
      // The window system's word on where the panel is (a configure or an expose): looked at once
      // the events of this turn are through, so a move of our own that is still on its way is not
      // taken for the window manager's.
      if (watched != panel() || !settled_ || settledRestored_ || settledCheckPosted_) return false;
      settledCheckPosted_ = true;
      QTimer::singleShot(0, this, [this] {
        settledCheckPosted_ = false;
        checkSettled();
      });
      return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress: {
      QQuickWindow* window = panel();
      lastPressInPanel_ = window != nullptr && watched == window;
      if (!lastPressInPanel_) return false;
      if (PromptViewModel* prompt = model_->prompt()) prompt->arm();
      window->requestActivate();
      return false;
    }
    case QEvent::WindowActivate: {
      // Some window managers take the click that focuses a window for themselves: the panel
      // becomes active with no press reaching it. Shown without activation, it becomes active
      // only by the user's doing; one made active the moment it appears (a window manager that
      // focuses new windows) or with the pointer elsewhere (switched to by keyboard) is not
      // taken for a click.
      QQuickWindow* window = panel();
      if (!window || watched != window || !shownClock_.isValid() || shownClock_.elapsed() < clickAfterShow.count() ||
          !window->geometry().contains(QCursor::pos(window->screen()))) {
        return false;
      }
      lastPressInPanel_ = true;
      if (PromptViewModel* prompt = model_->prompt()) prompt->arm();
      return false;
    }
    case QEvent::KeyPress: {
      if (!lastPressInPanel_) return false;
      QQuickWindow* window = panel();
      PromptViewModel* prompt = model_->prompt();
      if (!window || !window->isVisible() || !prompt) return false;
      const auto* key = static_cast<QKeyEvent*>(event);
      return prompt->key(key->key(), static_cast<int>(key->modifiers()));
    }
    default: return false;
  }
}

PromptPresenter::~PromptPresenter() {
  if (QCoreApplication* application = QCoreApplication::instance()) application->removeEventFilter(this);
  progress_.stop();
  view_.reset();
}

std::optional<PromptPresenter::ScreenArea> PromptPresenter::screenArea() const {
  if (environment_.screen) return environment_.screen();
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return std::nullopt;
  return ScreenArea{QRectF(screen->geometry()), QRectF(screen->availableGeometry())};
}

bool PromptPresenter::makePanel() {
  if (view_) return view_->window() != nullptr;
  if (!environment_.engine) return false;
  view_ = std::make_unique<QmlView>(*environment_.engine);
  if (!view_->loadType(QStringLiteral("Corvane.Prompts"), QStringLiteral("PromptPanelView"),
                       {{QStringLiteral("model"), QVariant::fromValue<QObject*>(model_.get())}})) {
    std::fprintf(stderr, "Corvane: the prompt panel did not load: %s\n", qPrintable(view_->errorText()));
    return false;
  }
  QQuickWindow* window = view_->window();
  if (!window) return false;
  window->setTitle(QStringLiteral("Corvane"));
  window->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  window->setColor(Qt::transparent);
  // Shown without taking the keyboard from the program the user works in (honoured on X11).
  window->setProperty("_q_showWithoutActivating", true);
  return true;
}

void PromptPresenter::settle(QRect frame) {
  settled_ = frame;
  settledRestored_ = false;
  if (QQuickWindow* window = panel()) window->setGeometry(frame);
}

void PromptPresenter::checkSettled() {
  QQuickWindow* window = panel();
  if (!window || !window->isVisible() || revealing_ || !settled_ || settledRestored_) return;
  if (window->geometry() == *settled_) return;
  settledRestored_ = true;
  window->setGeometry(*settled_);
}

void PromptPresenter::sync() {
  if (!prompts_) return;
  if (prompts_->pending().empty()) {
    if (panel()) panel()->hide();
    settled_.reset();
    return;
  }
  if (!makePanel()) return;
  if (!panel()->isVisible()) show();
}

void PromptPresenter::show() {
  QQuickWindow* window = panel();
  model_->flush();
  QQuickItem* root = view_->rootItem();
  const double fitted = root ? root->property("contentHeight").toDouble() : 0;
  const QSizeF size = prompt::measuredSize(fitted, contentSize_);
  contentSize_ = size;
  const std::optional<ScreenArea> screen = screenArea();
  const QRectF target = prompt::targetFrame(size, screen ? std::optional<QRectF>(screen->available) : std::nullopt);
  const bool reduceMotion = environment_.reduceMotion && environment_.reduceMotion();
  const std::vector<QRectF> icons = environment_.trayIcons ? environment_.trayIcons() : std::vector<QRectF>{};
  const std::optional<QPointF> anchor =
      reduceMotion ? std::nullopt
                   : prompt::statusItemAnchor(icons, screen ? std::optional<QRectF>(screen->frame) : std::nullopt);
  PromptReveal& reveal = model_->reveal();
  progress_.stop();
  shownClock_.start();
  settled_.reset();
  if (anchor) {
    const prompt::RevealGeometry grow = prompt::revealGeometry(target, *anchor);
    reveal.setFadeOnly(false);
    reveal.setContentOffset(grow.contentOffset);
    reveal.setAnchor(grow.anchor);
    reveal.setProgress(0);
    revealing_ = true;
    window->setGeometry(grow.window.toAlignedRect());
    window->show();
    // A spring that settles without a visible bounce.
    animateProgress(240, QEasingCurve::OutCubic);
    QPointer<PromptPresenter> self(this);
    if (environment_.mainThread) {
      environment_.mainThread->scheduleAfter(revealTime, [self] {
        if (self) self->finishReveal();
      });
    } else {
      QTimer::singleShot(revealTime, this, &PromptPresenter::finishReveal);
    }
  } else {
    reveal.setFadeOnly(true);
    reveal.setContentOffset(QPointF(0, 0));
    reveal.setAnchor(QPointF(0.5, 0.5));
    reveal.setProgress(0);
    settle(target.toAlignedRect());
    window->show();
    animateProgress(180, QEasingCurve::OutQuad);
  }
}

void PromptPresenter::animateProgress(int milliseconds, QEasingCurve curve) {
  progress_.setStartValue(0.0);
  progress_.setEndValue(1.0);
  progress_.setDuration(milliseconds);
  progress_.setEasingCurve(curve);
  progress_.start();
}

void PromptPresenter::finishReveal() {
  QQuickWindow* window = panel();
  if (!window || !revealing_) return;
  revealing_ = false;
  const std::optional<ScreenArea> screen = screenArea();
  const QRectF target =
      prompt::targetFrame(contentSize_, screen ? std::optional<QRectF>(screen->available) : std::nullopt);
  model_->reveal().setContentOffset(QPointF(0, 0));
  settle(target.toAlignedRect());
}

void PromptPresenter::panelDidResize(QSizeF size) {
  QQuickWindow* window = panel();
  if (!window || !prompt::acceptsResize(contentSize_, size)) return;
  contentSize_ = size;
  if (revealing_) return;
  // About the top edge: the panel grows and shrinks downwards. From where it was settled, not where
  // the window says it is, which may be a frame the window manager kept from the reveal.
  const QRect frame = settled_.value_or(window->geometry());
  settle(QRectF(frame.topLeft(), size).toAlignedRect());
}

void PromptPresenter::bringForward() {
  QQuickWindow* window = panel();
  if (!window || !window->isVisible() || !prompts_ || prompts_->pending().empty()) return;
  // The offscreen platform has no stacking order (and says so for every raise).
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) window->raise();
  window->requestActivate();
  Q_EMIT broughtForward();
}

}  // namespace corvane
