// What the kernel fast path costs a connect() in the calling task, and what a hit saves it: a
// TCP connect to a closed loopback port (refused at once, so the stack's own work is small) from
// a process in a cgroup of its own and a network namespace of its own, with no hook attached,
// with the hooks attached and the map missing, and with an allow and a deny remembered; and each
// again with the connect record (ConnectRecord: the caller kept under the socket, copied beside
// the SYN's sender under the connection's ends) attached too, which the filter loads whenever it
// can. Needs root; the process enters the cgroup and the namespace and leaves the cgroup again at
// the end.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "corvane/platform/bpf/ConnectFastPath.hpp"
#include "corvane/platform/bpf/ConnectRecord.hpp"

namespace {

using corvane::ConnectFastPath;
using corvane::FastPathVerdict;

enum class Hooked { none, miss, allow, deny };

constexpr std::uint16_t port = 7101;

// The process in a cgroup and network namespace of its own, while it lives.
struct Lab {
  std::filesystem::path cgroup;
  std::filesystem::path previous;
  std::string error;

  Lab() {
    if (::geteuid() != 0) {
      error = "the fast path benchmark needs root";
      return;
    }
    const auto mount = ConnectFastPath::cgroupMount();
    if (!mount) {
      error = "this machine has no cgroup v2 hierarchy";
      return;
    }
    std::ifstream current("/proc/self/cgroup");
    std::string line;
    while (std::getline(current, line)) {
      if (line.rfind("0::", 0) == 0) previous = *mount / std::filesystem::path(line.substr(3)).relative_path();
    }
    cgroup = *mount / ("cvbench-fastpath-" + std::to_string(::getpid()));
    std::error_code failed;
    std::filesystem::create_directory(cgroup, failed);
    if (failed || !join(cgroup) || ::unshare(CLONE_NEWNET) != 0) {
      error = "could not enter a cgroup and network namespace of the benchmark's own";
      return;
    }
    // Loopback up, so a connect is refused rather than unroutable.
    if (std::system("ip link set lo up") != 0) error = "could not bring up the benchmark's loopback";
  }
  ~Lab() {
    if (!previous.empty()) join(previous);
    if (!cgroup.empty()) ::rmdir(cgroup.c_str());
  }
  static bool join(const std::filesystem::path& folder) {
    std::ofstream procs(folder / "cgroup.procs");
    procs << ::getpid() << std::flush;
    return static_cast<bool>(procs);
  }
};

void connectOnce(benchmark::State& state, Hooked hooked, bool recorded = false) {
  Lab lab;
  if (!lab.error.empty()) {
    state.SkipWithError(lab.error.c_str());
    return;
  }
  std::unique_ptr<corvane::ConnectRecord> record;
  if (recorded) {
    auto loaded = corvane::ConnectRecord::load(lab.cgroup);
    if (!loaded) {
      state.SkipWithError(loaded.error().c_str());
      return;
    }
    record = std::move(*loaded);
  }
  std::unique_ptr<ConnectFastPath> fastPath;
  if (hooked != Hooked::none) {
    auto loaded = ConnectFastPath::load(lab.cgroup, {.allowMark = 0x00a53000});
    if (!loaded) {
      state.SkipWithError(loaded.error().c_str());
      return;
    }
    fastPath = std::move(*loaded);
    const auto program = corvane::executableVersionOf("/proc/self/exe");
    if (!program) {
      state.SkipWithError(program.error().c_str());
      return;
    }
    // A miss still reads the program's version and looks it up, with another port remembered.
    const std::uint16_t remembered = hooked == Hooked::miss ? port + 1 : port;
    const auto verdict = hooked == Hooked::deny ? FastPathVerdict::deny : FastPathVerdict::allow;
    if (!fastPath->remember({*program, "127.0.0.1", remembered, IPPROTO_TCP, verdict}, std::chrono::hours(1),
                            fastPath->epoch())) {
      state.SkipWithError("could not remember a decision");
      return;
    }
  }
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (auto _ : state) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    benchmark::DoNotOptimize(::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target));
    ::close(fd);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ConnectWithoutHooks(benchmark::State& state) { connectOnce(state, Hooked::none); }
void BM_ConnectMissingTheMap(benchmark::State& state) { connectOnce(state, Hooked::miss); }
void BM_ConnectAllowedByTheMap(benchmark::State& state) { connectOnce(state, Hooked::allow); }
void BM_ConnectDeniedByTheMap(benchmark::State& state) { connectOnce(state, Hooked::deny); }

void BM_ConnectRecorded(benchmark::State& state) { connectOnce(state, Hooked::none, true); }
void BM_ConnectMissingTheMapRecorded(benchmark::State& state) { connectOnce(state, Hooked::miss, true); }
void BM_ConnectAllowedByTheMapRecorded(benchmark::State& state) { connectOnce(state, Hooked::allow, true); }
void BM_ConnectDeniedByTheMapRecorded(benchmark::State& state) { connectOnce(state, Hooked::deny, true); }

BENCHMARK(BM_ConnectWithoutHooks);
BENCHMARK(BM_ConnectRecorded);
BENCHMARK(BM_ConnectMissingTheMap);
BENCHMARK(BM_ConnectMissingTheMapRecorded);
BENCHMARK(BM_ConnectAllowedByTheMap);
BENCHMARK(BM_ConnectAllowedByTheMapRecorded);
BENCHMARK(BM_ConnectDeniedByTheMap);
BENCHMARK(BM_ConnectDeniedByTheMapRecorded);

}  // namespace
