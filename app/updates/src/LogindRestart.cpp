#include "corvane/app/updates/LogindRestart.hpp"

#include <QDBusConnection>
#include <QDBusMessage>

namespace corvane {

std::optional<std::string> requestLogindRestart() {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return "The system bus could not be reached.";
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Reboot"));
  // Interactive: polkit may ask the user first.
  call << true;
  call.setInteractiveAuthorizationAllowed(true);
  // Nothing is waited for: the answer, if any, comes as the machine goes down.
  if (!bus.send(call)) return "The restart request could not be sent to the login manager.";
  return std::nullopt;
}

}  // namespace corvane
