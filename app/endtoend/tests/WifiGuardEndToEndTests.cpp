// The Wi-Fi guard against the installed filter on the netfilter host, as root: python3-dbusmock's
// NetworkManager on a private system bus says this computer is on an open Wi-Fi network (or on
// another, or wired), its notification daemon on a private session bus takes the warnings, and
// the centre follows the network through the one watcher. The filter's default verdict goes from
// allow to ask on the untrusted network and back on trust, on leaving and when switched off; curl
// sending plain HTTP to port 80 of a server in the server namespace posts exactly one warning.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../../dns/tests/PrivateBus.hpp"
#include "ChildProcess.hpp"
#include "NamespacedFilterTest.hpp"
#include "corvane/app/modules/WifiGuardCenter.hpp"
#include "corvane/app/modules/WifiNetworkMonitor.hpp"
#include "corvane/app/traffic/DesktopNotificationService.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

constexpr const char* clientAddress = "10.244.0.1";
constexpr const char* serverAddress = "10.244.0.2";
constexpr const char* resolverAddress = "10.244.0.3";
constexpr std::uint16_t plainHTTPPort = 80;

class WifiGuardEndToEnd : public testing::NamespacedFilterTest {
 protected:
  void SetUp() override {
    if (auto why = testing::unlessPrivateBusTools()) GTEST_SKIP() << *why;
    makeNamespaces({clientAddress, serverAddress, resolverAddress, {}, ""});
    if (!ready()) return;
    web.emplace(namespaces->server.name(), serverAddress, plainHTTPPort);
    ASSERT_TRUE(web->ok()) << "the test server could not listen";

    ASSERT_TRUE(systemBus.ready() && sessionBus.ready());
    ASSERT_TRUE(systemBus.startNetworkManager(
        std::string(
            R"({"state": 70, "wifi": [{"device": "wlan0", "ssid": "Cafe Corner", "security": 0, "gateway": ")") +
        serverAddress + R"(", "primary": true}], "connections": [{"uuid": "3e1f6b2a-5c4d-4e8f-9a0b-1c2d3e4f5a6b",)" +
        R"( "id": "Wired", "device": "enp3s0", "gateway": "192.168.7.1"}]})"));
    notifications.emplace(
        "/usr/bin/env",
        std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS=" + sessionBus.address(), "/usr/bin/python3", "-m",
                                 "dbusmock", "--session", "-t", "notification_daemon", "-l", notificationLog.string()});
    notifications->release();
    const QString address = QString::fromStdString(sessionBus.address());
    const QDBusConnection session = QDBusConnection::connectToBus(address, QStringLiteral("wifi-guard ") + address);
    ASSERT_TRUE(until([&] {
      return session.interface()
          ->isServiceRegistered(QString::fromLatin1(DesktopNotificationService::serviceName))
          .value();
    })) << "the notification daemon did not start";

    startFilterAndLink();
    if (!ready()) return;
    // As the module manager passes them on.
    QObject::connect(client.get(), &XPCClient::flowReceived, client.get(),
                     [this](const FlowEvent& flow) { flows.push_back(flow); });
    connect(Verdict::allow);
    if (!ready()) return;
    // curl may always go out, so the guard's ask holds no prompt for it.
    Rule curlAllowed;
    curlAllowed.id = Uuid::random();
    curlAllowed.app = AppMatcher::path(curl);
    curlAllowed.action = Verdict::allow;
    curlAllowed.createdAt = clock->now();
    rules->setRules({curlAllowed});
    ASSERT_TRUE(until([&] {
      return testing::fileText(daemon->group / "rules.json").find(curlAllowed.id.text()) != std::string::npos;
    }));

    watcher = std::make_unique<NetworkChangeWatcher>(systemBus.address(), 20ms);
    WifiNetworkLookups lookups;
    lookups.networkManager = [address = systemBus.address()] { return NetworkManagerPrimary::read(address); };
    centre = std::make_unique<WifiGuardCenter>(
        WifiGuardCenter::Parts{&rules->filterSettings(), [this] { return flows; }, std::nullopt,
                               WifiNetworkMonitor::factory([this] { return watcher.get(); }, lookups)});
    centre->setNotifier(std::make_shared<DesktopNotificationService>(session));
  }

  void TearDown() override {
    centre.reset();
    watcher.reset();
    NamespacedFilterTest::TearDown();
  }

  // The warnings the notification daemon was asked to show.
  std::vector<std::string> warnings() const {
    std::vector<std::string> shown;
    std::ifstream log(notificationLog);
    for (std::string line; std::getline(log, line);) {
      if (line.find(" Notify ") != std::string::npos) shown.push_back(line);
    }
    return shown;
  }

  bool curlSendsPlainHTTP() {
    const std::uint64_t before = web->accepted();
    (void)namespaces->client.shell(std::string(curl) + " -s -o /dev/null --connect-timeout 3 --max-time 1 http://" +
                                   serverAddress + "/");
    return web->acceptedOnce(before + 1) > before;
  }

  bool primary(const char* active) {
    return std::system(("/usr/bin/python3 " CORVANE_NM_SETUP " '" + systemBus.address() + R"(' '{"primaryActive": ")" +
                        active + "\"}' >/dev/null 2>&1")
                           .c_str()) == 0;
  }

  bool filterAsks() {
    return until([&] { return filterDefault() == Verdict::ask; });
  }
  bool filterAllows() {
    return until([&] { return filterDefault() == Verdict::allow; });
  }

  std::optional<testing::CountingServer> web;
  testing::PrivateBus systemBus;
  testing::PrivateBus sessionBus;
  std::optional<testing::ChildProcess> notifications;
  const std::filesystem::path notificationLog = folder.path() / "notifications.log";
  std::vector<FlowEvent> flows;
  std::unique_ptr<NetworkChangeWatcher> watcher;
  std::unique_ptr<WifiGuardCenter> centre;
};

TEST_F(WifiGuardEndToEnd, PlainHTTPOnAnOpenNetworkWarnsOnceAndTheFilterAsksUntilTrustedLeftOrOff) {
  centre->setActive(true);
  ASSERT_TRUE(until([&] { return centre->currentNetwork().has_value(); }));
  EXPECT_EQ(centre->currentNetwork()->id(), std::string("wifi|wlan0@") + serverAddress);
  EXPECT_EQ(centre->currentSecurity(), WiFiSecurity::open);
  ASSERT_TRUE(filterAsks()) << "an untrusted network tightens allow to ask: " << stored();
  EXPECT_TRUE(warnings().empty()) << "nothing unencrypted yet";

  ASSERT_TRUE(curlSendsPlainHTTP()) << daemon->log();
  ASSERT_TRUE(until([&] { return !warnings().empty(); }, 15s)) << "no warning within a re-check";
  EXPECT_NE(warnings().front().find("an open network with no password"), std::string::npos) << warnings().front();

  // More plain HTTP and more re-checks: still the one warning.
  ASSERT_TRUE(curlSendsPlainHTTP());
  (void)until([] { return false; }, std::chrono::milliseconds(WifiGuardCenter::recheckMilliseconds + 1500));
  EXPECT_EQ(warnings().size(), 1u);

  centre->setCurrentTrusted(true);
  EXPECT_TRUE(filterAllows()) << "trusting the network gives allow back: " << stored();
  centre->setCurrentTrusted(false);
  EXPECT_TRUE(filterAsks()) << stored();

  ASSERT_TRUE(primary("ac_enp3s0"));
  EXPECT_TRUE(filterAllows()) << "leaving for a wired network gives allow back: " << stored();
  ASSERT_TRUE(primary("ac_wlan0"));
  EXPECT_TRUE(filterAsks()) << "back on the open network: " << stored();

  centre->setActive(false);
  EXPECT_TRUE(filterAllows()) << "switching off gives allow back: " << stored();
  EXPECT_EQ(warnings().size(), 1u) << "one warning per network and activation";
}

}  // namespace
}  // namespace corvane
