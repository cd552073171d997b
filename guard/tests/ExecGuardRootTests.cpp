// The guard on the kernel's real exec events, in a mount namespace of the test's own over a
// scratch root: a tmpfs with dash, the loader, libc and test programs, entered by chroot, the
// only filesystem marked. Root only; nothing outside the namespace is gated.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Eventually.hpp"
#include "GuardScratchRoot.hpp"
#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "corvane/guard/ExecGuard.hpp"
#include "corvane/guard/MountWatch.hpp"
#include "corvane/guard/SystemProgramExaminer.hpp"
#include "corvane/platform/bpf/ExecGuardKernel.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/helpers/FileReading.hpp"
#include "corvane/platform/linux/ElfFacts.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

class RecordingSink : public LaunchSink {
 public:
  void launched(const GuardEvent& event) override {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
  }
  void refusedLater(const Uuid& id, GuardDecision::Reason reason) override {
    std::lock_guard lock(mutex_);
    refusals_.push_back({id, reason});
  }
  std::vector<GuardEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::pair<Uuid, GuardDecision::Reason>> refusals() const {
    std::lock_guard lock(mutex_);
    return refusals_;
  }
  std::vector<GuardEvent> of(const std::string& path) const {
    std::vector<GuardEvent> out;
    for (const GuardEvent& event : events()) {
      if (event.exec.path == path) out.push_back(event);
    }
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<GuardEvent> events_;
  std::vector<std::pair<Uuid, GuardDecision::Reason>> refusals_;
};

using testing::allowPath;
using testing::blockPath;
using testing::makeScratchRoot;
using testing::mountScratchRoot;
using testing::prepareDaemon;
using testing::protectScratch;
using testing::runInRoot;
using testing::startDaemon;

// Monitor blocks nothing: a block rule's match runs and is logged under the rule's reason.
TEST(ExecGuardRootTest, MonitorLetsABlockRulesMatchRunAndLogsItsReason) {
  if (auto why = testing::unlessRoot("fanotify's permission events need root")) GTEST_SKIP() << *why;
  testing::TempFolder folder;
  const fs::path root = folder.path() / "root";
  if (auto missing = makeScratchRoot(root)) GTEST_SKIP() << *missing;
  const std::string bin = (root / "bin").string();
  SystemProgramExaminer examiner(SystemProgramExaminer::Settings{});
  RecordingSink sink;
  auto guard = ExecGuard::create(ExecGuard::Settings{}, examiner, sink);
  ASSERT_TRUE(guard.has_value()) << guard.error();
  ASSERT_TRUE((*guard)->markFilesystem(root.string()).has_value());
  (*guard)->setConfig(GuardConfig{GuardMode::monitor, {blockPath(bin + "/blocked")}});
  (*guard)->start();
  EXPECT_EQ(runInRoot(root, "/bin/blocked -c 'exit 9'"), 9);
  EXPECT_EQ(runInRoot(root, "/bin/downloaded -c 'exit 8'"), 8);
  ASSERT_TRUE(testing::eventually([&] { return sink.of(bin + "/downloaded").size() == 1; }));
  const std::vector<GuardEvent> blocked = sink.of(bin + "/blocked");
  ASSERT_EQ(blocked.size(), 1u);
  EXPECT_TRUE(blocked[0].allowed);
  EXPECT_EQ(blocked[0].reason, GuardDecision::Reason::blockRule);
  EXPECT_TRUE(sink.refusals().empty());
  (*guard)->stop();
}

TEST(ExecGuardRootTest, ProtectRefusesBlockedAndDownloadedProgramsAndFoldsInterpreters) {
  if (auto why = testing::unlessRoot("fanotify's permission events need root")) GTEST_SKIP() << *why;
  testing::TempFolder folder;
  const fs::path root = folder.path() / "root";
  if (auto missing = makeScratchRoot(root)) GTEST_SKIP() << *missing;
  const std::string bin = (root / "bin").string();

  SystemProgramExaminer examiner(SystemProgramExaminer::Settings{});
  RecordingSink sink;
  ExecGuard::Settings settings;
  // The scratch root lies in the temporary folder: only its own download folder counts as risky.
  settings.places.folders = {(root / "Downloads").string()};
  auto guard = ExecGuard::create(settings, examiner, sink);
  ASSERT_TRUE(guard.has_value()) << guard.error();
  ASSERT_TRUE((*guard)->markFilesystem(root.string()).has_value());
  (*guard)->setConfig(GuardConfig{GuardMode::protect, {blockPath(bin + "/blocked"), blockPath(bin + "/sh2")}});
  (*guard)->start();

  EXPECT_EQ(runInRoot(root, "/bin/allowed -c 'exit 7'"), 7);
  EXPECT_EQ(runInRoot(root, "/bin/blocked -c 'exit 0'"), 126);
  EXPECT_EQ(runInRoot(root, "/bin/downloaded -c 'exit 0'"), 126);
  EXPECT_EQ(runInRoot(root, "/bin/script.sh"), 126) << "its interpreter is blocked";
  EXPECT_EQ(runInRoot(root, "/bin/script-ok.sh"), 5);
  ASSERT_TRUE(testing::eventually([&] { return sink.of(bin + "/script-ok.sh").size() == 1; }));
  ASSERT_TRUE(testing::eventually([&] { return sink.of(bin + "/dash").size() == 5; }));

  const std::vector<GuardEvent> allowed = sink.of(bin + "/allowed");
  ASSERT_EQ(allowed.size(), 1u);
  EXPECT_TRUE(allowed[0].allowed);
  EXPECT_EQ(allowed[0].reason, GuardDecision::Reason::allowedByMode);
  EXPECT_EQ(allowed[0].exec.category, SigningCategory::none);
  EXPECT_EQ(allowed[0].exec.uid, 0u);
  EXPECT_EQ(allowed[0].exec.parentPath, bin + "/dash");
  EXPECT_EQ(allowed[0].exec.cdhash.size(), 64u);

  const std::vector<GuardEvent> blocked = sink.of(bin + "/blocked");
  ASSERT_EQ(blocked.size(), 1u);
  EXPECT_FALSE(blocked[0].allowed);
  EXPECT_TRUE(blocked[0].enforced);
  EXPECT_EQ(blocked[0].reason, GuardDecision::Reason::blockRule);

  const std::vector<GuardEvent> downloaded = sink.of(bin + "/downloaded");
  ASSERT_EQ(downloaded.size(), 1u);
  EXPECT_FALSE(downloaded[0].allowed);
  EXPECT_TRUE(downloaded[0].exec.quarantined);
  EXPECT_EQ(downloaded[0].reason, GuardDecision::Reason::untrustedFromInternet);

  // A script is one launch: its interpreter and their loader fold into it.
  const std::vector<GuardEvent> script = sink.of(bin + "/script.sh");
  ASSERT_EQ(script.size(), 1u);
  EXPECT_TRUE(sink.of(bin + "/sh2").empty());
  const auto refusals = sink.refusals();
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_EQ(refusals[0].first, script[0].id);
  EXPECT_EQ(refusals[0].second, GuardDecision::Reason::blockRule);
  const GuardEvent scriptOK = sink.of(bin + "/script-ok.sh")[0];
  for (const GuardEvent& event : sink.events()) {
    EXPECT_EQ(event.exec.path.find("ld-linux"), std::string::npos) << "the loader is never a launch of its own";
    if (event.id != scriptOK.id) {
      EXPECT_NE(event.exec.pid, scriptOK.exec.pid) << event.exec.path;
    }
  }
  EXPECT_EQ((*guard)->late(), 0);

  // The loader run by name, and a copy of it: the program it loads is the launch, refused
  // (the loader ends with 127) or let run.
  const std::string loader = "/bin/ld-copy";
  EXPECT_EQ(runInRoot(root, loader + " /bin/blocked -c 'exit 0'"), 127);
  EXPECT_EQ(runInRoot(root, loader + " /bin/allowed -c 'exit 6'"), 6);
  ASSERT_TRUE(testing::eventually([&] { return sink.of(bin + "/blocked").size() == 2; }));
  EXPECT_FALSE(sink.of(bin + "/blocked")[1].allowed);
  EXPECT_EQ(sink.of(bin + "/blocked")[1].reason, GuardDecision::Reason::blockRule);
  EXPECT_TRUE(sink.of(bin + "/ld-copy").empty()) << "the loader run by name reports the program it loads";
  ASSERT_TRUE(testing::eventually([&] { return sink.of(bin + "/allowed").size() == 2; }));

  // Allowed from the rule menu: the proposed allow rule lets it start.
  GuardConfig config = (*guard)->config();
  config.rules.push_back(
      GuardRule::proposedFor(blocked[0].exec, GuardRule::Action::allow, "blocked", Uuid::random(), Date::now()));
  (*guard)->setConfig(config);
  EXPECT_EQ(runInRoot(root, "/bin/blocked -c 'exit 3'"), 3);
  (*guard)->stop();
}

TEST(ExecGuardRootTest, ABurstFromSixteenSpawnersIsJudgedAndLoggedOnceEachAndNoneLate) {
  if (auto why = testing::unlessRoot("fanotify's permission events need root")) GTEST_SKIP() << *why;
  testing::TempFolder folder;
  const fs::path root = folder.path() / "root";
  if (auto missing = makeScratchRoot(root)) GTEST_SKIP() << *missing;
  const std::string bin = (root / "bin").string();
  SystemProgramExaminer examiner(SystemProgramExaminer::Settings{});
  RecordingSink sink;
  auto guard = ExecGuard::create(ExecGuard::Settings{}, examiner, sink);
  ASSERT_TRUE(guard.has_value()) << guard.error();
  ASSERT_TRUE((*guard)->markFilesystem(root.string()).has_value());
  (*guard)->setConfig(GuardConfig{GuardMode::monitor, {}});
  (*guard)->start();

  constexpr int spawners = 16, each = 63;
  EXPECT_TRUE(testing::execBurst(root, "/bin/allowed", spawners, each)) << "every run started and ended well";
  const std::size_t total = spawners * each;
  EXPECT_TRUE(testing::eventually([&] { return sink.of(bin + "/allowed").size() >= total; }));
  EXPECT_EQ(sink.of(bin + "/allowed").size(), total) << "each launch logged once";
  EXPECT_EQ(sink.events().size(), total) << "their loaders folded in";
  EXPECT_EQ((*guard)->launchesSeen(), static_cast<std::int64_t>(total));
  EXPECT_EQ((*guard)->late(), 0) << "every exec answered by its verdict";
  for (const GuardEvent& event : sink.events()) EXPECT_TRUE(event.enforced && event.allowed);
  (*guard)->stop();
}

TEST(ExecGuardRootTest, AFilesystemMountedLaterIsGuardedToo) {
  if (auto why = testing::unlessRoot("fanotify's permission events need root")) GTEST_SKIP() << *why;
  testing::TempFolder folder;
  const fs::path first = folder.path() / "first";
  if (auto missing = makeScratchRoot(first)) GTEST_SKIP() << *missing;
  const fs::path later = folder.path() / "later";
  SystemProgramExaminer examiner(SystemProgramExaminer::Settings{});
  RecordingSink sink;
  ExecGuard::Settings settings;
  // The scratch roots lie in the temporary folder, which is not what this test is about.
  settings.places.folders = {};
  auto guard = ExecGuard::create(settings, examiner, sink);
  ASSERT_TRUE(guard.has_value()) << guard.error();
  (*guard)->setConfig(GuardConfig{GuardMode::protect, {blockPath((later / "bin/blocked").string())}});
  (*guard)->start();
  // This namespace's own table, with only the test's own mounts wanted.
  std::mutex mutex;
  std::vector<std::string> marked;
  MountWatch watch(
      "/proc/self/mountinfo",
      [&](const MountedFilesystem& filesystem) { return filesystem.mountPoint.starts_with(folder.path().string()); },
      [&](const MountedFilesystem& filesystem) {
        EXPECT_TRUE((*guard)->markFilesystem(filesystem.mountPoint).has_value());
        std::lock_guard lock(mutex);
        marked.push_back(filesystem.mountPoint);
      });
  ASSERT_TRUE(watch.start());
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(marked, std::vector<std::string>{first.string()});
  }
  if (auto missing = mountScratchRoot(later)) GTEST_SKIP() << *missing;
  EXPECT_TRUE(testing::eventually([&] {
    std::lock_guard lock(mutex);
    return marked.size() == 2 && marked[1] == later.string();
  }));
  EXPECT_EQ(runInRoot(later, "/bin/blocked -c 'exit 0'"), 126);
  EXPECT_EQ(runInRoot(later, "/bin/allowed -c 'exit 2'"), 2);
  watch.stop();
  (*guard)->stop();
}

TEST(ExecGuardRootTest, TheRealDaemonRefusesByItsStoredRulesAndLetsEverythingRunOnceStopped) {
  if (auto why = testing::unlessRoot("fanotify's permission events need root")) GTEST_SKIP() << *why;
  testing::TempFolder folder;
  const fs::path root = folder.path() / "root";
  if (auto missing = makeScratchRoot(root)) GTEST_SKIP() << *missing;
  const std::string bin = (root / "bin").string();
  // Monitor blocks nothing, so Protect, with the scratch root's shell, loader and other programs
  // allowed: the daemon counts the temporary folder it lies in as risky.
  auto prepared = prepareDaemon(folder.path(), root, protectScratch(root, {blockPath(bin + "/blocked")}));
  ASSERT_FALSE(prepared.has_value()) << *prepared;

  const pid_t daemon = startDaemon(folder.path(), 1, CORVANE_GUARD_EXECUTABLE);
  ASSERT_GT(daemon, 0);
  // Ready once its marks are in place: until then the blocked program still runs.
  EXPECT_TRUE(testing::eventually([&] { return runInRoot(root, "/bin/blocked -c 'exit 0'") == 126; },
                                  std::chrono::milliseconds(20)));
  EXPECT_EQ(runInRoot(root, "/bin/allowed -c 'exit 7'"), 7) << "its allow rule lets it run";
  ::kill(daemon, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(daemon, &status, 0), daemon);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(runInRoot(root, "/bin/blocked -c 'exit 4'"), 4) << "no guard, no verdict";
  EXPECT_FALSE(fs::exists(folder.path() / "system/guard-running")) << "a clean stop leaves no gap to report";
}

TEST(ExecGuardRootTest, AKilledDaemonLetsWhatItHeldRunAndItsNextRunNamesTheGap) {
  if (auto why = testing::unlessRoot("fanotify's permission events need root")) GTEST_SKIP() << *why;
  testing::TempFolder folder;
  const fs::path root = folder.path() / "root";
  if (auto missing = makeScratchRoot(root)) GTEST_SKIP() << *missing;
  const std::string bin = (root / "bin").string();
  // A new program of 100 MB (dash with data after it): its examination holds the exec a while.
  {
    std::string padding(std::size_t{1} << 20, '\0');
    std::FILE* big = std::fopen((root / "bin/big").c_str(), "wb");
    ASSERT_NE(big, nullptr);
    const auto dash = readFile(root / "bin/dash");
    ASSERT_TRUE(dash.has_value());
    std::fwrite(dash->data(), 1, dash->size(), big);
    for (int i = 0; i < 100; ++i) std::fwrite(padding.data(), 1, padding.size(), big);
    std::fclose(big);
    fs::permissions(root / "bin/big", fs::perms(0755));
  }
  auto prepared = prepareDaemon(folder.path(), root, protectScratch(root, {blockPath(bin + "/blocked")}));
  ASSERT_FALSE(prepared.has_value()) << *prepared;
  pid_t daemon = startDaemon(folder.path(), 1, CORVANE_GUARD_EXECUTABLE);
  ASSERT_GT(daemon, 0);
  ASSERT_TRUE(testing::eventually([&] { return runInRoot(root, "/bin/blocked -c 'exit 0'") == 126; },
                                  std::chrono::milliseconds(20)));

  const pid_t runner = ::fork();
  if (runner == 0) ::_exit(runInRoot(root, "/bin/big -c 'exit 3'"));
  ::usleep(20000);
  ::kill(daemon, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(daemon, &status, 0), daemon);
  ASSERT_EQ(::waitpid(runner, &status, 0), runner);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "the kernel lets a dead guard's held exec run";
  EXPECT_TRUE(fs::exists(folder.path() / "system/guard-running"));

  daemon = startDaemon(folder.path(), 2, CORVANE_GUARD_EXECUTABLE);
  ASSERT_GT(daemon, 0);
  EXPECT_TRUE(testing::eventually([&] { return runInRoot(root, "/bin/blocked -c 'exit 0'") == 126; },
                                  std::chrono::milliseconds(20)));
  EXPECT_NE(readFile(folder.path() / "log-2").value_or("").find("stopped unexpectedly"), std::string::npos)
      << readFile(folder.path() / "log-2").value_or("");
  ::kill(daemon, SIGTERM);
  ASSERT_EQ(::waitpid(daemon, &status, 0), daemon);
}

// The loader a program names, where this machine keeps it.
std::string loaderPath() {
  const int fd = ::open(fs::exists("/usr/bin/dash") ? "/usr/bin/dash" : "/bin/dash", O_RDONLY | O_CLOEXEC);
  const ElfFacts facts = readElfFacts(fd);
  ::close(fd);
  return facts.elfInterpreter.value_or("");
}

// Forks, enters the scratch root and runs `body` there; its exit status, or 128 + the signal.
template <typename Body>
int inRoot(const fs::path& root, Body body) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chroot(root.c_str()) != 0 || ::chdir("/") != 0) ::_exit(120);
    body();
    ::_exit(121);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// On the fanotify path: the loader is judged as the launch it is, never folded into an earlier
// one. An allowed program's exec that fails (EFAULT, after the kernel opened it) followed by the
// loader by name, and a script whose "#!" names the loader, load a blocked program: refused.
TEST(ExecGuardRootTest, FanotifyPathTheLoaderAfterAFailedExecOrAsAScriptsInterpreterIsJudged) {
  if (auto why = testing::unlessRoot("fanotify's permission events need root")) GTEST_SKIP() << *why;
  testing::TempFolder folder;
  const fs::path root = folder.path() / "root";
  if (auto missing = makeScratchRoot(root)) GTEST_SKIP() << *missing;
  const std::string loader = loaderPath();
  ASSERT_FALSE(loader.empty());
  ASSERT_TRUE(writeFileAtomically(root / "bin/ldscript.sh", "#!" + loader + " /bin/blocked\nexit 0\n", 0755));
  const std::string bin = (root / "bin").string();
  SystemProgramExaminer examiner(SystemProgramExaminer::Settings{});
  RecordingSink sink;
  ExecGuard::Settings settings;
  settings.places.folders = {};
  auto guard = ExecGuard::create(settings, examiner, sink);
  ASSERT_TRUE(guard.has_value()) << guard.error();
  ASSERT_TRUE((*guard)->markFilesystem(root.string()).has_value());
  (*guard)->setConfig(GuardConfig{GuardMode::protect, {blockPath(bin + "/blocked")}});
  (*guard)->start();

  const auto failedThenLoader = [&](const char* program, const char* exitCode) {
    return inRoot(root, [&] {
      // An argument list the kernel cannot read: it fails once the file is open for the exec.
      const long failed = ::syscall(SYS_execve, "/bin/allowed", reinterpret_cast<char**>(8), nullptr);
      if (failed == 0 || errno != EFAULT) ::_exit(122);
      ::execl(loader.c_str(), "ld", program, "-c", exitCode, static_cast<char*>(nullptr));
    });
  };
  EXPECT_EQ(failedThenLoader("/bin/allowed", "exit 4"), 4) << "the control: an allowed program loaded";
  EXPECT_EQ(failedThenLoader("/bin/blocked", "exit 0"), 127) << "the loader could not open the blocked program";
  EXPECT_EQ(runInRoot(root, "/bin/ldscript.sh"), 127) << "the script's loader could not open the blocked program";
  ASSERT_TRUE(testing::eventually([&] { return sink.of(bin + "/blocked").size() == 2; }));
  for (const GuardEvent& event : sink.of(bin + "/blocked")) {
    EXPECT_FALSE(event.allowed);
    EXPECT_EQ(event.reason, GuardDecision::Reason::blockRule);
  }
  (*guard)->stop();
}

// On the fanotify path: a loader run by name that opens no program by the end of its time is not
// waited for; in Protect one still running as the loader then (held by a tracer) is ended, since
// whatever it loaded later would run unjudged.
TEST(ExecGuardRootTest, FanotifyPathALoaderRunThatOpensNoProgramInTimeEnds) {
  if (auto why = testing::unlessRoot("fanotify's permission events need root")) GTEST_SKIP() << *why;
  testing::TempFolder folder;
  const fs::path root = folder.path() / "root";
  if (auto missing = makeScratchRoot(root)) GTEST_SKIP() << *missing;
  SystemProgramExaminer examiner(SystemProgramExaminer::Settings{});
  RecordingSink sink;
  ExecGuard::Settings settings;
  settings.places.folders = {};
  // Long beside a loader's opening of its program, so a loaded machine does not end the control.
  settings.loaderRun = std::chrono::milliseconds(1000);
  auto guard = ExecGuard::create(settings, examiner, sink);
  ASSERT_TRUE(guard.has_value()) << guard.error();
  ASSERT_TRUE((*guard)->markFilesystem(root.string()).has_value());
  (*guard)->setConfig(GuardConfig{GuardMode::protect, {}});
  (*guard)->start();
  const auto traced = [&](std::chrono::milliseconds held) {
    const pid_t child = ::fork();
    if (child == 0) {
      if (::chroot(root.c_str()) != 0 || ::chdir("/") != 0) ::_exit(120);
      ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
      ::execl("/bin/ld-copy", "ld", "/bin/allowed", "-c", "exit 6", static_cast<char*>(nullptr));
      ::_exit(121);
    }
    int status = 0;
    // Stopped right after the exec, before the loader has opened anything.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return -1;
    std::this_thread::sleep_for(held);
    ::ptrace(PTRACE_DETACH, child, nullptr, nullptr);
    if (::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  };
  EXPECT_EQ(traced(std::chrono::milliseconds(0)), 6) << "the control: let go at once, it loads its program";
  EXPECT_EQ(traced(std::chrono::milliseconds(2500)), 128 + SIGKILL);
  (*guard)->stop();
}

// An examiner that takes its time over the files of one owner, as a user's huge or slow files do.
class SlowForOwner : public ProgramExaminer {
 public:
  SlowForOwner(std::uint32_t owner, std::chrono::milliseconds slowness) : owner_(owner), slowness_(slowness) {}
  ProgramFacts examine(int fd, const std::string& path, const struct ::stat& info, bool digestDecides) override {
    if (info.st_uid == owner_) std::this_thread::sleep_for(slowness_);
    return inner_.examine(fd, path, info, digestDecides);
  }

 private:
  SystemProgramExaminer inner_{SystemProgramExaminer::Settings{}};
  std::uint32_t owner_;
  std::chrono::milliseconds slowness_;
};

// On the fanotify path, in Protect: a program still unexamined at its deadline is refused (and
// logged so), and one owner's slow examination holds no other owner's launch, even with one
// worker each.
TEST(ExecGuardRootTest, FanotifyPathUnexaminedAtTheDeadlineIsRefusedAndOneOwnersFilesHoldNoOthers) {
  if (auto why = testing::unlessRoot("fanotify's permission events need root")) GTEST_SKIP() << *why;
  testing::TempFolder folder;
  const fs::path root = folder.path() / "root";
  if (auto missing = makeScratchRoot(root)) GTEST_SKIP() << *missing;
  const std::string bin = (root / "bin").string();
  constexpr std::uint32_t user = 4321;
  testing::copyInto(root, root / "bin/dash", "/bin/slow");
  ASSERT_EQ(::chown((root / "bin/slow").c_str(), user, user), 0);
  SlowForOwner examiner(user, std::chrono::milliseconds(4000));
  RecordingSink sink;
  ExecGuard::Settings settings;
  settings.places.folders = {};
  settings.workers = 1;
  // Room for the other owner's examination on a loaded machine; the slow one stays far past it.
  settings.deadline = std::chrono::milliseconds(1000);
  auto guard = ExecGuard::create(settings, examiner, sink);
  ASSERT_TRUE(guard.has_value()) << guard.error();
  ASSERT_TRUE((*guard)->markFilesystem(root.string()).has_value());
  (*guard)->setConfig(GuardConfig{GuardMode::protect, {}});
  (*guard)->start();

  const pid_t slow = ::fork();
  if (slow == 0) ::_exit(runInRoot(root, "/bin/slow -c 'exit 0'"));
  ::usleep(50000);
  EXPECT_EQ(runInRoot(root, "/bin/allowed -c 'exit 7'"), 7);
  int status = 0;
  ASSERT_EQ(::waitpid(slow, &status, 0), slow);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 126) << "refused at its deadline";
  ASSERT_TRUE(testing::eventually([&] { return sink.of(bin + "/slow").size() == 1; }));
  const GuardEvent refused = sink.of(bin + "/slow")[0];
  EXPECT_FALSE(refused.allowed);
  EXPECT_TRUE(refused.enforced);
  EXPECT_EQ(refused.reason, GuardDecision::Reason::notAllowlisted);
  const std::vector<GuardEvent> allowed = sink.of(bin + "/allowed");
  ASSERT_EQ(allowed.size(), 1u);
  EXPECT_TRUE(allowed[0].allowed && allowed[0].enforced) << "answered by its own verdict";
  EXPECT_EQ((*guard)->late(), 1) << "only the slow owner's launch waited past its deadline";
  (*guard)->stop();
}

// The bytes this process has read, by the kernel's count.
std::int64_t bytesRead() {
  const auto io = readFile("/proc/self/io");
  if (!io) return -1;
  const std::size_t at = io->find("rchar: ");
  return at == std::string::npos ? -1 : std::strtoll(io->c_str() + at + 7, nullptr, 10);
}

// On the fanotify path, in Protect with a digest rule to check: a program with an 8 GiB sparse
// tail is refused without being read whole (it is larger than hashing reads), where it used to
// run past its deadline while every byte was hashed.
TEST(ExecGuardRootTest, FanotifyPathAHugeSparseProgramIsRefusedWithoutBeingReadWhole) {
  if (auto why = testing::unlessRoot("fanotify's permission events need root")) GTEST_SKIP() << *why;
  testing::TempFolder folder;
  const fs::path root = folder.path() / "root";
  if (auto missing = makeScratchRoot(root)) GTEST_SKIP() << *missing;
  const std::string bin = (root / "bin").string();
  testing::copyInto(root, root / "bin/dash", "/bin/sparse");
  ASSERT_EQ(::truncate((root / "bin/sparse").c_str(), std::int64_t{8} << 30), 0);
  SystemProgramExaminer examiner(SystemProgramExaminer::Settings{});
  RecordingSink sink;
  ExecGuard::Settings settings;
  settings.places.folders = {};
  auto guard = ExecGuard::create(settings, examiner, sink);
  ASSERT_TRUE(guard.has_value()) << guard.error();
  ASSERT_TRUE((*guard)->markFilesystem(root.string()).has_value());
  GuardRule byDigest = blockPath(bin + "/none");
  byDigest.kind = GuardRule::Kind::cdhash;
  byDigest.value = std::string(64, '0');
  (*guard)->setConfig(GuardConfig{GuardMode::protect, {byDigest}});
  (*guard)->start();
  const std::int64_t before = bytesRead();
  EXPECT_EQ(runInRoot(root, "/bin/sparse -c 'exit 0'"), 126);
  ASSERT_TRUE(testing::eventually([&] { return sink.of(bin + "/sparse").size() == 1; }));
  EXPECT_LT(bytesRead() - before, std::int64_t{64} << 20) << "the file was not read whole";
  EXPECT_FALSE(sink.of(bin + "/sparse")[0].allowed);
  EXPECT_EQ(runInRoot(root, "/bin/allowed -c 'exit 7'"), 7) << "the control: a program of a usual size runs";
  (*guard)->stop();
}

// A guard over the scratch root on the kernel's BPF LSM path, its kernel side judging only this
// test's own descendants; none with the reason where the kernel does not run the BPF LSM.
struct KernelGuard {
  std::unique_ptr<ExecGuard> guard;
  std::optional<std::string> unavailable;
};
KernelGuard kernelGuard(const fs::path& root, ProgramExaminer& examiner, LaunchSink& sink) {
  if (!ExecGuardKernel::kernelRunsBpfLsm()) {
    return {nullptr, "the kernel does not run the BPF LSM: fanotify alone decides, and cannot see this"};
  }
  // Loaded once alone first, for the kernel's own reason when it refuses the programs.
  if (auto loaded = ExecGuardKernel::load(static_cast<std::uint32_t>(::getpid())); !loaded) {
    return {nullptr, loaded.error() + ": fanotify alone decides, and cannot see this"};
  }
  ExecGuard::Settings settings;
  settings.places.folders = {};
  settings.kernel = true;
  settings.kernelScope = static_cast<std::uint32_t>(::getpid());
  auto guard = ExecGuard::create(settings, examiner, sink);
  if (!guard) return {nullptr, guard.error()};
  if (!(*guard)->decidesInKernel()) return {nullptr, "the launch guard's kernel programs could not be loaded"};
  if (auto marked = (*guard)->markFilesystem(root.string()); !marked) return {nullptr, marked.error()};
  return {std::move(*guard), std::nullopt};
}

// In a user and mount namespace of its own, a tmpfs with a copy of dash, run from there: refused
// on the kernel's path in Protect (fanotify marks no such filesystem), let run in Monitor.
int runFromOwnNamespacesTmpfs(const fs::path& root) {
  const pid_t child = ::fork();
  if (child == 0) {
    // A user namespace cannot be made inside a chroot: made first, the root entered after.
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(123);
    const int map = ::open("/proc/self/uid_map", O_WRONLY | O_CLOEXEC);
    if (map < 0 || ::write(map, "0 0 1", 5) != 5) ::_exit(124);
    ::close(map);
    if (::mount("none", (root / "own").c_str(), "tmpfs", 0, nullptr) != 0) ::_exit(125);
    if (::chroot(root.c_str()) != 0 || ::chdir("/") != 0) ::_exit(120);
    const auto dash = readFile("/bin/dash");
    if (!dash || !writeFileAtomically("/own/prog", *dash, 0755)) ::_exit(119);
    ::execl("/own/prog", "sh", "-c", "exit 0", static_cast<char*>(nullptr));
    ::_exit(errno == EPERM || errno == EACCES ? 126 : 127);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ExecGuardRootTest, KernelPathAProgramFromATmpfsOfTheUsersOwnNamespaceIsRefusedInProtect) {
  if (auto why = testing::unlessRoot("fanotify and the BPF LSM need root")) GTEST_SKIP() << *why;
  testing::TempFolder folder;
  const fs::path root = folder.path() / "root";
  if (auto missing = makeScratchRoot(root)) GTEST_SKIP() << *missing;
  fs::create_directories(root / "own");
  SystemProgramExaminer examiner(SystemProgramExaminer::Settings{});
  RecordingSink sink;
  KernelGuard kernel = kernelGuard(root, examiner, sink);
  if (kernel.unavailable) GTEST_SKIP() << "kernel path: " << *kernel.unavailable;
  kernel.guard->setConfig(GuardConfig{GuardMode::monitor, {}});
  kernel.guard->start();
  EXPECT_EQ(runFromOwnNamespacesTmpfs(root), 0) << "the control: Monitor refuses nothing";
  kernel.guard->setConfig(GuardConfig{GuardMode::protect, {}});
  EXPECT_EQ(runFromOwnNamespacesTmpfs(root), 126) << "kernel path: refused in the kernel";
  EXPECT_EQ(runInRoot(root, "/bin/allowed -c 'exit 7'"), 7) << "a marked filesystem's program is left to fanotify";
  kernel.guard->stop();
  EXPECT_EQ(runFromOwnNamespacesTmpfs(root), 0) << "a stopped guard refuses nothing in the kernel";
}

TEST(ExecGuardRootTest, FanotifyPathAProgramFromATmpfsOfTheUsersOwnNamespaceIsAGap) {
  GTEST_SKIP() << "fanotify path: a filesystem mounted in another user namespace has no mark (fanotify refuses "
                  "marks there to the guard's namespace), so fanotify never sees its execs; the kernel's path "
                  "decides them (see the KernelPath test), and docs/security.md says so";
}

// A memfd's program, executed by its descriptor.
int runFromMemfd(const fs::path& root) {
  return inRoot(root, [&] {
    const auto dash = readFile("/bin/dash");
    const int fd = static_cast<int>(::syscall(SYS_memfd_create, "prog", 0));
    if (!dash || fd < 0 || ::write(fd, dash->data(), dash->size()) != static_cast<ssize_t>(dash->size())) {
      ::_exit(119);
    }
    const char* const arguments[] = {"sh", "-c", "exit 0", nullptr};
    const char* const environment[] = {nullptr};
    ::syscall(SYS_execveat, fd, "", arguments, environment, AT_EMPTY_PATH);
    ::_exit(errno == EPERM || errno == EACCES ? 126 : 127);
  });
}

TEST(ExecGuardRootTest, KernelPathAMemfdExecIsRefusedInLockdown) {
  if (auto why = testing::unlessRoot("fanotify and the BPF LSM need root")) GTEST_SKIP() << *why;
  testing::TempFolder folder;
  const fs::path root = folder.path() / "root";
  if (auto missing = makeScratchRoot(root)) GTEST_SKIP() << *missing;
  SystemProgramExaminer examiner(SystemProgramExaminer::Settings{});
  RecordingSink sink;
  KernelGuard kernel = kernelGuard(root, examiner, sink);
  if (kernel.unavailable) GTEST_SKIP() << "kernel path: " << *kernel.unavailable;
  kernel.guard->setConfig(GuardConfig{GuardMode::monitor, {}});
  kernel.guard->start();
  EXPECT_EQ(runFromMemfd(root), 0) << "the control: Monitor refuses nothing";
  kernel.guard->setConfig(protectScratch(root, {}));
  GuardConfig lockdown = kernel.guard->config();
  lockdown.mode = GuardMode::lockdown;
  kernel.guard->setConfig(lockdown);
  EXPECT_EQ(runInRoot(root, "/bin/allowed -c 'exit 7'"), 7) << "the control: an allowed program runs in Lockdown";
  EXPECT_EQ(runFromMemfd(root), 126) << "kernel path: refused in the kernel";
  kernel.guard->stop();
}

TEST(ExecGuardRootTest, FanotifyPathAMemfdExecIsAGap) {
  GTEST_SKIP() << "fanotify path: a memfd lies on no mounted filesystem, so no mark covers it and its exec gives "
                  "fanotify no event; the kernel's path decides it (see the KernelPath test), and docs/security.md "
                  "says so";
}

}  // namespace
}  // namespace corvane
