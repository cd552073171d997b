#include "corvane/app/traffic/DesktopNotificationService.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <utility>

namespace corvane {

DesktopNotificationService::DesktopNotificationService(QDBusConnection bus, QObject* parent)
    : DesktopNotifier(parent),
      bus_(std::move(bus)),
      watcher_(QString::fromLatin1(serviceName), bus_, QDBusServiceWatcher::WatchForOwnerChange) {
  connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { Q_EMIT authorizationMayHaveChanged(); });
}

void DesktopNotificationService::readAuthorization(std::function<void(NotificationAuthorization)> done) {
  if (!bus_.isConnected()) {
    // No session bus at all: no service can show an alert.
    QMetaObject::invokeMethod(
        this, [done] { done(NotificationAuthorization::denied); }, Qt::QueuedConnection);
    return;
  }
  // A daemon the bus starts on demand owns no name until the first alert: it counts as much as
  // one already running.
  const auto busCall = [](const char* method) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                          QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), QString::fromLatin1(method));
  };
  QDBusMessage owner = busCall("NameHasOwner");
  owner << QString::fromLatin1(serviceName);
  auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(owner), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this, [this, done, busCall](QDBusPendingCallWatcher* finished) {
    const QDBusPendingReply<bool> reply = *finished;
    finished->deleteLater();
    if (!reply.isError() && reply.value()) {
      done(NotificationAuthorization::authorized);
      return;
    }
    auto* listing = new QDBusPendingCallWatcher(bus_.asyncCall(busCall("ListActivatableNames")), this);
    connect(listing, &QDBusPendingCallWatcher::finished, this, [done](QDBusPendingCallWatcher* names) {
      const QDBusPendingReply<QStringList> activatable = *names;
      names->deleteLater();
      const bool startable = !activatable.isError() && activatable.value().contains(QString::fromLatin1(serviceName));
      done(startable ? NotificationAuthorization::authorized : NotificationAuthorization::denied);
    });
  });
}

void DesktopNotificationService::requestAuthorization(std::function<void(bool granted)> done) {
  readAuthorization(
      [done](NotificationAuthorization status) { done(status == NotificationAuthorization::authorized); });
}

void DesktopNotificationService::post(const DesktopNotification& notification, std::function<void(bool shown)> done) {
  if (!bus_.isConnected()) {
    if (done)
      QMetaObject::invokeMethod(
          this, [done] { done(false); }, Qt::QueuedConnection);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
                                                     QString::fromLatin1(serviceName), QStringLiteral("Notify"));
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(desktopEntry));
  // Normal urgency: shown at once, not kept on screen like a critical one.
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(1)));
  hints.insert(QStringLiteral("category"), QStringLiteral("network"));
  hints.insert(QStringLiteral("x-corvane-identifier"), notification.identifier);
  hints.insert(QStringLiteral("x-corvane-thread"), notification.thread);
  call << QStringLiteral("Corvane") << 0u << QString::fromLatin1(desktopEntry) << notification.title
       << notification.body << QStringList{} << hints << -1;
  call.setAutoStartService(true);
  auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this, [done](QDBusPendingCallWatcher* finished) {
    const QDBusPendingReply<uint> reply = *finished;
    finished->deleteLater();
    if (done) done(!reply.isError());
  });
}

}  // namespace corvane
