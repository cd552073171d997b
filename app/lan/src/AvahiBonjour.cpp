#include "corvane/app/lan/AvahiBonjour.hpp"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QList>
#include <QVariant>
#include <algorithm>
#include <cctype>
#include <utility>

#include "corvane/platform/Log.hpp"

namespace corvane {
namespace {

constexpr const char* serverPath = "/";
constexpr const char* serverInterface = "org.freedesktop.Avahi.Server";
constexpr const char* browserInterface = "org.freedesktop.Avahi.ServiceBrowser";
// AVAHI_IF_UNSPEC and AVAHI_PROTO_UNSPEC.
constexpr int anyInterface = -1;
constexpr int anyProtocol = -1;

// Avahi spells types and domains without the trailing dot.
std::string avahiName(std::string name) {
  if (name.ends_with('.')) name.pop_back();
  std::ranges::transform(name, name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name;
}

std::string withDot(std::string name) {
  if (!name.ends_with('.')) name.push_back('.');
  return name;
}

}  // namespace

AvahiBonjourPlatform::AvahiBonjourPlatform(QDBusConnection bus, QObject* parent)
    : QObject(parent),
      bus_(std::move(bus)),
      watcher_(QString::fromLatin1(service), bus_, QDBusServiceWatcher::WatchForRegistration) {
  // Browsers live in the daemon that made them: a daemon that starts anew has none of ours.
  connect(&watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] {
    for (const auto& [type, domain] : browsed_) makeBrowser(type, domain);
  });
}

void AvahiBonjourPlatform::browse(const std::string& type, const std::string& domain, Found found) {
  if (!bus_.isConnected()) return;
  if (!matched_) {
    // Any browser's path: the items of a new browser arrive before its path is known.
    matched_ = bus_.connect(QString::fromLatin1(service), QString(), QString::fromLatin1(browserInterface),
                            QStringLiteral("ItemNew"), this, SLOT(itemNew(QDBusMessage)));
    if (!matched_) return;
  }
  found_[avahiName(type)] = std::move(found);
  browsed_.emplace_back(type, domain);
  makeBrowser(type, domain);
}

void AvahiBonjourPlatform::makeBrowser(const std::string& type, const std::string& domain) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(serverPath),
                                     QString::fromLatin1(serverInterface), QStringLiteral("ServiceBrowserNew"));
  call.setArguments({QVariant::fromValue(anyInterface), QVariant::fromValue(anyProtocol),
                     QString::fromStdString(avahiName(type)), QString::fromStdString(avahiName(domain)),
                     QVariant::fromValue(0u)});
  // The browser lives as long as this connection; its path is not needed, since every item names
  // its type. A refusal (no Avahi) leaves the type without items.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [type](QDBusPendingCallWatcher* done) {
    if (done->isError()) {
      Logger("quillot.corvane", "lan")
          .info("Bonjour browsing of " + type + " did not start: " + done->error().message().toStdString());
    }
    done->deleteLater();
  });
}

void AvahiBonjourPlatform::itemNew(const QDBusMessage& message) {
  const QList<QVariant> arguments = message.arguments();
  if (arguments.size() < 5) return;
  BonjourFoundService item;
  item.interfaceIndex = arguments[0].toInt();
  item.protocol = arguments[1].toInt();
  item.name = arguments[2].toString().toStdString();
  item.type = arguments[3].toString().toStdString();
  item.domain = arguments[4].toString().toStdString();
  const auto handler = found_.find(avahiName(item.type));
  if (handler == found_.end()) return;
  handler->second(item);
}

void AvahiBonjourPlatform::resolve(const BonjourFoundService& found, int timeoutSeconds, Resolved done) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(serverPath),
                                     QString::fromLatin1(serverInterface), QStringLiteral("ResolveService"));
  // The address wanted is of the protocol the item was found on.
  call.setArguments({QVariant::fromValue(found.interfaceIndex), QVariant::fromValue(found.protocol),
                     QString::fromStdString(found.name), QString::fromStdString(found.type),
                     QString::fromStdString(found.domain), QVariant::fromValue(found.protocol),
                     QVariant::fromValue(0u)});
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, timeoutSeconds * 1000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [done = std::move(done)](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            const QDBusMessage reply = finished->reply();
            const QList<QVariant> values = reply.arguments();
            // (interface, protocol, name, type, domain, host, aprotocol, address, port, txt, flags)
            if (finished->isError() || reply.type() != QDBusMessage::ReplyMessage || values.size() < 8) {
              done(std::nullopt);
              return;
            }
            BonjourResolvedService resolved;
            resolved.name = values[2].toString().toStdString();
            resolved.type = withDot(values[3].toString().toStdString());
            const QString host = values[5].toString();
            if (!host.isEmpty()) resolved.hostName = host.toStdString();
            const QString address = values[7].toString();
            if (!address.isEmpty()) resolved.addresses = std::vector<std::string>{address.toStdString()};
            done(std::move(resolved));
          });
}

}  // namespace corvane
