#pragma once
// The tray item: a tray icon (QSystemTrayIcon, where the desktop has a tray)
// showing a symbol of SymbolIcons' table, and a frameless panel window that a click on the icon
// opens under it (kit's placePanel, from the icon's geometry; at the top right of the primary
// screen when the tray gives none). The icon's menu has the same two ways on as a fallback for
// trays that only show menus: open the main window, quit. The desktop draws that menu and reaches
// it over the session bus (the StatusNotifierItem's exported menu), where any program of the
// session may activate an item: so where it matters who quits (quitNeedsOwnWindow), its Quit opens
// the panel, whose own Quit the owner clicks in this program's window.
//
// The panel's content is a QML view loaded into it: setContent names its module, type and
// properties (TrayView); until then a placeholder with the two buttons. The content is made when
// the panel is first shown, and kept from then on.

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QSystemTrayIcon>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include "corvane/app/kit/Appearance.hpp"
#include "corvane/app/kit/QmlView.hpp"

class QQmlEngine;

namespace corvane::program {

class TrayItem : public QObject {
  Q_OBJECT

 public:
  struct Content {
    QString uri;
    QString typeName;
    QVariantMap properties;
  };

  TrayItem(QQmlEngine& engine, Appearance& appearance, QObject* parent = nullptr);
  ~TrayItem() override;

  // Whether the desktop shows the tray icon; without one the main window must stay reachable.
  bool trayAvailable() const { return tray_ != nullptr; }
  // The symbol of the tray label (the table of label symbols picks it).
  void setSymbol(const QString& name);
  QString symbol() const { return symbol_; }
  // The icon's tooltip, its accessible label ("Corvane, Protected, camera in use").
  void setToolTip(const QString& text);
  // Small camera and microphone marks beside the shield while those devices are in use.
  void setDevicesInUse(bool camera, bool microphone);
  // The tray icon's picture at `side` pixels: the shield, then the marks in use.
  QImage iconImage(int side) const;
  // Names the panel's content, made at once while the panel is shown, else when it is first shown;
  // false, with the reasons on standard error, when it does not load.
  bool setContent(const Content& content);

  QQuickWindow* panel() const { return panel_.window(); }
  // The tray icon on screen, where the tray tells (the prompt grows out of it).
  std::optional<QRect> trayGeometry() const;
  // The content's root item, inside the panel; none until the panel was first shown.
  QQuickItem* content() const { return content_.rootItem(); }
  Q_INVOKABLE void showPanel();
  Q_INVOKABLE void hidePanel();
  Q_INVOKABLE void togglePanel();

  // For the panel's content.
  Q_INVOKABLE void openMainWindow();
  Q_INVOKABLE void quit();

  // The tray icon's menu (also where the desktop has no tray, unshown).
  QMenu* trayMenu() const { return menu_.get(); }
  // Whether a quit must come from this program's own window: true while a quit that is not the
  // owner's has to leave the filter's crash block to engage. Unset: never.
  std::function<bool()> quitNeedsOwnWindow;

 Q_SIGNALS:
  void openMainWindowRequested();
  void quitRequested();

 private:
  void updateIcon();
  void fitPanel();
  // Makes the content set last, if it is not made yet; false when it does not load.
  bool makeContent();
  // The menu's Quit: the panel where quitNeedsOwnWindow says so, else the quit.
  void quitFromTrayMenu();

  QQmlEngine& engine_;
  Appearance& appearance_;
  QString symbol_ = QStringLiteral("shield.lefthalf.filled");
  bool camera_ = false;
  bool microphone_ = false;
  std::unique_ptr<QSystemTrayIcon> tray_;
  std::unique_ptr<QMenu> menu_;
  QmlView panel_;
  QmlView content_;
  // The content set and not made yet.
  std::optional<Content> pending_;
};

}  // namespace corvane::program
