// CorvaneThrottleHelper (quillot.corvane.throttle): shapes the bandwidth of chosen programs and of
// the whole computer for the application, as root. It resumes the last plan applied successfully
// before it serves anyone, and SIGTERM (or SIGINT) tears all shaping down after the request under
// way and exits 0, leaving the state file so the next start resumes. Run with --enable-unit
// (through pkexec, by the application) it only enables and starts its own unit.

#include <signal.h>
#include <unistd.h>

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/signal_set.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>

#include "corvane/platform/Log.hpp"
#include "corvane/platform/linux/AsioLoopThread.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/linux/PrivilegedInvocation.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "corvane/platform/polkit/PolkitAuthorizationCheck.hpp"
#include "corvane/shared/throttle/ThrottleUnit.hpp"
#include "corvane/throttlehelper/NetlinkShaperKernel.hpp"
#include "corvane/throttlehelper/PacketShaper.hpp"
#include "corvane/throttlehelper/ThrottleHelperServer.hpp"
#include "corvane/throttlehelper/ThrottleHelperService.hpp"
#include "corvane/throttlehelper/ThrottleUnitEnabling.hpp"

#ifndef CORVANE_THROTTLE_VERSION
#define CORVANE_THROTTLE_VERSION "1"
#endif

namespace {

// The one other way to run this program; anything else on its command line is refused.
int enableOwnUnit() {
  using namespace corvane;
  const auto invocation = throttleUnitInvocation();
  const privileged::Outcome outcome = invocation ? enableThrottleUnit(invocation->places, ::geteuid() == 0)
                                                 : privileged::refusal(std::string(privileged::noCallerRefusal));
  if (!outcome.message.empty()) std::fprintf(stderr, "%s\n", outcome.message.c_str());
  return outcome.status;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace corvane;
  if (argc == 2 && std::strcmp(argv[1], throttleEnableUnitArgument) == 0) return enableOwnUnit();
  if (argc != 1) {
    std::fprintf(stderr, "usage: quillot.corvane.throttle [%s]\n", throttleEnableUnitArgument);
    return privileged::usage;
  }
  const Logger log{throttleServiceName, "xpc"};
  auto kernel = NetlinkShaperKernel::open();
  if (!kernel) {
    log.error(kernel.error());
    return 1;
  }
  // Kept for the process's life: the work strand may use them while the process exits.
  static PacketShaper* const shaper = new PacketShaper(*kernel);
  static ThrottleHelperService* const service =
      new ThrottleHelperService(*shaper, paths::systemDirectory() / "throttle-state.json", CORVANE_THROTTLE_VERSION,
                                std::make_shared<SystemClock>());
  static AsioLoopThread* const work = new AsioLoopThread("quillot.corvane.throttle.work");
  const ThrottleHelperServer::WorkStrand strand = [](std::function<void()> task) {
    asio::post(work->context(), std::move(task));
  };
  // First on the strand, before the listener exists, so every request waits for it.
  strand([] { service->resumePersistedPlan(); });

  static std::shared_ptr<ThrottleHelperServer>* server = nullptr;
  asio::io_context main;
  asio::signal_set termination(main, SIGTERM, SIGINT);
  termination.async_wait([&](const std::error_code& error, int) {
    if (error) return;
    std::promise<void> done;
    strand([&done] {
      service->tearDownForExit();
      done.set_value();
    });
    done.get_future().wait();
    // The socket goes with the listener, so no client reaches a daemon that is gone.
    if (server) (*server)->stop();
    std::_Exit(0);
  });

  ThrottleHelperServer::Options options;
  options.service = service;
  options.strand = strand;
  // DBUS_SYSTEM_BUS_ADDRESS, else the system bus: polkit is asked about plans that slow more.
  options.authorization =
      std::make_shared<PolkitAuthorizationCheck>(PolkitAuthorizationCheck::Settings::fromEnvironment());
  server = new std::shared_ptr<ThrottleHelperServer>(ThrottleHelperServer::create(std::move(options)));
  if (auto started = (*server)->start(); !started) {
    log.error("The throttle helper cannot serve: " + started.error().message);
    return 1;
  }
  log.info("listening on quillot.corvane.throttle");
  main.run();
  return 0;
}
