// What the service socket's accept-time admission costs a client's connect, and what another
// user's connect flood costs the owner's:
//
// - admissionCheck: the check alone on an accepted connection (SO_PEERCRED, the uid's cap, the
//   place given back), as the listener's loop runs it for every connection.
// - clientConnect/{0,1}: a client's connect until the server's handler holds the connection,
//   without (0) and with (1) the admission; the difference is what the check adds.
// - ownerConnectDuringFlood/{0,8}/{0,1}: the same connect by root (the owner here) while 0 or 8
//   processes of another user (nobody, 65534) connect in a loop: on the socket as the services
//   make it (0: root's alone, 0600, so the kernel refuses the flood's connects) and on one opened
//   to every user (1: 0666, the flood reaching the backlog and refused at accept). Root only; the
//   flood's processes run for the benchmark's whole length.
//
// Run with --benchmark_repetitions=10 --benchmark_report_aggregates_only=true for the run-to-run
// spread beside each figure. On the 15-core build machine (load about 12, 2026-12-30): the check
// 0.92 us (spread 0.02 us); a connect 49.9 us without it and 50.2 us with it (spreads 1.8 and
// 3.8 us: the difference is within them); the owner's connect 54 us alone and 5.5 ms on average
// (spread 0.6 ms, slowest 59 ms) during the flood of eight processes. With the socket root's alone
// (2026-12-31, the machine busier, three repetitions): the owner's connect 93 us median alone,
// 264 us (spread 21 us) during the flood the kernel refuses, and 8.3 ms median (mean 13 ms,
// slowest 86 ms) during the same flood on a socket open to every user.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "corvane/platform/linux/IpcAdmission.hpp"
#include "corvane/platform/linux/IpcClient.hpp"
#include "corvane/platform/linux/IpcListener.hpp"
#include "corvane/platform/linux/IpcLoop.hpp"

namespace {

using namespace corvane;

constexpr uid_t floodUID = 65534;

IpcAdmissionPtr ownUserOnly() {
  IpcAdmission::Settings settings;
  settings.mayConnect = [own = ::geteuid()](uid_t uid) { return uid == own; };
  return IpcAdmission::create(std::move(settings));
}

// A listener whose handler counts each connection it is handed and closes it.
class Service {
 public:
  explicit Service(IpcAdmissionPtr admission, bool openToEveryone = false) {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    // Another user reaches the folder, as every user reaches /run/corvane.
    ::chmod(folder_.c_str(), 0755);
    socket_ = folder_ / "bench.sock";
    auto listener = IpcListener::listenAt(
        loop_, socket_,
        [this](IpcConnectionPtr connection) {
          connection->close();
          handed.fetch_add(1, std::memory_order_release);
        },
        {}, std::move(admission));
    if (!listener) throw std::runtime_error(listener.error().message);
    listener_ = std::move(*listener);
    if (openToEveryone) ::chmod(socket_.c_str(), 0666);
  }
  ~Service() {
    listener_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  const std::filesystem::path& socket() const { return socket_; }

  // One client connect until the handler holds it.
  void connectOnce(IpcClient& client) {
    const std::uint64_t target = handed.load(std::memory_order_acquire) + 1;
    auto connection = client.connectAt(socket_);
    if (!connection) throw std::runtime_error(connection.error().message);
    while (handed.load(std::memory_order_acquire) < target) std::this_thread::yield();
    (*connection)->close();
  }

  std::atomic<std::uint64_t> handed{0};

 private:
  std::filesystem::path folder_;
  std::filesystem::path socket_;
  IpcLoop loop_{"bench.admission"};
  std::unique_ptr<IpcListener> listener_;
};

void admissionCheck(benchmark::State& state) {
  const IpcAdmissionPtr admission = ownUserOnly();
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    state.SkipWithError("no socket pair");
    return;
  }
  for (auto _ : state) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    ::getsockopt(pair[0], SOL_SOCKET, SO_PEERCRED, &credentials, &length);
    auto place = admission->admit(credentials.uid, credentials.pid);
    benchmark::DoNotOptimize(place);
  }
  ::close(pair[0]);
  ::close(pair[1]);
}
BENCHMARK(admissionCheck);

void clientConnect(benchmark::State& state) {
  Service service(state.range(0) ? ownUserOnly() : nullptr);
  IpcLoop clientLoop("bench.client");
  IpcClient client(clientLoop, IpcPeerPolicy{{::geteuid()}, {}, false});
  for (auto _ : state) service.connectOnce(client);
}
BENCHMARK(clientConnect)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Processes of another user that connect in a loop until stopped.
class Flood {
 public:
  Flood(const std::filesystem::path& socket, int processes) {
    for (int i = 0; i < processes; ++i) {
      const pid_t child = ::fork();
      if (child == 0) {
        if (::setgid(floodUID) != 0 || ::setuid(floodUID) != 0) ::_exit(1);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        while (true) {
          const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
          if (fd < 0) ::_exit(2);
          ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
          ::close(fd);
        }
      }
      if (child > 0) children_.push_back(child);
    }
  }
  ~Flood() {
    for (const pid_t child : children_) ::kill(child, SIGKILL);
    for (const pid_t child : children_) ::waitpid(child, nullptr, 0);
  }

 private:
  std::vector<pid_t> children_;
};

void ownerConnectDuringFlood(benchmark::State& state) {
  if (::geteuid() != 0) {
    state.SkipWithError("another user's flood needs root");
    return;
  }
  Service service(ownUserOnly(), state.range(1) != 0);
  IpcLoop clientLoop("bench.client");
  IpcClient client(clientLoop, IpcPeerPolicy{{::geteuid()}, {}, false});
  Flood flood(service.socket(), static_cast<int>(state.range(0)));
  // The flood under way before the first timed connect.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  double slowest = 0;
  for (auto _ : state) {
    const auto began = std::chrono::steady_clock::now();
    service.connectOnce(client);
    slowest =
        std::max(slowest, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - began).count());
  }
  state.counters["slowest_us"] = benchmark::Counter(slowest, benchmark::Counter::kAvgThreads);
}
BENCHMARK(ownerConnectDuringFlood)
    ->Args({0, 0})
    ->Args({8, 0})
    ->Args({8, 1})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
