// The first connection of a program never seen before (a fresh copy of the test client, so its
// file is hashed too), and a burst of 500 new processes with one connection each, through the
// filter. The lab and the counters beside each figure: support/NetfilterConnectLab.hpp.

#include <benchmark/benchmark.h>

#include "support/NetfilterConnectLab.hpp"

namespace corvane {
namespace {

using namespace netfilterbench;

// Each iteration copies the test client to a file of its own (a file version never seen, so the
// filter reads and hashes it) and runs it once in the client namespace; the time is the one its
// connect took, as the client measured it.
void BM_FirstConnectionOfANewProgram(benchmark::State& state) {
  Lab& lab = Lab::shared();
  if (!lab.error.empty()) {
    state.SkipWithError(lab.error.c_str());
    return;
  }
  static int next = 0;
  ThreadInNamespace inside(lab.filtered->client.name());
  const StageReport stages(lab.stageTimes());
  const fs::path output = lab.folder() / "client.out";
  const fs::path complaint = lab.folder() / "client.err";
  std::vector<double> latencies;
  for (auto _ : state) {
    if (next >= freshPrograms) {
      state.SkipWithError("no allowed copies of the test client left");
      return;
    }
    const fs::path program = lab.freshProgram(next++);
    std::error_code failed;
    fs::copy_file(connectClient(), program, fs::copy_options::overwrite_existing, failed);
    if (failed) {
      state.SkipWithError(("could not copy the test client: " + failed.message()).c_str());
      return;
    }
    std::vector<std::string> words{
        program.string(), "tcp", serverAddress, std::to_string(serverPort), "1", "1", "5000"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::posix_spawn_file_actions_addopen(&actions, 2, complaint.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::ifstream said(complaint);
      const std::string why((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>());
      state.SkipWithError(("the fresh program's connection failed: " + why).c_str());
      return;
    }
    std::ifstream in(output);
    std::string word;
    long number = 0;
    for (int i = 0; i < 5; ++i) in >> word >> number;
    long slowest = -1;
    in >> word >> slowest;
    if (word != "slowest_us" || slowest < 0) {
      state.SkipWithError("the test client did not say how long its connection took");
      return;
    }
    latencies.push_back(static_cast<double>(slowest));
    state.SetIterationTime(static_cast<double>(slowest) / 1e6);
  }
  reportLatencies(state, latencies);
  stages.report(state);
}

// Each iteration forks 500 processes (new to the filter, running this benchmark's own allowed
// program), lets them all connect at once and times until the last one's connection completed.
void BM_BurstOfNewProcesses(benchmark::State& state) {
  Lab& lab = Lab::shared();
  if (!lab.error.empty()) {
    state.SkipWithError(lab.error.c_str());
    return;
  }
  constexpr int processes = 500;
  ThreadInNamespace inside(lab.filtered->client.name());
  const StageReport stages(lab.stageTimes());
  const sockaddr_in address = server();
  for (auto _ : state) {
    int gate[2];
    if (::pipe2(gate, O_CLOEXEC) != 0) {
      state.SkipWithError("pipe failed");
      return;
    }
    std::vector<pid_t> children;
    for (int i = 0; i < processes; ++i) {
      const pid_t child = ::fork();
      portTurns += 4;
      if (child == 0) {
        ::close(gate[1]);
        char go = 0;
        while (::read(gate[0], &go, 1) < 0 && errno == EINTR) {
        }
        // From the ports the parent left it (the kernel's own choice runs out among the run's
        // earlier connections, still in TIME_WAIT).
        const int fd = boundSocket(0);
        const timeval patience{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
        ::_exit(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0 : errno);
      }
      if (child > 0) children.push_back(child);
    }
    ::close(gate[0]);
    const auto start = std::chrono::steady_clock::now();
    ::close(gate[1]);
    int failures = static_cast<int>(processes - children.size());
    int lastError = 0;
    for (const pid_t child : children) {
      int status = 0;
      if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ++failures;
        lastError = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
      }
    }
    state.SetIterationTime(microsecondsSince(start) / 1e6);
    if (failures > 0) {
      const std::string why = std::to_string(failures) + " of the burst's connections failed (" +
                              (lastError != 0 ? std::strerror(lastError) : "killed") + ")";
      state.SkipWithError(why.c_str());
      return;
    }
  }
  stages.report(state);
}

// Before the burst: its connections leave the client address's ports in time-wait, and the test
// client takes the kernel's choice of port.
BENCHMARK(BM_FirstConnectionOfANewProgram)->Iterations(40)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BurstOfNewProcesses)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
