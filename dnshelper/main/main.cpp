// CorvaneDNSHelper (quillot.corvane.dnshelper): as root, the one writer of the hosts file for the
// application (its managed block, behind a digest check, with backups) and of the network
// services' DNS servers (NetworkManager, else systemd-resolved, else a plain /etc/resolv.conf),
// with the servers from before its first change kept to be put back, and the local-resolver
// watchdog. Settings: CORVANE_HOSTS_FILE (/etc/hosts), CORVANE_RESOLV_CONF (/etc/resolv.conf),
// CORVANE_DNS_BUS (the D-Bus address of NetworkManager and resolved; the system bus when unset),
// DBUS_SYSTEM_BUS_ADDRESS (the bus polkit is asked on about a hosts change from the owner).
// Backups and the state file are kept in the system folder, which is made 0711 so the application
// opens a backup by name. SIGTERM puts the services' own servers back until the next start.

#include <signal.h>
#include <sys/stat.h>

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/signal_set.hpp>
#include <cstdlib>
#include <future>
#include <memory>

#include "corvane/dnshelper/DNSHelperServer.hpp"
#include "corvane/dnshelper/DNSHelperService.hpp"
#include "corvane/dnshelper/HostsStore.hpp"
#include "corvane/dnshelper/NetworkDNS.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/AsioLoopThread.hpp"
#include "corvane/platform/linux/AsioScheduler.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/linux/TestSeams.hpp"
#include "corvane/platform/polkit/PolkitAuthorizationCheck.hpp"

namespace {

std::string setting(const char* name, const char* otherwise) {
  const char* value = std::getenv(name);
  return value && *value ? value : otherwise;
}

std::string testSetting(const char* name, const char* otherwise) {
  const std::optional<std::string> value = corvane::testseams::value(name);
  return value && !value->empty() ? *value : otherwise;
}

}  // namespace

int main() {
  using namespace corvane;
  const Logger log{dnsHelperServiceName, "xpc"};
  const std::filesystem::path hostsFile = testSetting("CORVANE_HOSTS_FILE", "/etc/hosts");
  const std::filesystem::path resolvConf = setting("CORVANE_RESOLV_CONF", "/etc/resolv.conf");
  const std::string bus = testSetting("CORVANE_DNS_BUS", "");
  const std::filesystem::path system = paths::systemDirectory();
  if (auto made = createDirectories(system, 0711); !made) log.error(made.error().message);
  // Also when it was there already (DESIGN's 0700): the application must reach a backup by name.
  if (::chmod(system.c_str(), 0711) != 0) log.error("The system folder could not be made 0711.");

  // Kept for the process's life: the work strand may use them while the process exits.
  static HostsStore* const hosts = new HostsStore(hostsFile, system / "hosts-backups");
  static SystemNetworkDNS* const dns =
      new SystemNetworkDNS(std::make_unique<NetworkManagerDNS>(bus), std::make_unique<ResolvedDNS>(bus),
                           std::make_unique<ResolvConfDNS>(resolvConf, system / "resolv.conf-backup"));
  static AsioLoopThread* const work = new AsioLoopThread("quillot.corvane.dnshelper.work");
  static DNSHelperService* const resolver =
      new DNSHelperService({.dns = dns,
                            .scheduler = std::make_shared<AsioScheduler>(work->context().get_executor()),
                            .stateFile = system / "dns-state.json"});
  const DNSHelperServer::WorkStrand strand = [](std::function<void()> task) {
    asio::post(work->context(), std::move(task));
  };

  DNSHelperServer::Options options;
  options.hosts = hosts;
  options.resolver = resolver;
  options.strand = strand;
  options.authorization =
      std::make_shared<PolkitAuthorizationCheck>(PolkitAuthorizationCheck::Settings::fromEnvironment());
  static std::shared_ptr<DNSHelperServer>* const server =
      new std::shared_ptr<DNSHelperServer>(DNSHelperServer::create(std::move(options)));
  std::weak_ptr<DNSHelperServer> weak = *server;
  // Both first on the strand, before the listener exists, so every request finds the state loaded.
  strand([weak] {
    resolver->setNotifier([weak](const WatchdogStatus& status) {
      if (auto alive = weak.lock()) alive->broadcast(status);
    });
    resolver->start();
  });
  if (auto started = (*server)->start(); !started) {
    log.error("The DNS helper cannot serve: " + started.error().message);
    return 1;
  }
  log.info("listening on quillot.corvane.dnshelper");
  asio::io_context main;
  asio::signal_set termination(main, SIGTERM, SIGINT);
  termination.async_wait([](const std::error_code& error, int) {
    if (error) return;
    // After the request under way: the services get their own servers back while no watchdog
    // looks after them, and the state file stays, so the next start sets the applied ones again.
    std::promise<void> done;
    asio::post(work->context(), [&done] {
      resolver->putBackForExit();
      done.set_value();
    });
    done.get_future().wait();
    (*server)->stop();
    std::_Exit(0);
  });
  main.run();
  return 0;
}
