#include "corvane/app/kit/SystemSettings.hpp"

#include "corvane/app/kit/DesktopLaunch.hpp"

#include <QQmlEngine>

namespace corvane {

SettingsDesktop settingsDesktopFrom(const QString& currentDesktop) {
  for (const QString& name : currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    if (name.compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0) return SettingsDesktop::gnome;
    if (name.compare(QLatin1String("KDE"), Qt::CaseInsensitive) == 0) return SettingsDesktop::kde;
  }
  return SettingsDesktop::other;
}

std::optional<QStringList> desktopSettingsCommand(SystemSettingsPane pane, SettingsDesktop desktop) {
  // Only notifications and network have pages of their own on these desktops; the extension,
  // login-item and privacy pages are the application's own settings here.
  const bool notifications = pane == SystemSettingsPane::notifications;
  if (!notifications && pane != SystemSettingsPane::network) return std::nullopt;
  switch (desktop) {
    case SettingsDesktop::gnome:
      return QStringList{QStringLiteral("gnome-control-center"),
                         notifications ? QStringLiteral("notifications") : QStringLiteral("network")};
    case SettingsDesktop::kde:
      return QStringList{QStringLiteral("systemsettings"),
                         notifications ? QStringLiteral("kcm_notifications") : QStringLiteral("kcm_networkmanagement")};
    case SettingsDesktop::other: return std::nullopt;
  }
  return std::nullopt;
}

SystemSettings::SystemSettings(SettingsDesktop desktop, Launcher launch, QObject* parent)
    : QObject(parent), desktop_(desktop), launch_(std::move(launch)) {
  if (!launch_) {
    launch_ = [](const QStringList& command) { return startDesktopProgram(command.first(), command.mid(1)); };
  }
}

bool SystemSettings::tryDesktopPage(SystemSettingsPane pane, bool& opened) {
  const std::optional<QStringList> command = desktopSettingsCommand(pane, desktop_);
  opened = command && launch_(*command);
  return command.has_value();
}

void SystemSettings::open(int pane) {
  if (pane < NetworkExtensions || pane > Network) return;
  open(static_cast<SystemSettingsPane>(pane));
}

void SystemSettings::open(SystemSettingsPane pane) {
  bool opened = false;
  const bool hasPage = tryDesktopPage(pane, opened);
  if (opened) return;
  const bool extension =
      pane == SystemSettingsPane::networkExtensions || pane == SystemSettingsPane::endpointSecurityExtensions;
  if (extension) {
    bool loginOpened = false;
    if (tryDesktopPage(SystemSettingsPane::loginItems, loginOpened)) return;
  }
  // A page that exists but failed to open gets no other try: the desktop's program said why.
  if (!hasPage) Q_EMIT ownSettingsRequested(static_cast<int>(pane));
}

SystemSettings* SystemSettings::create(QQmlEngine*, QJSEngine*) {
  return new SystemSettings(settingsDesktopFrom(qEnvironmentVariable("XDG_CURRENT_DESKTOP")));
}

}  // namespace corvane
