// The exec guard's cost: the reader's verdict on a known program (a facts-cache look-up and the
// decision over the rules), the examination of a new 100 MB program against the 250 ms deadline,
// and, as root in a mount namespace of its own over a scratch tmpfs, execs one after another and
// in bursts from 16 spawners, with and without the guard, and how long each event was held.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "GuardScratchRoot.hpp"
#include "corvane/guard/ExecGuard.hpp"
#include "corvane/guard/ProgramFacts.hpp"
#include "corvane/guard/SystemProgramExaminer.hpp"
#include "corvane/shared/guard/LaunchDecision.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

std::vector<GuardRule> someRules(std::size_t count) {
  std::vector<GuardRule> rules;
  for (std::size_t i = 0; i < count; ++i) {
    GuardRule rule;
    rule.kind = static_cast<GuardRule::Kind>(i % 4);
    rule.value = (rule.kind == GuardRule::Kind::pathPrefix ? "/opt/vendor" : "value") + std::to_string(i);
    rule.action = i % 2 ? GuardRule::Action::allow : GuardRule::Action::block;
    rules.push_back(rule);
  }
  return rules;
}

// What the reader does for a program it knows: find its facts, decide, before answering.
void BM_CachedDecision(benchmark::State& state) {
  ProgramFactsCache cache;
  for (std::uint64_t inode = 1; inode <= 4096; ++inode) {
    cache.insert(FileKey{1, inode, 1000, 5, 5}, ProgramFacts{.path = "/home/ann/bin/tool" + std::to_string(inode),
                                                             .cdhash = std::string(64, 'a'),
                                                             .category = SigningCategory::localSigning});
  }
  const std::vector<GuardRule> rules = someRules(static_cast<std::size_t>(state.range(0)));
  RiskyPlaces places;
  places.folders.push_back("/home/ann/Downloads");
  std::uint64_t inode = 0;
  for (auto _ : state) {
    inode = inode % 4096 + 1;
    const std::optional<ProgramFacts> facts = cache.find(FileKey{1, inode, 1000, 5, 5});
    ExecInfo exec;
    exec.path = facts->path;
    exec.cdhash = facts->cdhash;
    exec.category = facts->category;
    benchmark::DoNotOptimize(decideLaunch(GuardMode::protect, exec, rules, places.contains(exec.path)));
  }
}
BENCHMARK(BM_CachedDecision)->Arg(0)->Arg(50)->Arg(500);

// A new program of 100 MB: hashed and examined through its descriptor, the worker's whole part.
void BM_ExamineNew100MBProgram(benchmark::State& state) {
  const fs::path folder = fs::temp_directory_path() / ("corvane-bench-guard-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path path = folder / "big-program";
  {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    std::string block(1 << 20, 'x');
    for (int i = 0; i < 100; ++i) {
      block[0] = static_cast<char>(i);
      if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) state.SkipWithError("write");
    }
    ::close(fd);
  }
  SystemProgramExaminer examiner(SystemProgramExaminer::Settings{});
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Another file each round, as a new download is: no cache may know it.
    const int writable = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    const char mark = static_cast<char>(++round);
    if (::pwrite(writable, &mark, 1, 1) != 1) state.SkipWithError("pwrite");
    ::close(writable);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct ::stat info {};
    ::fstat(fd, &info);
    state.ResumeTiming();
    benchmark::DoNotOptimize(examiner.examine(fd, path.string(), info, true));
    state.PauseTiming();
    ::close(fd);
    state.ResumeTiming();
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_ExamineNew100MBProgram)->Unit(benchmark::kMillisecond)->Iterations(5);

class NoSink final : public LaunchSink {
 public:
  void launched(const GuardEvent&) override {}
  void refusedLater(const Uuid&, GuardDecision::Reason) override {}
};

// Protect with 50 rules that do not match, then the scratch root's shell and loader allowed: it
// lies in the temporary folder, where Protect refuses unsigned programs, and a refused exec is no
// run to time.
GuardConfig protectScratch(const fs::path& root) { return testing::protectScratch(root, someRules(50)); }

// The guard tests' scratch root, in this process's own mount namespace; empty when it cannot be
// made (not root).
std::optional<fs::path> scratchRoot() {
  static std::optional<fs::path> made = []() -> std::optional<fs::path> {
    if (::geteuid() != 0) return std::nullopt;
    const fs::path root = fs::temp_directory_path() / ("corvane-bench-root-" + std::to_string(::getpid()));
    if (testing::makeScratchRoot(root)) return std::nullopt;
    return root;
  }();
  return made;
}

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(fraction * values.size()));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
  return values[at];
}

// Execs one after another on a quiet machine, each timed from fork to its end: a known program (run once before
// the timing) guarded, beside the same unguarded. Guarded, each event's hold ("hold_median_us", "hold_p99_us") runs
// from the reader taking it from the kernel to its answer.
void execsInTurn(benchmark::State& state, bool guarded) {
  const std::optional<fs::path> root = scratchRoot();
  if (!root) {
    state.SkipWithError("needs root and a mount namespace of its own");
    return;
  }
  SystemProgramExaminer examiner(SystemProgramExaminer::Settings{});
  NoSink sink;
  std::unique_ptr<ExecGuard> guard;
  std::mutex mutex;
  std::vector<double> holds;
  if (guarded) {
    ExecGuard::Settings settings;
    settings.answered = [&](std::int32_t, std::chrono::steady_clock::time_point received,
                            std::chrono::steady_clock::time_point answered) {
      std::lock_guard lock(mutex);
      holds.push_back(std::chrono::duration<double, std::micro>(answered - received).count());
    };
    auto created = ExecGuard::create(settings, examiner, sink);
    if (!created || !(*created)->markFilesystem(root->string())) {
      state.SkipWithError("fanotify refused");
      return;
    }
    guard = std::move(*created);
    guard->setConfig(protectScratch(*root));
    guard->start();
  }
  // Known: started once before, as on a desktop that has been running.
  bool failed = testing::runInRoot(*root, "exit 0") != 0;
  {
    std::lock_guard lock(mutex);
    holds.clear();
  }
  for (auto _ : state) failed = testing::runInRoot(*root, "exit 0") != 0 || failed;
  if (failed) state.SkipWithError("a run did not start or end well");
  if (guard) {
    state.counters["late"] = static_cast<double>(guard->late());
    guard->stop();
    std::lock_guard lock(mutex);
    state.counters["hold_median_us"] = percentile(holds, 0.5);
    state.counters["hold_p99_us"] = percentile(holds, 0.99);
  }
}

void BM_ExecUnguarded(benchmark::State& state) { execsInTurn(state, false); }
void BM_ExecGuarded(benchmark::State& state) { execsInTurn(state, true); }
BENCHMARK(BM_ExecUnguarded)->Unit(benchmark::kMicrosecond)->Iterations(1000);
BENCHMARK(BM_ExecGuarded)->Unit(benchmark::kMicrosecond)->Iterations(1000);

// 1 008 execs from 16 spawners, unguarded and then guarded (Protect, 50 rules and the scratch root's allows, a new
// guard each round, to which the programs are new or known, its examiner prepared as the daemon's), in turn, so both
// meet the same load. The time is the guarded burst's; "unguarded_ms" and "ratio" compare it. An event's hold
// ("hold_us") runs from the reader taking it from the kernel to its answer; an exec's wait ("exec_wait_us") from its
// execve call to its program's answer, which adds the kernel's work and the reader's waking.
void BM_ExecBurstFromSixteenSpawners(benchmark::State& state) {
  const std::optional<fs::path> root = scratchRoot();
  if (!root) {
    state.SkipWithError("needs root and a mount namespace of its own");
    return;
  }
  constexpr int spawners = 16, each = 63, runs = spawners * each;
  auto* starts =
      static_cast<std::pair<pid_t, std::int64_t>*>(::mmap(nullptr, sizeof(std::pair<pid_t, std::int64_t>) * runs,
                                                          PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  if (starts == MAP_FAILED) {
    state.SkipWithError("no shared memory");
    return;
  }
  using Clock = std::chrono::steady_clock;
  struct Answer {
    pid_t pid;
    Clock::time_point received, answered;
  };
  std::mutex mutex;
  std::vector<Answer> answers;
  std::vector<double> holds, waits;
  // The daemon's one examiner, prepared as it is at its start; the guard is new each round.
  SystemProgramExaminer examiner(SystemProgramExaminer::Settings{});
  examiner.prepare();
  double unguarded = 0, guarded = 0, late = 0;
  bool failed = false;
  for (auto _ : state) {
    auto began = Clock::now();
    failed = !testing::execBurst(*root, "/bin/dash", spawners, each, starts) || failed;
    unguarded += std::chrono::duration<double, std::milli>(Clock::now() - began).count();

    NoSink sink;
    ExecGuard::Settings settings;
    settings.answered = [&](std::int32_t pid, Clock::time_point received, Clock::time_point at) {
      std::lock_guard lock(mutex);
      answers.push_back({pid, received, at});
    };
    auto created = ExecGuard::create(settings, examiner, sink);
    if (!created || !(*created)->markFilesystem(root->string())) {
      state.SkipWithError("fanotify refused");
      break;
    }
    ExecGuard& guard = **created;
    guard.setConfig(protectScratch(*root));
    {
      std::lock_guard lock(mutex);
      answers.clear();
      answers.reserve(4 * runs);
    }
    guard.start();
    // Known: the programs were started once before, as on a desktop that has been running.
    if (state.range(0) == 1) failed = !testing::execBurst(*root, "/bin/dash", 1, 1, starts) || failed;
    {
      std::lock_guard lock(mutex);
      answers.clear();
    }
    began = Clock::now();
    failed = !testing::execBurst(*root, "/bin/dash", spawners, each, starts) || failed;
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
    guarded += took;
    state.SetIterationTime(took / 1000);
    late += static_cast<double>(guard.late());
    guard.stop();

    std::map<pid_t, std::int64_t> startedAt;
    for (int i = 0; i < runs; ++i) startedAt[starts[i].first] = starts[i].second;
    std::lock_guard lock(mutex);
    for (const Answer& answer : answers) {
      const auto found = startedAt.find(answer.pid);
      if (found == startedAt.end()) continue;
      holds.push_back(std::chrono::duration<double, std::micro>(answer.answered - answer.received).count());
      // The first answer a run gets is its program's; its loader's comes next.
      if (found->second >= 0) {
        const double at = static_cast<double>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(answer.answered.time_since_epoch()).count());
        waits.push_back((at - static_cast<double>(found->second)) / 1000);
        found->second = -1;
      }
    }
  }
  ::munmap(starts, sizeof(std::pair<pid_t, std::int64_t>) * runs);
  if (failed) state.SkipWithError("a run did not start or end well");
  const double rounds = static_cast<double>(state.iterations());
  state.counters["events"] = static_cast<double>(holds.size()) / rounds;
  state.counters["hold_median_us"] = percentile(holds, 0.5);
  state.counters["hold_p99_us"] = percentile(holds, 0.99);
  state.counters["exec_wait_median_us"] = percentile(waits, 0.5);
  state.counters["exec_wait_p99_us"] = percentile(waits, 0.99);
  state.counters["unguarded_ms"] = unguarded / rounds;
  state.counters["ratio"] = unguarded > 0 ? guarded / unguarded : 0;
  state.counters["late"] = late / rounds;
}
// 0: the programs are new to the guard; 1: known to it.
BENCHMARK(BM_ExecBurstFromSixteenSpawners)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

}  // namespace
}  // namespace corvane
