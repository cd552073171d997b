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

#include "ChildProcess.hpp"
#include "NamespacedFilterTest.hpp"
#include "PrivateBus.hpp"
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
  // The owner's world: the application's side as its owner runs it, NetworkManager on polkitd's bus.
  virtual bool ownersWorld() const { return false; }

  void SetUp() override {
    if (auto why = testing::unlessPrivateBusTools()) GTEST_SKIP() << *why;
    makeNamespaces({clientAddress, serverAddress, resolverAddress, {}, ""});
    if (!ready()) return;
    if (ownersWorld()) {
      enterOwnersWorld();
      if (!ready()) return;
      systemBus.emplace(polkit->address());
    } else {
      systemBus.emplace();
    }
    web.emplace(namespaces->server.name(), serverAddress, plainHTTPPort);
    ASSERT_TRUE(web->ok()) << "the test server could not listen";

    ASSERT_TRUE(systemBus->ready() && sessionBus.ready());
    ASSERT_TRUE(systemBus->startNetworkManager(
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
    // curl may always go out, so the guard's ask holds no prompt for it: a rule the owner allows.
    if (polkit) polkitAnswers(testing::RealPolkit::Answer::yes);
    Rule curlAllowed;
    curlAllowed.id = Uuid::random();
    curlAllowed.app = AppMatcher::path(curl);
    curlAllowed.action = Verdict::allow;
    curlAllowed.createdAt = clock->now();
    rules->setRules({curlAllowed});
    ASSERT_TRUE(until([&] {
      const testing::AsRoot root(owner ? &*owner : nullptr);
      return testing::fileText(daemon->group / "rules.json").find(curlAllowed.id.text()) != std::string::npos;
    })) << filterLog();
    if (polkit) polkitAnswers(testing::RealPolkit::Answer::no);

    watcher = std::make_unique<NetworkChangeWatcher>(systemBus->address(), 20ms);
    WifiNetworkLookups lookups;
    lookups.networkManager = [address = systemBus->address()] { return NetworkManagerPrimary::read(address); };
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
    (void)clientShell(std::string(curl) + " -s -o /dev/null --connect-timeout 3 --max-time 1 http://" + serverAddress +
                      "/");
    return web->acceptedOnce(before + 1) > before;
  }

  bool primary(const char* active) {
    return std::system(("/usr/bin/python3 " CORVANE_NM_SETUP " '" + systemBus->address() + R"(' '{"primaryActive": ")" +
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
  std::optional<testing::PrivateBus> systemBus;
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

  ASSERT_TRUE(curlSendsPlainHTTP()) << filterLog();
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

// The owner's world, where the filter reads the default route on the namespace's veth, never on a
// Wi-Fi radio: the guard's word alone that the network was Wi-Fi and was left makes nothing a
// return to what the owner set, so giving allow back asks there. The guard keeps its saved verdict
// until the filter took the change, so a declined trust leaves it to be given back later.
class WifiGuardOwnersWorld : public WifiGuardEndToEnd {
 protected:
  bool ownersWorld() const override { return true; }
};

TEST_F(WifiGuardOwnersWorld, ADeclinedTrustKeepsTheSavedVerdictForTheGuardToGiveBackLater) {
  const std::vector<std::string> before = polkitRequests();
  centre->setActive(true);
  ASSERT_TRUE(until([&] { return centre->currentNetwork().has_value(); }));
  ASSERT_TRUE(filterAsks()) << "an untrusted network tightens allow to ask: " << stored() << filterLog();
  EXPECT_EQ(polkitRequests(), before) << "a stricter default verdict asks nothing";

  // Trusting the network gives allow back, a looser verdict: asked, and declined.
  centre->setCurrentTrusted(true);
  ASSERT_TRUE(until([&] { return polkitRequests().size() == before.size() + 1; })) << polkit->log();
  EXPECT_EQ(polkitRequests().back(), "quillot.corvane.filter.weaken-protection " + owner->name());
  ASSERT_TRUE(until([&] { return rules->settings().defaultVerdict == Verdict::ask; }))
      << "the application's copy comes back to the filter's";
  EXPECT_EQ(filterDefault(), Verdict::ask) << stored();
  EXPECT_FALSE(centre->trusted().contains(centre->currentNetwork()->id()))
      << "the network is trusted only once the filter took the change";
  ASSERT_TRUE(centre->stance().has_value());
  EXPECT_EQ(centre->stance()->savedDefaultVerdict, Verdict::allow);
  EXPECT_TRUE(until([&] { return centre->keptNotice().has_value(); })) << "the guard says why it still holds ask";

  // Leaving for the wired network: the saved allow is given back, and allowed this time.
  polkitAnswers(testing::RealPolkit::Answer::yes);
  ASSERT_TRUE(primary("ac_enp3s0"));
  EXPECT_TRUE(filterAllows()) << "the guard still held the saved verdict: " << stored() << filterLog();
  EXPECT_EQ(polkitRequests().size(), before.size() + 2) << polkit->log();
}

}  // namespace
}  // namespace corvane
