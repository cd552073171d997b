#include "TrayItem.hpp"

#include <QGuiApplication>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <algorithm>
#include <cstdio>
#include <utility>

#include "corvane/app/kit/Palette.hpp"
#include "corvane/app/kit/PanelPlacement.hpp"
#include "corvane/app/kit/SymbolIcons.hpp"

namespace corvane::program {

TrayItem::TrayItem(QQmlEngine& engine, Appearance& appearance, QObject* parent)
    : QObject(parent), engine_(engine), appearance_(appearance), panel_(engine), content_(engine) {
  if (!panel_.loadType(QStringLiteral("Corvane.Program"), QStringLiteral("TrayPanelWindow"))) {
    std::fprintf(stderr, "Corvane: the menu-bar panel did not load: %s\n", qPrintable(panel_.errorText()));
  }
  if (QQuickWindow* window = panel()) {
    // A panel, like a menu: it goes away when the user turns to something else.
    connect(window, &QQuickWindow::activeChanged, this, [this] {
      if (panel() && !panel()->isActive() && panel()->isVisible() && trayAvailable()) hidePanel();
    });
    // However the panel comes on screen, its content is there before its first frame.
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
      if (visible) makeContent();
    });
  }
  setContent({QStringLiteral("Corvane.Program"),
              QStringLiteral("TrayPlaceholder"),
              {{QStringLiteral("extra"), QVariant::fromValue(static_cast<QObject*>(this))}}});

  menu_ = std::make_unique<QMenu>();
  menu_->addAction(QStringLiteral("Open Corvane"), this, &TrayItem::openMainWindow);
  menu_->addSeparator();
  menu_->addAction(QStringLiteral("Quit Corvane"), this, &TrayItem::quitFromTrayMenu);
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    tray_ = std::make_unique<QSystemTrayIcon>();
    tray_->setToolTip(QStringLiteral("Corvane"));
    tray_->setContextMenu(menu_.get());
    connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) togglePanel();
    });
    updateIcon();
    tray_->show();
  }
  connect(&appearance_, &Appearance::changed, this, &TrayItem::updateIcon);
}

TrayItem::~TrayItem() {
  content_.clear();
  panel_.clear();
}

void TrayItem::setSymbol(const QString& name) {
  if (name == symbol_) return;
  symbol_ = name;
  updateIcon();
}

void TrayItem::setToolTip(const QString& text) {
  if (tray_) tray_->setToolTip(text);
}

void TrayItem::setDevicesInUse(bool camera, bool microphone) {
  if (camera == camera_ && microphone == microphone_) return;
  camera_ = camera;
  microphone_ = microphone;
  updateIcon();
}

QImage TrayItem::iconImage(int side) const {
  const QColor ink = Palette::textFor(appearance_.values());
  if (!camera_ && !microphone_) return SymbolIcons::image(symbol_, ink, QSize(side, side));
  // The shield keeps the left part; each mark in use takes a small square on the right, the
  // camera at the top and the microphone at the bottom.
  QImage picture(side, side, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  const int mark = std::max(6, side * 7 / 16);
  const int shield = side - mark + side / 8;
  painter.drawImage(QPoint(0, (side - shield) / 2), SymbolIcons::image(symbol_, ink, QSize(shield, shield)));
  // Each mark keeps its own place, so the microphone alone does not stand where the camera goes.
  if (camera_) painter.drawImage(QPoint(side - mark, 0), SymbolIcons::image("camera.fill", ink, QSize(mark, mark)));
  if (microphone_) {
    painter.drawImage(QPoint(side - mark, side - mark), SymbolIcons::image("mic.fill", ink, QSize(mark, mark)));
  }
  return picture;
}

void TrayItem::updateIcon() {
  if (!tray_) return;
  if (!camera_ && !microphone_) {
    tray_->setIcon(SymbolIcons::icon(symbol_, Palette::textFor(appearance_.values())));
    return;
  }
  QIcon icon;
  for (int side : {16, 22, 24, 32, 48, 64}) icon.addPixmap(QPixmap::fromImage(iconImage(side)));
  tray_->setIcon(icon);
}

bool TrayItem::setContent(const Content& content) {
  content_.clear();
  pending_ = content;
  // Made when the panel is first shown: most runs never open it, and its plates and rows cost
  // megabytes. Once made it is kept, so it opens again as it was left.
  if (panel() && panel()->isVisible()) return makeContent();
  return true;
}

bool TrayItem::makeContent() {
  if (!pending_) return content_.rootItem() != nullptr;
  const Content content = *std::exchange(pending_, std::nullopt);
  if (!content_.loadType(content.uri, content.typeName, content.properties)) {
    std::fprintf(stderr, "Corvane: the menu-bar panel's content %s did not load: %s\n",
                 qPrintable(content.uri + QLatin1Char('/') + content.typeName), qPrintable(content_.errorText()));
    return false;
  }
  fitPanel();
  // The content grows and shrinks (the waiting row comes and goes): the panel follows.
  if (QQuickItem* item = content_.rootItem()) {
    connect(item, &QQuickItem::implicitHeightChanged, this, &TrayItem::fitPanel);
    connect(item, &QQuickItem::implicitWidthChanged, this, &TrayItem::fitPanel);
  }
  return true;
}

void TrayItem::fitPanel() {
  QQuickWindow* window = panel();
  QQuickItem* item = content_.rootItem();
  if (!window || !item) return;
  // The content leaves the window QmlView made for it and fills the panel instead.
  QQuickWindow* spare = content_.window();
  item->setParentItem(window->contentItem());
  if (spare) spare->hide();
  const int width = item->implicitWidth() > 0 ? static_cast<int>(item->implicitWidth()) : window->width();
  const int height = item->implicitHeight() > 0 ? static_cast<int>(item->implicitHeight()) : window->height();
  window->resize(width, height);
  item->setPosition(QPointF(0, 0));
  item->setSize(QSizeF(width, height));
}

void TrayItem::showPanel() {
  QQuickWindow* window = panel();
  if (!window) return;
  // Sized by its content, which is made first.
  makeContent();
  QScreen* screen = QGuiApplication::primaryScreen();
  std::optional<QRect> icon;
  if (tray_) {
    const QRect geometry = tray_->geometry();
    if (geometry.isValid() && !geometry.isEmpty()) {
      icon = geometry;
      if (QScreen* under = QGuiApplication::screenAt(geometry.center())) screen = under;
    }
  }
  const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, window->width(), window->height());
  window->setGeometry(placePanel(window->size(), icon, available));
  window->show();
  // The offscreen platform has no stacking order (and says so for every raise).
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) window->raise();
  window->requestActivate();
}

std::optional<QRect> TrayItem::trayGeometry() const {
  if (!tray_) return std::nullopt;
  const QRect geometry = tray_->geometry();
  if (!geometry.isValid() || geometry.isEmpty()) return std::nullopt;
  return geometry;
}

void TrayItem::hidePanel() {
  if (panel()) panel()->hide();
}

void TrayItem::togglePanel() {
  if (panel() && panel()->isVisible()) {
    hidePanel();
  } else {
    showPanel();
  }
}

void TrayItem::openMainWindow() {
  hidePanel();
  Q_EMIT openMainWindowRequested();
}

void TrayItem::quit() {
  hidePanel();
  Q_EMIT quitRequested();
}

void TrayItem::quitFromTrayMenu() {
  // A call over the session bus looks the same as the owner's click in the desktop's menu.
  if (quitNeedsOwnWindow && quitNeedsOwnWindow()) {
    showPanel();
    return;
  }
  quit();
}

}  // namespace corvane::program
