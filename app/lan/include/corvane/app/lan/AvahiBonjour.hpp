#pragma once
// Bonjour browsing and resolving through the Avahi daemon on the system bus: a ServiceBrowser per
// service type (any interface, any protocol), and ResolveService for each item found, asking for
// an address of the protocol the item was found on. Avahi announces the items a new browser
// already knows at once, before the call that creates it has returned, so the signals are
// matched before the first browser is made. Without Avahi nothing is found; when Avahi starts (or
// starts again) later, the browsers are made again on it. Main thread only.

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "corvane/app/lan/BonjourBrowser.hpp"

class QDBusMessage;

namespace corvane {

class AvahiBonjourPlatform : public QObject, public BonjourPlatform {
  Q_OBJECT

 public:
  static constexpr const char* service = "org.freedesktop.Avahi";

  // `bus`: where Avahi is (the system bus; a test's own bus in tests).
  explicit AvahiBonjourPlatform(QDBusConnection bus, QObject* parent = nullptr);

  void browse(const std::string& type, const std::string& domain, Found found) override;
  void resolve(const BonjourFoundService& service, int timeoutSeconds, Resolved done) override;

 private Q_SLOTS:
  void itemNew(const QDBusMessage& message);

 private:
  void makeBrowser(const std::string& type, const std::string& domain);

  QDBusConnection bus_;
  QDBusServiceWatcher watcher_;
  bool matched_ = false;
  std::vector<std::pair<std::string, std::string>> browsed_;
  // By service type, lower case without the trailing dot, as Avahi spells types.
  std::map<std::string, Found> found_;
};

}  // namespace corvane
