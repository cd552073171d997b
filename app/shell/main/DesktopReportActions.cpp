#include "DesktopReportActions.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDesktopServices>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>
#include <QVariantMap>

#include "corvane/app/kit/DesktopLaunch.hpp"
#include "corvane/platform/Log.hpp"

namespace corvane::program {

namespace {

const Logger& log() {
  static const Logger logger("quillot.corvane", "watchdog");
  return logger;
}

QString text(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

void openFolderOf(const std::filesystem::path& file) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(text(file.parent_path())));
}

// A file manager or portal is often started by the bus on the first call, so a service that is
// activatable counts as much as one already running.
bool hasService(const QDBusConnection& bus, const QString& name) {
  if (!bus.isConnected() || !bus.interface()) return false;
  if (bus.interface()->isServiceRegistered(name).value()) return true;
  const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
  return activatable.isValid() && activatable.value().contains(name);
}

}  // namespace

DesktopReportActions::DesktopReportActions() : DesktopReportActions(QDBusConnection::sessionBus()) {}

DesktopReportActions::DesktopReportActions(QDBusConnection bus)
    : bus_(std::move(bus)),
      settings_(std::make_unique<SystemSettings>(settingsDesktopFrom(qEnvironmentVariable("XDG_CURRENT_DESKTOP")))) {}

void DesktopReportActions::openFile(const std::filesystem::path& file) {
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(text(file)))) {
    log().error("the report " + quotedPathForLog(file) + " could not be opened.");
  }
}

void DesktopReportActions::revealFile(const std::filesystem::path& file) {
  const QString service = QStringLiteral("org.freedesktop.FileManager1");
  if (!hasService(bus_, service)) {
    openFolderOf(file);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"), service,
                                                     QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(text(file)).toString()} << QString();
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [file](QDBusPendingCallWatcher* finished) {
    if (finished->isError()) openFolderOf(file);
    finished->deleteLater();
  });
}

bool DesktopReportActions::composeEmail(const std::string& recipient, const std::string& subject,
                                        const std::filesystem::path& attachment) {
  const QString portal = QStringLiteral("org.freedesktop.portal.Desktop");
  if (hasService(bus_, portal)) {
    const int fd = ::open(attachment.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      QDBusUnixFileDescriptor handle(fd);  // keeps its own duplicate
      ::close(fd);
      QVariantMap options;
      options.insert(QStringLiteral("addresses"), QStringList{QString::fromStdString(recipient)});
      options.insert(QStringLiteral("subject"), QString::fromStdString(subject));
      options.insert(QStringLiteral("attachment_fds"), QVariant::fromValue(QList<QDBusUnixFileDescriptor>{handle}));
      QDBusMessage call = QDBusMessage::createMethodCall(portal, QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Email"),
                                                         QStringLiteral("ComposeEmail"));
      call << QString() << options;
      auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call));
      QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [attachment](QDBusPendingCallWatcher* finished) {
        if (finished->isError()) {
          log().error("the desktop's e-mail composer refused the report: " +
                      escapedForLog(finished->error().message().toStdString()));
          openFolderOf(attachment);
        }
        finished->deleteLater();
      });
      return true;
    }
  }
  const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
  if (program.isEmpty()) return false;
  // A fixed argument vector: no shell ever sees the file name.
  return startDesktopProgram(program,
                             {QStringLiteral("--subject"), QString::fromStdString(subject), QStringLiteral("--attach"),
                              text(attachment), QString::fromStdString(recipient)});
}

void DesktopReportActions::openNetworkSettings() { settings_->open(SystemSettingsPane::network); }

}  // namespace corvane::program
