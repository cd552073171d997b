// The Bonjour browser against the real Avahi daemon: this computer's daemon in a namespace of its
// own on a bus of the test's own, and a device's daemon in a second namespace, across a veth pair,
// announcing a printer. The browser starts before this computer's daemon does, as it may after a
// boot, and still finds the printer once the daemon is up. Needs root.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>

#include "PrivateMessageBus.hpp"
#include "QtTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/app/lan/AvahiBonjour.hpp"
#include "corvane/app/lan/BonjourBrowser.hpp"
#include "corvane/testsupport/NetworkNamespace.hpp"

namespace corvane {
namespace {

constexpr const char* avahiDaemon = "/usr/sbin/avahi-daemon";

// An avahi-daemon inside `ns`, with a run folder of its own (a private mount namespace) and,
// for a device, the services of `services` in place of the system's.
class AvahiInNamespace {
 public:
  AvahiInNamespace(const testing::NetworkNamespace& ns, const std::filesystem::path& folder, const std::string& host,
                   const std::string& busAddress, const std::optional<std::filesystem::path>& services) {
    const std::filesystem::path config = folder / (host + ".conf");
    std::ofstream(config) << "[server]\nhost-name=" << host
                          << "\nuse-ipv4=yes\nuse-ipv6=no\nenable-dbus=" << (busAddress.empty() ? "no" : "yes")
                          << "\n[wide-area]\nenable-wide-area=no\n[publish]\npublish-hinfo=no\n"
                             "publish-workstation=no\n";
    std::string script = "mount -t tmpfs tmpfs /run && mkdir /run/avahi-daemon";
    if (services) script += " && mount --bind " + services->string() + " /etc/avahi/services";
    script +=
        " && exec " + std::string(avahiDaemon) + " -f " + config.string() + " --no-drop-root --no-chroot --no-rlimits";
    const std::string log = (folder / (host + ".log")).string();
    pid_ = ::fork();
    if (pid_ == 0) {
      if (!busAddress.empty()) ::setenv("DBUS_SYSTEM_BUS_ADDRESS", busAddress.c_str(), 1);
      ::execl("/bin/sh", "sh", "-c",
              ("exec ip netns exec " + ns.name() + " unshare -m sh -c '" + script + "' >" + log + " 2>&1").c_str(),
              nullptr);
      ::_exit(127);
    }
  }
  ~AvahiInNamespace() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  AvahiInNamespace(const AvahiInNamespace&) = delete;
  AvahiInNamespace& operator=(const AvahiInNamespace&) = delete;

 private:
  pid_t pid_ = -1;
};

TEST(AvahiDaemon, APrinterAnnouncedOnTheLinkIsNamedByItsHostAndService) {
  if (auto why = testing::networkNamespacesUnavailable()) GTEST_SKIP() << *why;
  if (!std::filesystem::exists(avahiDaemon)) GTEST_SKIP() << "avahi-daemon is not installed";
  testing::LinkedNamespaces link("10.208.0.1", "10.208.0.2");
  ASSERT_TRUE(link.ok()) << link.error();
  testing::TempFolder busFolder;
  testing::PrivateMessageBus bus(busFolder.path());
  testing::TempFolder folder;
  const std::filesystem::path services = folder / "services";
  std::filesystem::create_directories(services);
  std::ofstream(services / "printer.service")
      << "<?xml version=\"1.0\" standalone='no'?>\n<!DOCTYPE service-group SYSTEM \"avahi-service.dtd\">\n"
         "<service-group><name>Office printer</name><service><type>_ipp._tcp</type><port>631</port></service>"
         "</service-group>\n";
  AvahiInNamespace device(link.server, folder.path(), "printer-b", "", services);

  QDBusConnection client =
      QDBusConnection::connectToBus(QString::fromStdString(bus.address()), QStringLiteral("avahi daemon client"));
  ASSERT_TRUE(client.isConnected());
  BonjourBrowser browser(std::make_shared<AvahiBonjourPlatform>(client));
  browser.start();
  testing::drainMainThread();

  AvahiInNamespace computer(link.client, folder.path(), "client-a", bus.address(), std::nullopt);
  EXPECT_TRUE(testing::processEventsUntil([&] { return browser.hostnames().contains("10.208.0.2"); }))
      << "the daemons' logs are in " << folder.path();
  if (browser.hostnames().contains("10.208.0.2")) {
    EXPECT_EQ(browser.hostnames().at("10.208.0.2"), "printer-b.local");
    EXPECT_EQ(browser.services().at("10.208.0.2"), std::set<std::string>{"_ipp._tcp."});
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("avahi daemon client"));
}

}  // namespace
}  // namespace corvane
