// The exec guard's cost: the reader's verdict on a known program (a facts-cache look-up and the
// decision over the rules), the examination of a new 100 MB program against the 250 ms deadline,
// and, as root in a mount namespace of its own over a scratch tmpfs, a burst of execs with and
// without the guard.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
    benchmark::DoNotOptimize(examiner.examine(fd, path.string(), info));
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

// A tmpfs with a static-free copy of dash and what it needs, in this process's own mount
// namespace; empty when it cannot be made (not root).
std::optional<fs::path> scratchRoot() {
  static std::optional<fs::path> made = []() -> std::optional<fs::path> {
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0) return std::nullopt;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return std::nullopt;
    const fs::path root = fs::temp_directory_path() / ("corvane-bench-root-" + std::to_string(::getpid()));
    fs::create_directories(root);
    if (::mount("tmpfs", root.c_str(), "tmpfs", 0, "mode=0755") != 0) return std::nullopt;
    std::error_code error;
    for (const char* file : {"/usr/bin/dash", "/lib64/ld-linux-x86-64.so.2", "/lib/x86_64-linux-gnu/libc.so.6"}) {
      const fs::path target = root / fs::path(file).relative_path();
      fs::create_directories(target.parent_path(), error);
      fs::copy_file(fs::canonical(file, error), target, error);
      if (error) return std::nullopt;
      fs::permissions(target, fs::perms(0755), error);
    }
    return root;
  }();
  return made;
}

void execBurst(benchmark::State& state, bool guarded) {
  const std::optional<fs::path> root = scratchRoot();
  if (!root) {
    state.SkipWithError("needs root and a mount namespace of its own");
    return;
  }
  SystemProgramExaminer examiner(SystemProgramExaminer::Settings{});
  NoSink sink;
  std::unique_ptr<ExecGuard> guard;
  if (guarded) {
    auto created = ExecGuard::create(ExecGuard::Settings{}, examiner, sink);
    if (!created || !(*created)->markFilesystem(root->string())) {
      state.SkipWithError("fanotify refused");
      return;
    }
    guard = std::move(*created);
    guard->setConfig(GuardConfig{GuardMode::protect, someRules(50)});
    guard->start();
  }
  for (auto _ : state) {
    const pid_t child = ::fork();
    if (child == 0) {
      if (::chroot(root->c_str()) != 0 || ::chdir("/") != 0) ::_exit(120);
      ::execl("/usr/bin/dash", "dash", "-c", "exit 0", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
  }
  if (guard) {
    state.counters["late"] = static_cast<double>(guard->late());
    guard->stop();
  }
}

void BM_ExecUnguarded(benchmark::State& state) { execBurst(state, false); }
void BM_ExecGuarded(benchmark::State& state) { execBurst(state, true); }
BENCHMARK(BM_ExecUnguarded)->Unit(benchmark::kMicrosecond)->Iterations(1000);
BENCHMARK(BM_ExecGuarded)->Unit(benchmark::kMicrosecond)->Iterations(1000);

}  // namespace
}  // namespace corvane
