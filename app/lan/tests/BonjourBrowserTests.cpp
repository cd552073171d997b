// The Bonjour tables: what a resolved service adds, what a second start or a failed resolution
// leaves alone; and the Avahi binding against a stand-in Avahi on a bus of the test's own, which
// announces a new browser's items before answering the call that made it, as Avahi does.

#include "corvane/app/lan/BonjourBrowser.hpp"

#include <gtest/gtest.h>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>

#include "PrivateMessageBus.hpp"
#include "QtTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/app/lan/AvahiBonjour.hpp"
#include "corvane/app/lan/LANNetworkReader.hpp"

namespace corvane {
namespace {

// Records every browse and answers each resolution when the test says.
class ScriptedPlatform final : public BonjourPlatform {
 public:
  std::vector<std::string> browsed;
  std::map<std::string, Found> found;
  std::vector<std::pair<BonjourFoundService, Resolved>> resolving;

  void browse(const std::string& type, const std::string& domain, Found handler) override {
    browsed.push_back(type + " in " + domain);
    found[type] = std::move(handler);
  }
  void resolve(const BonjourFoundService& service, int timeoutSeconds, Resolved done) override {
    EXPECT_EQ(timeoutSeconds, 5);
    resolving.emplace_back(service, std::move(done));
  }
};

BonjourResolvedService resolved(std::string type, std::optional<std::string> host, std::vector<std::string> addresses,
                                std::string name = "Instance") {
  return {std::move(type), std::move(name), std::move(host), std::move(addresses)};
}

TEST(BonjourBrowser, StartsEachTypeOnceInOrderAndResolvesWhatItFinds) {
  auto platform = std::make_shared<ScriptedPlatform>();
  BonjourBrowser browser(platform);
  browser.start();
  browser.start();
  ASSERT_EQ(platform->browsed.size(), 13u) << "a second start creates no further browsers";
  EXPECT_EQ(platform->browsed.front(), "_companion-link._tcp. in local.");
  EXPECT_EQ(platform->browsed.back(), "_spotify-connect._tcp. in local.");

  platform->found["_ipp._tcp."](BonjourFoundService{"Printer", "_ipp._tcp", "local", 2, 0});
  platform->found["_ssh._tcp."](BonjourFoundService{"Box", "_ssh._tcp", "local", 2, 0});
  ASSERT_EQ(platform->resolving.size(), 2u);
  EXPECT_EQ(browser.resolvingCount(), 2u);
  platform->resolving[1].second(std::nullopt);
  EXPECT_EQ(browser.resolvingCount(), 1u);
  EXPECT_TRUE(browser.hostnames().empty() && browser.services().empty()) << "a failure changes neither table";
  platform->resolving[0].second(resolved("_ipp._tcp.", "EPSON-WF.local.", {"192.168.1.50"}));
  EXPECT_EQ(browser.resolvingCount(), 0u);
  EXPECT_EQ(browser.hostnames().at("192.168.1.50"), "EPSON-WF.local");
}

TEST(BonjourBrowser, RecordsNamesAndTypesByNumericAddress) {
  BonjourBrowser browser(nullptr);
  browser.start();  // no platform: nothing to browse, and no failure
  browser.record(resolved("_airplay._tcp.", "Living-Room.local.", {"192.168.1.42", "fe80::1%eth0"}));
  EXPECT_EQ(browser.hostnames().at("192.168.1.42"), "Living-Room.local");
  EXPECT_EQ(browser.hostnames().at("fe80::1"), "Living-Room.local") << "the scope is cut";
  EXPECT_EQ(browser.services().at("fe80::1"), std::set<std::string>{"_airplay._tcp."});

  // The first name resolved stays; types are lower case and collect.
  browser.record(resolved("_RAOP._tcp.", "Other.local.", {"192.168.1.42"}));
  EXPECT_EQ(browser.hostnames().at("192.168.1.42"), "Living-Room.local");
  EXPECT_EQ(browser.services().at("192.168.1.42"), (std::set<std::string>{"_airplay._tcp.", "_raop._tcp."}));

  // No host name: the instance name; an empty name still records the type.
  browser.record(resolved("_smb._tcp.", std::nullopt, {"192.168.1.24"}, "Studio"));
  EXPECT_EQ(browser.hostnames().at("192.168.1.24"), "Studio");
  browser.record(resolved("_ssh._tcp.", std::nullopt, {"192.168.1.77"}, ""));
  EXPECT_FALSE(browser.hostnames().contains("192.168.1.77"));
  EXPECT_EQ(browser.services().at("192.168.1.77"), std::set<std::string>{"_ssh._tcp."});

  // No addresses, or none that is an address: nothing.
  BonjourResolvedService bare = resolved("_hap._tcp.", "Lamp.local.", {});
  bare.addresses.reset();
  browser.record(bare);
  browser.record(resolved("_hap._tcp.", "Lamp.local.", {"lamp.local", ""}));
  EXPECT_FALSE(browser.hostnames().contains("lamp.local"));
  EXPECT_EQ(browser.hostnames().size(), 3u);
}

TEST(BonjourBrowser, NumericHostsAreTheCanonicalForms) {
  EXPECT_EQ(BonjourBrowser::numericHost("10.0.0.7"), "10.0.0.7");
  EXPECT_EQ(BonjourBrowser::numericHost("FE80:0:0:0::1%wlan0"), "fe80::1");
  EXPECT_EQ(BonjourBrowser::numericHost("::ffff:10.0.0.7"), "::ffff:10.0.0.7");
  EXPECT_EQ(BonjourBrowser::numericHost("10.0.0"), std::nullopt);
  EXPECT_EQ(BonjourBrowser::numericHost(""), std::nullopt);
}

TEST(BonjourReading, ResultsTakeTheNamesAndSortedServicesOfTheirOwnAddress) {
  LANReading reading;
  reading.results = {LANScanResult{"aa:00:00:00:00:01", "10.0.0.2"}, LANScanResult{"aa:00:00:00:00:01", "10.0.0.3"},
                     LANScanResult{"aa:00:00:00:00:02", "10.0.0.4"}};
  addBonjourNames(reading, {{"10.0.0.2", "Box.local"}, {"10.0.0.3", "Other.local"}},
                  {{"10.0.0.2", {"_ssh._tcp.", "_smb._tcp."}}});
  EXPECT_EQ(reading.results[0].hostname, "Box.local");
  EXPECT_EQ(reading.results[0].services, (std::vector<std::string>{"_smb._tcp.", "_ssh._tcp."}));
  EXPECT_EQ(reading.results[1].hostname, "Other.local") << "one hardware address, two addresses: each its own";
  EXPECT_TRUE(reading.results[1].services.empty());
  EXPECT_EQ(reading.results[2].hostname, std::nullopt);
}

// Avahi's server object, as far as browsing and resolving go: each new browser announces the
// services of its type at once, before its path is returned.
class StandInAvahi final : public QDBusVirtualObject {
 public:
  struct Service {
    std::string name, type, host, address;
    bool resolves = true;
  };
  explicit StandInAvahi(std::vector<Service> services) : services_(std::move(services)) {}
  QDBusConnection* bus = nullptr;
  int browsers = 0;

  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QList<QVariant> in = message.arguments();
    if (message.member() == QLatin1String("ServiceBrowserNew")) {
      const QString path = QStringLiteral("/Client1/ServiceBrowser%1").arg(++browsers);
      for (const Service& service : services_) {
        if (QString::fromStdString(service.type) != in.value(2).toString()) continue;
        QDBusMessage item =
            QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.Avahi.ServiceBrowser"), "ItemNew");
        item.setArguments({QVariant::fromValue(2), QVariant::fromValue(0), QString::fromStdString(service.name),
                           QString::fromStdString(service.type), QStringLiteral("local"), QVariant::fromValue(0u)});
        connection.send(item);
      }
      connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
      return true;
    }
    if (message.member() == QLatin1String("ResolveService")) {
      for (const Service& service : services_) {
        if (QString::fromStdString(service.name) != in.value(2).toString()) continue;
        if (!service.resolves) {
          connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.Avahi.TimeoutError"), "Timeout"));
          return true;
        }
        connection.send(message.createReply({in.value(0), in.value(1), in.value(2), in.value(3), in.value(4),
                                             QString::fromStdString(service.host), in.value(5),
                                             QString::fromStdString(service.address), QVariant::fromValue<quint16>(631),
                                             QVariant::fromValue(QByteArray()), QVariant::fromValue(0u)}));
        return true;
      }
    }
    connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), "no"));
    return true;
  }

 private:
  std::vector<Service> services_;
};

TEST(AvahiBonjour, ItemsAnnouncedBeforeTheBrowserIsReturnedAreResolvedIntoTheTables) {
  testing::TempFolder busFolder;
  testing::PrivateMessageBus bus(busFolder.path());
  QDBusConnection server =
      QDBusConnection::connectToBus(QString::fromStdString(bus.address()), QStringLiteral("avahi stand-in"));
  ASSERT_TRUE(server.isConnected());
  StandInAvahi avahi({{"Office printer", "_ipp._tcp", "EPSON-WF.local", "192.168.1.50"},
                      {"Living Room", "_airplay._tcp", "Living-Room.local", "fe80::1"},
                      {"Broken", "_ssh._tcp", "broken.local", "192.168.1.9", false}});
  ASSERT_TRUE(server.registerVirtualObject(QStringLiteral("/"), &avahi));
  ASSERT_TRUE(server.registerService(QString::fromLatin1(AvahiBonjourPlatform::service)));

  QDBusConnection client =
      QDBusConnection::connectToBus(QString::fromStdString(bus.address()), QStringLiteral("avahi client"));
  auto platform = std::make_shared<AvahiBonjourPlatform>(client);
  BonjourBrowser browser(platform);
  browser.start();
  EXPECT_TRUE(testing::processEventsUntil(
      [&] { return browser.hostnames().size() == 2 && avahi.browsers == 13 && browser.resolvingCount() == 0; }));
  EXPECT_EQ(browser.hostnames().at("192.168.1.50"), "EPSON-WF.local");
  EXPECT_EQ(browser.services().at("192.168.1.50"), std::set<std::string>{"_ipp._tcp."});
  EXPECT_EQ(browser.services().at("fe80::1"), std::set<std::string>{"_airplay._tcp."});
  EXPECT_FALSE(browser.services().contains("192.168.1.9")) << "what does not resolve is dropped";
  server.unregisterObject(QStringLiteral("/"));
  QDBusConnection::disconnectFromBus(QStringLiteral("avahi client"));
  QDBusConnection::disconnectFromBus(QStringLiteral("avahi stand-in"));
}

}  // namespace
}  // namespace corvane
