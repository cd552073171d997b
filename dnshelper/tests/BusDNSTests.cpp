// NetworkManager and systemd-resolved on a private bus: a dbus-daemon of this test alone with
// python3-dbusmock's NetworkManager or a small resolve1, reached with sd-bus as the helper reaches them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Eventually.hpp"
#include "TempFolder.hpp"
#include "corvane/dnshelper/NetworkDNS.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"

namespace corvane {
namespace {

pid_t spawn(std::vector<std::string> arguments, const std::string& systemBus = {}, bool refuseLink3 = false) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // The mock logs every call; the test's own output stays readable.
  const int quiet = ::open("/dev/null", O_WRONLY);
  ::dup2(quiet, 1);
  ::dup2(quiet, 2);
  if (!systemBus.empty()) ::setenv("DBUS_SYSTEM_BUS_ADDRESS", systemBus.c_str(), 1);
  if (refuseLink3) ::setenv("REFUSE_LINK_3", "1", 1);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

void end(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

constexpr const char* wiredUuid = "5f0e3a4c-1111-4a5b-9c3d-000000000001";
constexpr const char* wifiUuid = "5f0e3a4c-2222-4a5b-9c3d-000000000002";

class NetworkManagerDNSTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists("/usr/bin/dbus-daemon") ||
        std::system("/usr/bin/python3 -c 'import dbusmock' >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "dbus-daemon and python3-dbusmock are needed for a private NetworkManager";
    }
    address = "unix:path=" + (folder / "bus").string();
    daemon = spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address});
    ASSERT_TRUE(testing::eventually([&] { return std::filesystem::exists(folder / "bus"); }));
    mock = spawn({"/usr/bin/python3", "-m", "dbusmock", "--system", "-t", "networkmanager"}, address);
    ASSERT_TRUE(
        testing::eventually([&] { return NetworkManagerDNS(address).available(); }, std::chrono::milliseconds(20)));
    addConnection(wiredUuid, "Wired", 0x010200c0);  // 192.0.2.1, as NetworkManager stores it
    addConnection(wifiUuid, "Home Wi-Fi", 0);
  }
  void TearDown() override {
    end(mock);
    end(daemon);
  }

  void addConnection(const char* uuid, const char* id, std::uint32_t server) {
    sd_bus* bus = nullptr;
    ASSERT_GE(sd_bus_new(&bus), 0);
    ASSERT_GE(sd_bus_set_address(bus, address.c_str()), 0);
    ASSERT_GE(sd_bus_set_bus_client(bus, 1), 0);
    ASSERT_GE(sd_bus_start(bus), 0);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int r =
        server != 0
            ? sd_bus_call_method(bus, "org.freedesktop.NetworkManager", "/org/freedesktop/NetworkManager/Settings",
                                 "org.freedesktop.NetworkManager.Settings", "AddConnection", &error, nullptr,
                                 "a{sa{sv}}", 2, "connection", 3, "id", "s", id, "uuid", "s", uuid, "type", "s",
                                 "802-3-ethernet", "ipv4", 2, "method", "s", "auto", "dns", "au", 1, server)
            : sd_bus_call_method(bus, "org.freedesktop.NetworkManager", "/org/freedesktop/NetworkManager/Settings",
                                 "org.freedesktop.NetworkManager.Settings", "AddConnection", &error, nullptr,
                                 "a{sa{sv}}", 3, "connection", 3, "id", "s", id, "uuid", "s", uuid, "type", "s",
                                 "802-11-wireless", "ipv4", 1, "method", "s", "auto", "ipv6", 1, "method", "s", "auto");
    EXPECT_GE(r, 0) << (error.message ? error.message : "AddConnection failed");
    sd_bus_error_free(&error);
    sd_bus_flush_close_unref(bus);
  }

  testing::TempFolder folder;
  std::string address;
  pid_t daemon = -1;
  pid_t mock = -1;
};

using Servers = std::vector<std::string>;

TEST_F(NetworkManagerDNSTest, SetsAndPutsBackTheServersOfConnectionsByUuid) {
  NetworkManagerDNS dns(address);
  EXPECT_EQ(dns.currentServers(wiredUuid), Servers{"192.0.2.1"});
  EXPECT_TRUE(dns.currentServers(wifiUuid).empty());
  EXPECT_TRUE(dns.currentServers("no-such-connection").empty());

  auto set = setDNSServers(dns, {"127.0.0.1", "2001:db8::53"}, {wiredUuid, wifiUuid});
  ASSERT_TRUE(set) << set.error().message;
  // The wired connection has no ipv6 setting to hold the IPv6 server; Wi-Fi has both.
  EXPECT_EQ(dns.currentServers(wiredUuid), Servers{"127.0.0.1"});
  EXPECT_EQ(dns.currentServers(wifiUuid), (Servers{"127.0.0.1", "2001:db8::53"}));

  ASSERT_TRUE(dns.setServers(wiredUuid, {"192.0.2.1"}));
  ASSERT_TRUE(dns.setServers(wifiUuid, {}));
  EXPECT_EQ(dns.currentServers(wiredUuid), Servers{"192.0.2.1"});
  EXPECT_TRUE(dns.currentServers(wifiUuid).empty());
}

TEST_F(NetworkManagerDNSTest, AConnectionMissingMidwayLeavesTheEarlierOnesAsTheyWere) {
  NetworkManagerDNS dns(address);
  auto set = setDNSServers(dns, {"9.9.9.9"}, {wifiUuid, wiredUuid, "no-such-connection"});
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error(), (NetworkDNSError{NetworkDNSError::Kind::unknownService,
                                          "There is no network connection no-such-connection."}));
  EXPECT_EQ(dns.currentServers(wiredUuid), Servers{"192.0.2.1"});
  EXPECT_TRUE(dns.currentServers(wifiUuid).empty());

  auto bad = dns.setServers(wiredUuid, {"not-an-address"});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, std::string("NetworkManager would not take the DNS servers of connection ") +
                                     wiredUuid + ": a server is not an IP address.");
  EXPECT_EQ(dns.currentServers(wiredUuid), Servers{"192.0.2.1"});
}

// systemd-resolved's links, on the same kind of private bus with a small resolve1 of the test's.
class ResolvedDNSTest : public ::testing::Test {
 protected:
  void start(bool refuseLink3) {
    if (!std::filesystem::exists("/usr/bin/dbus-daemon") ||
        std::system("/usr/bin/python3 -c 'import dbus, gi' >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "dbus-daemon and python3-dbus are needed for a private resolve1";
    }
    address = "unix:path=" + (folder / "bus").string();
    daemon = spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address});
    ASSERT_TRUE(testing::eventually([&] { return std::filesystem::exists(folder / "bus"); }));
    service = spawn({"/usr/bin/python3", CORVANE_RESOLVE1_STAND_IN}, address, refuseLink3);
    ASSERT_TRUE(testing::eventually([&] { return ResolvedDNS(address).available(); }, std::chrono::milliseconds(20)));
  }
  void TearDown() override {
    end(service);
    end(daemon);
  }
  std::vector<std::string> calls() {
    sd_bus* bus = nullptr;
    std::vector<std::string> texts;
    if (sd_bus_new(&bus) >= 0 && sd_bus_set_address(bus, address.c_str()) >= 0 && sd_bus_set_bus_client(bus, 1) >= 0 &&
        sd_bus_start(bus) >= 0) {
      sd_bus_message* reply = nullptr;
      char** list = nullptr;
      if (sd_bus_call_method(bus, "org.freedesktop.resolve1", "/org/freedesktop/resolve1", "quillot.corvane.Test",
                             "Calls", nullptr, &reply, "") >= 0 &&
          sd_bus_message_read_strv(reply, &list) >= 0) {
        for (char** item = list; item && *item; ++item) {
          texts.emplace_back(*item);
          std::free(*item);
        }
        std::free(list);
      }
      sd_bus_message_unref(reply);
    }
    sd_bus_flush_close_unref(bus);
    return texts;
  }

  testing::TempFolder folder;
  std::string address;
  pid_t daemon = -1;
  pid_t service = -1;
};

TEST_F(ResolvedDNSTest, SetsLinksByIndexRevertsThemAndFlushes) {
  start(false);
  ResolvedDNS dns(address);
  ASSERT_TRUE(setDNSServers(dns, {"127.0.0.1", "::1"}, {"2", "3"}));
  ASSERT_TRUE(setDNSServers(dns, {}, {"3"}));
  dns.flushCaches();
  auto missing = dns.setServers("99", {"127.0.0.1"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            (NetworkDNSError{NetworkDNSError::Kind::unknownService, "There is no network interface 99."}));
  auto named = dns.setServers("eth0", {"127.0.0.1"});
  ASSERT_FALSE(named);
  EXPECT_EQ(named.error().kind, NetworkDNSError::Kind::unknownService);
  EXPECT_EQ(calls(), (std::vector<std::string>{"SetLinkDNS 2 127.0.0.1 ::1", "SetLinkDNS 3 127.0.0.1 ::1",
                                               "RevertLink 3", "FlushCaches"}));
}

TEST_F(ResolvedDNSTest, ALinkThatRefusesMidwayRevertsTheOnesBefore) {
  start(true);
  ResolvedDNS dns(address);
  auto set = setDNSServers(dns, {"9.9.9.9"}, {"2", "3"});
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error(), (NetworkDNSError{NetworkDNSError::Kind::failed,
                                          "systemd-resolved would not take the DNS servers of interface 3: Link 3 is "
                                          "managed elsewhere."}));
  EXPECT_EQ(calls(), (std::vector<std::string>{"SetLinkDNS 2 9.9.9.9", "RevertLink 2"}));
}

TEST_F(ResolvedDNSTest, TheMachinesSetterSendsIndexesToResolvedAndTheRestToTheFileWithoutNetworkManager) {
  start(false);
  const std::filesystem::path file = folder / "resolv.conf";
  { std::ofstream(file) << "nameserver 192.0.2.254\n"; }
  SystemNetworkDNS dns(std::make_unique<NetworkManagerDNS>(address), std::make_unique<ResolvedDNS>(address),
                       std::make_unique<ResolvConfDNS>(file, folder / "resolv.conf.corvane-backup"));
  ASSERT_TRUE(setDNSServers(dns, {"127.0.0.1"}, {"2", wiredUuid}));
  dns.flushCaches();
  EXPECT_EQ(calls(), (std::vector<std::string>{"SetLinkDNS 2 127.0.0.1", "FlushCaches"}));
  EXPECT_EQ(ResolvConfDNS::nameservers(readFile(file).value_or("")), std::vector<std::string>{"127.0.0.1"});
  EXPECT_EQ(dns.currentServers(wiredUuid), std::vector<std::string>{"127.0.0.1"});
}

}  // namespace
}  // namespace corvane
