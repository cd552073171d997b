#include "WidgetWindow.hpp"

#include <QActionGroup>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QScreen>
#include <cstdio>

#include "X11WindowStates.hpp"
#include "corvane/widget/WidgetTexts.hpp"

namespace corvane {

WidgetWindow::WidgetWindow(QQmlEngine& engine, TrafficWidgetModel& model, std::shared_ptr<UserDefaults> defaults,
                           LoginItemServicePtr loginItem)
    : view_(engine), model_(model), defaults_(std::move(defaults)), loginItem_(std::move(loginItem)) {
  if (const auto size = defaults_->stringValue(sizeKey); size && *size == "medium") {
    model_.setFamily(TrafficWidgetModel::Family::Medium);
  }
  keepAbove_ = defaults_->boolValue(keepAboveKey).value_or(false);
  // A drag moves the window many times a second; the place is written once it rests.
  placeSaver_.setSingleShot(true);
  placeSaver_.setInterval(500);
  connect(&placeSaver_, &QTimer::timeout, this, &WidgetWindow::keepPlace);
}

bool WidgetWindow::show() {
  if (!view_.loadType(QStringLiteral("Corvane.Widget"), QStringLiteral("TrafficWidgetView"),
                      {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model_)}})) {
    return false;
  }
  QQuickWindow* window = view_.window();
  window->setTitle(WidgetTexts::displayName());
  window->setColor(Qt::transparent);
  window->resize(model_.widgetWidth(), model_.widgetHeight());
  connect(&model_, &TrafficWidgetModel::familyChanged, window,
          [this, window] { window->resize(model_.widgetWidth(), model_.widgetHeight()); });
  applyStacking();
  const auto x = defaults_->integerValue(xKey);
  const auto y = defaults_->integerValue(yKey);
  if (x && y) {
    window->setPosition(static_cast<int>(*x), static_cast<int>(*y));
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // The top right corner of the desktop, clear of its panels.
    const QRect free = screen->availableGeometry();
    window->setPosition(free.right() - model_.widgetWidth() - 24, free.top() + 24);
  }
  window->installEventFilter(this);
  connect(window, &QWindow::xChanged, &placeSaver_, qOverload<>(&QTimer::start));
  connect(window, &QWindow::yChanged, &placeSaver_, qOverload<>(&QTimer::start));
  window->show();
  askForDesktopWidgetStates(*window, keepAbove_);
  return true;
}

void WidgetWindow::raise() {
  if (QQuickWindow* window = view_.window()) {
    window->show();
    window->raise();
    window->requestActivate();
  }
}

void WidgetWindow::applyStacking() {
  QQuickWindow* window = view_.window();
  if (window == nullptr) return;
  Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint;
  flags |= keepAbove_ ? Qt::WindowStaysOnTopHint : Qt::WindowStaysOnBottomHint;
  const bool shown = window->isVisible();
  window->setFlags(flags);
  // A flag change may unmap the window on X11; it comes back with its states.
  if (shown && !window->isVisible()) window->show();
  if (shown) askForDesktopWidgetStates(*window, keepAbove_);
}

void WidgetWindow::setFamily(TrafficWidgetModel::Family family) {
  model_.setFamily(family);
  (void)defaults_->setString(sizeKey, family == TrafficWidgetModel::Family::Medium ? "medium" : "small");
}

void WidgetWindow::keepPlace() {
  QQuickWindow* window = view_.window();
  if (window == nullptr) return;
  (void)defaults_->setInteger(xKey, window->x());
  (void)defaults_->setInteger(yKey, window->y());
}

bool WidgetWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_.window() && event->type() == QEvent::MouseButtonPress) {
    auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() == Qt::LeftButton) {
      view_.window()->startSystemMove();
      return true;
    }
    if (press->button() == Qt::RightButton) {
      openMenu(press->globalPosition().toPoint());
      return true;
    }
  }
  if (watched == view_.window() && event->type() == QEvent::ContextMenu) return true;
  return QObject::eventFilter(watched, event);
}

void WidgetWindow::openMenu(const QPoint& at) {
  menu_ = std::make_unique<QMenu>();
  menu_->setObjectName(QStringLiteral("widgetMenu"));
  auto* sizes = new QActionGroup(menu_.get());
  QAction* small = menu_->addAction(WidgetTexts::smallSize());
  QAction* medium = menu_->addAction(WidgetTexts::mediumSize());
  for (QAction* action : {small, medium}) {
    action->setCheckable(true);
    sizes->addAction(action);
  }
  small->setChecked(!model_.medium());
  medium->setChecked(model_.medium());
  connect(small, &QAction::triggered, this, [this] { setFamily(TrafficWidgetModel::Family::Small); });
  connect(medium, &QAction::triggered, this, [this] { setFamily(TrafficWidgetModel::Family::Medium); });
  menu_->addSeparator();
  QAction* above = menu_->addAction(WidgetTexts::keepAbove());
  above->setCheckable(true);
  above->setChecked(keepAbove_);
  connect(above, &QAction::toggled, this, [this](bool on) {
    keepAbove_ = on;
    (void)defaults_->setBool(keepAboveKey, on);
    applyStacking();
  });
  if (loginItem_) {
    QAction* login = menu_->addAction(WidgetTexts::startAtLogin());
    login->setCheckable(true);
    login->setChecked(loginItem_->status() == LoginItemService::enabled);
    connect(login, &QAction::toggled, this, [this](bool on) {
      // The menu is made anew at each opening, so a failed change shows as not made the next time.
      const auto done = on ? loginItem_->registerItem() : loginItem_->unregisterItem();
      if (!done)
        std::fprintf(stderr, "corvane-widget: the login item could not be changed: %s\n", done.error().c_str());
    });
  }
  menu_->addSeparator();
  QAction* close = menu_->addAction(WidgetTexts::close());
  connect(close, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  menu_->popup(at);
}

}  // namespace corvane
