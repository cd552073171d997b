// CorvaneDNSHelper (quillot.corvane.dnshelper): as root, the one writer of the hosts file for the
// application (its managed block, behind a digest check, with backups). The hosts path is a
// setting (CORVANE_HOSTS_FILE, /etc/hosts by default); backups are kept in the system folder's
// hosts-backups (0755, files 0644), which is made 0711 so the application opens a backup by name.

#include <signal.h>
#include <sys/stat.h>

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/signal_set.hpp>
#include <cstdlib>
#include <memory>

#include "corvane/dnshelper/DNSHelperServer.hpp"
#include "corvane/dnshelper/HostsStore.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/linux/AsioLoopThread.hpp"
#include "corvane/platform/linux/AtomicFile.hpp"
#include "corvane/platform/linux/Paths.hpp"

int main() {
  using namespace corvane;
  const Logger log{dnsHelperServiceName, "xpc"};
  const char* hostsSetting = std::getenv("CORVANE_HOSTS_FILE");
  const std::filesystem::path hostsFile = hostsSetting && *hostsSetting ? hostsSetting : "/etc/hosts";
  const std::filesystem::path system = paths::systemDirectory();
  if (auto made = createDirectories(system, 0711); !made) log.error(made.error().message);
  // Also when it was there already (DESIGN's 0700): the application must reach a backup by name.
  if (::chmod(system.c_str(), 0711) != 0) log.error("The system folder could not be made 0711.");
  static HostsStore* const hosts = new HostsStore(hostsFile, system / "hosts-backups");
  static AsioLoopThread* const work = new AsioLoopThread("quillot.corvane.dnshelper.work");

  DNSHelperServer::Options options;
  options.hosts = hosts;
  options.strand = [](std::function<void()> task) { asio::post(work->context(), std::move(task)); };
  static std::shared_ptr<DNSHelperServer>* const server =
      new std::shared_ptr<DNSHelperServer>(DNSHelperServer::create(std::move(options)));
  if (auto started = (*server)->start(); !started) {
    log.error("The DNS helper cannot serve: " + started.error().message);
    return 1;
  }
  asio::io_context main;
  asio::signal_set termination(main, SIGTERM, SIGINT);
  termination.async_wait([](const std::error_code& error, int) {
    if (error) return;
    (*server)->stop();
    std::_Exit(0);
  });
  main.run();
  return 0;
}
