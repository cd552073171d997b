#pragma once
// Opening a page of the desktop's settings (extensions, login items, privacy, notifications,
// network). Each page keeps the address of the other desktop system as its name; on this desktop a page opens the
// desktop's own settings program where it has one (GNOME's or KDE's, started with a fixed argument
// vector, never through a shell), else the application's own settings section.
//
// QML: the singleton `SystemSettings` (`SystemSettings.open(SystemSettings.Notifications)`); the
// application connects `ownSettingsRequested` to show its settings section.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace corvane {

// The numbers are fixed: the first two are the extension pages that fall back to login items.
enum class SystemSettingsPane {
  networkExtensions = 0,
  endpointSecurityExtensions = 1,
  loginItems = 2,
  fullDiskAccess = 3,
  localNetwork = 4,
  notifications = 5,
  network = 6,
};

enum class SettingsDesktop { gnome, kde, other };

// From XDG_CURRENT_DESKTOP's colon-separated names ("ubuntu:GNOME", "KDE").
SettingsDesktop settingsDesktopFrom(const QString& currentDesktop);

// The program and arguments that open the pane on that desktop; none where it has no such page.
std::optional<QStringList> desktopSettingsCommand(SystemSettingsPane pane, SettingsDesktop desktop);

class SystemSettings : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  enum Pane {
    NetworkExtensions,
    EndpointSecurityExtensions,
    LoginItems,
    FullDiskAccess,
    LocalNetwork,
    Notifications,
    Network
  };
  Q_ENUM(Pane)

  // Starts the program of an argument vector, detached; false when it could not be started.
  using Launcher = std::function<bool(const QStringList& command)>;

  // `launch` empty: startDesktopProgram.
  explicit SystemSettings(SettingsDesktop desktop, Launcher launch = {}, QObject* parent = nullptr);

  // The pane's desktop page; when that cannot be opened, an extension page tries the login-items
  // page instead; with no desktop page for it at all, the application's own settings.
  Q_INVOKABLE void open(int pane);
  void open(SystemSettingsPane pane);

  static SystemSettings* create(QQmlEngine* engine, QJSEngine* script);

 Q_SIGNALS:
  void ownSettingsRequested(int pane);

 private:
  // Whether a desktop page for `pane` exists; `opened` says whether it was opened.
  bool tryDesktopPage(SystemSettingsPane pane, bool& opened);

  SettingsDesktop desktop_;
  Launcher launch_;
};

}  // namespace corvane
