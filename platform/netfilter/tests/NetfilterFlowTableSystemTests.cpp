// The filter host's flow table on this kernel, each test in a network namespace of its own:
// closed connections give their slot back, and one uid's flood refuses only that uid's flows.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Eventually.hpp"
#include "FakeFilterHostDelegate.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/ProcCodeIdentitySource.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"
#include "corvane/platform/netfilter/LinuxNetfilterKernel.hpp"
#include "corvane/platform/netfilter/NetfilterFilterHost.hpp"
#include "corvane/testsupport/NetworkNamespace.hpp"

namespace corvane {
namespace {

using testing::FakeFilterHostDelegate;

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// A loopback listener; its descriptor and port.
std::pair<int, std::uint16_t> listenOnLoopback() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return {-1, 0};
  }
  return {fd, ntohs(address.sin_port)};
}

enum class Close : std::uint8_t { bothWays, reset };

// Connects to the listener, has it accepted, and closes both ends; false when connect failed.
bool connectAndClose(int listener, std::uint16_t port, Close how) {
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in target = loopback(port);
  if (::connect(client, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
    ::close(client);
    return false;
  }
  const int server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (how == Close::reset) {
    const linger now{1, 0};
    ::setsockopt(client, SOL_SOCKET, SO_LINGER, &now, sizeof now);
  }
  ::close(client);
  if (server >= 0) ::close(server);
  return true;
}

// The host on the namespace's kernel, judging with `delegate`.
struct RunningHost {
  RunningHost(NetfilterFilterHost::Settings settings, LinuxNetfilterKernel::Settings kernel,
              std::shared_ptr<FakeFilterHostDelegate> delegate)
      : host(std::make_shared<LinuxNetfilterKernel>(kernel), std::make_shared<ProcCodeIdentitySource>(), nullptr,
             withTime(std::move(settings))) {
    started = host.start(std::move(delegate)).has_value();
  }
  static NetfilterFilterHost::Settings withTime(NetfilterFilterHost::Settings settings) {
    settings.clock = std::make_shared<SystemClock>();
    settings.scheduler = std::make_shared<ThreadScheduler>("netfilter counts");
    return settings;
  }
  NetfilterFilterHost host;
  bool started = false;
};

constexpr std::string_view skipped = "Skipped: ";

// What `body` returned, run in a namespace of its own; "Skipped: why" when namespaces or the
// kernel's parts are missing, "crashed" when the child crashed or ran too long.
std::string inOwnNamespace(const std::function<std::string()>& body) {
  if (const auto reason = testing::networkNamespacesUnavailable()) return std::string(skipped) + *reason + ".";
  testing::NetworkNamespace space;
  if (!space.valid()) return "no namespace: " + space.error();
  const std::optional<std::string> report = space.run([&]() -> std::string {
    if (!LinuxNetfilterKernel::available(LinuxNetfilterKernel::Settings{})) {
      return std::string(skipped) + "the kernel lacks what the netfilter filter host needs.";
    }
    return body();
  });
  return report.value_or("crashed");
}

// Ten times more connections than the table holds, one after another, each closed before the
// next: with closed connections holding their slots until conntrack lets them go (two minutes
// for TIME_WAIT), the eleventh would wait that long for room.
TEST(NetfilterFlowTableSystemTest, ClosedConnectionsGiveTheirSlotBackSoEveryLaterOneIsJudged) {
  constexpr int tableSize = 12;
  constexpr int connections = 120;
  const std::string report = inOwnNamespace([&]() -> std::string {
    const auto [listener, port] = listenOnLoopback();
    if (listener < 0) return "no listener";
    auto delegate = std::make_shared<FakeFilterHostDelegate>();
    NetfilterFilterHost::Settings settings;
    settings.flowCapacity = tableSize;
    settings.perUidFlowCapacity = tableSize;
    RunningHost running(settings, LinuxNetfilterKernel::Settings{}, delegate);
    if (!running.started) return "start failed";
    int connected = 0;
    for (int i = 0; i < connections; ++i) {
      // Half end with a FIN each way (TIME_WAIT), half with a reset (CLOSE).
      connected += connectAndClose(listener, port, i % 2 == 0 ? Close::bothWays : Close::reset) ? 1 : 0;
    }
    int judged = 0;
    for (const NewFlow& flow : delegate->flows()) judged += flow.remoteEndpoint->port == port ? 1 : 0;
    // The last connections' ends are read a moment after their closes returned.
    const bool roomLeft =
        testing::eventually([&] { return running.host.flowCount() < static_cast<std::size_t>(tableSize); });
    running.host.stop();
    return "connected=" + std::to_string(connected) + " judged=" + std::to_string(judged) +
           " roomLeft=" + std::to_string(roomLeft);
  });
  if (report.starts_with(skipped)) GTEST_SKIP() << report;
  EXPECT_EQ(report,
            "connected=" + std::to_string(connections) + " judged=" + std::to_string(connections) + " roomLeft=1");
}

// A child under another uid that sends datagrams to every port in turn, each a new flow, until
// its parent kills it.
pid_t startFlood(uid_t uid) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // Never outlives the test's child, even one killed for taking too long.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) std::_Exit(2);
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const char byte = 'x';
  for (std::uint32_t i = 0;; ++i) {
    const sockaddr_in target = loopback(static_cast<std::uint16_t>(20000 + i % 40000));
    ::sendto(fd, &byte, 1, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&target), sizeof target);
  }
}

// Another uid's connections during the flood: how many of `count` connected.
int connectAsWhileFlooded(uid_t uid, int listener, std::uint16_t port, int count) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) std::_Exit(255);
    int connected = 0;
    for (int i = 0; i < count; ++i) connected += connectAndClose(listener, port, Close::reset) ? 1 : 0;
    std::_Exit(connected);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Without a share per uid the flood fills the table (or the queue) and the other uid's SYNs are
// dropped until the flood's flows expire, minutes later: its connects would not complete.
TEST(NetfilterFlowTableSystemTest, OneUidsFloodRefusesOnlyItsOwnFlowsAndAnotherUidsConnectsComplete) {
  constexpr int connects = 40;
  const uid_t flooder = 200000 + static_cast<uid_t>(::getpid() % 100000);
  const uid_t other = flooder + 100000;
  const std::string report = inOwnNamespace([&]() -> std::string {
    const auto [listener, port] = listenOnLoopback();
    if (listener < 0) return "no listener";
    auto delegate = std::make_shared<FakeFilterHostDelegate>();
    // The flood is refused: its flows keep their answer (and their slots) for minutes.
    delegate->onNewFlow = [](const NewFlow& flow) {
      return flow.socketProtocol == IPPROTO_UDP ? NewFlowVerdict::drop() : NewFlowVerdict::allow();
    };
    NetfilterFilterHost::Settings settings;
    settings.flowCapacity = 2048;
    settings.perUidFlowCapacity = 256;
    LinuxNetfilterKernel::Settings kernel;
    kernel.newFlowsPerSecondPerUid = 2000;
    kernel.newFlowBurstPerUid = 2000;
    RunningHost running(settings, kernel, delegate);
    if (!running.started) return "start failed";
    const pid_t flood = startFlood(flooder);
    // Until the flood has used up its share.
    while (running.host.shareDrops() == 0) ::usleep(1000);
    const int connected = connectAsWhileFlooded(other, listener, port, connects);
    ::kill(flood, SIGKILL);
    ::waitpid(flood, nullptr, 0);
    int judged = 0;
    for (const NewFlow& flow : delegate->flows()) judged += flow.remoteEndpoint->port == port ? 1 : 0;
    running.host.stop();
    return "connected=" + std::to_string(connected) + " judged=" + std::to_string(judged);
  });
  if (report.starts_with(skipped)) GTEST_SKIP() << report;
  EXPECT_EQ(report, "connected=" + std::to_string(connects) + " judged=" + std::to_string(connects));
}

}  // namespace
}  // namespace corvane
