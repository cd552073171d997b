#include "corvane/app/devices/CaptureHolders.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "TempFolder.hpp"
#include "corvane/app/devices/HeldProcess.hpp"
#include "corvane/app/devices/ProcessLookup.hpp"

extern char** environ;

namespace corvane {
namespace {

namespace fs = std::filesystem;

// A forked child that opens `node`, becomes `uid` when asked, and waits to be killed.
struct Holder {
  pid_t pid = -1;
  explicit Holder(const std::string& node, uid_t uid = 0) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::close(ready[0]);
      const int fd = ::open(node.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) std::_Exit(3);
      if (uid != 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0)) std::_Exit(4);
      (void)::write(ready[1], "r", 1);
      while (true) ::pause();
    }
    ::close(ready[1]);
    char byte;
    if (::read(ready[0], &byte, 1) != 1) pid = -1;
    ::close(ready[0]);
  }
  ~Holder() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
};

TEST(CaptureHolders, TheProcessesHoldingANodeOpenAreFoundAndNoOthers) {
  testing::TempFolder folder;
  const std::string camera = (folder / "video0").string(), idle = (folder / "video1").string();
  std::ofstream(camera) << "";
  std::ofstream(idle) << "";
  Holder first(camera), second(camera);
  ASSERT_GT(first.pid, 0);
  ASSERT_GT(second.pid, 0);
  const std::vector<std::string> nodes{camera, idle};
  const auto holders = captureHolders(nodes);
  ASSERT_EQ(holders.count(camera), 1u);
  std::vector<std::int32_t> expected{first.pid, second.pid};
  std::ranges::sort(expected);
  EXPECT_EQ(holders.at(camera), expected);
  EXPECT_EQ(holders.count(idle), 0u);
  EXPECT_TRUE(captureHolders({}).empty());
  EXPECT_TRUE(captureHolders(nodes, folder / "no-proc").empty());
}

TEST(CaptureHolders, AnotherUsersHolderIsHidden) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run processes as two other users";
  testing::TempFolder folder;
  const std::string camera = (folder / "video0").string();
  std::ofstream(camera) << "";
  fs::permissions(folder.path(), fs::perms::all);
  fs::permissions(camera, fs::perms::all);
  Holder other(camera, 65533);
  ASSERT_GT(other.pid, 0);
  // The scan as a third user sees the node held by nobody it can name.
  const pid_t scanner = ::fork();
  if (scanner == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(4);
    const std::vector<std::string> nodes{camera};
    std::_Exit(captureHolders(nodes).empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(scanner, &status, 0), scanner);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // As its own user (or root), the holder is found.
  const std::vector<std::string> nodes{camera};
  EXPECT_EQ(captureHolders(nodes).at(camera), std::vector<std::int32_t>{other.pid});
}

// A program started from a copy of sleep outside the system's folders, or from the system's own.
pid_t startSleep(const std::string& program) {
  pid_t pid = -1;
  std::string seconds = "120";
  char* argv[] = {const_cast<char*>(program.c_str()), seconds.data(), nullptr};
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  // The child runs its image once /proc shows it (as the kernel names it: /bin is /usr/bin here).
  const fs::path image = fs::canonical(program);
  std::error_code error;
  for (int i = 0; i < 2000 && fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) != image; ++i) {
    ::usleep(1000);
  }
  return pid;
}

bool killedBySignal(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST(ForceQuit, ItKillsTheHeldProcessRefusesSystemProgramsAndNeverAPidThatChangedHands) {
  testing::TempFolder folder;
  const std::string copy = (folder / "sleeper").string();
  fs::copy_file("/bin/sleep", copy);
  const ProcessLookup lookup({"/proc", nullptr});
  using Kind = TerminateError::Kind;

  const pid_t own = startSleep(copy);
  ASSERT_GT(own, 0);
  const auto held = HeldProcess::take(own);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(forceQuit({own, std::nullopt, "/somewhere/else", std::nullopt}, held.get(), false, lookup),
            std::unexpected(TerminateError{Kind::processChanged}));
  EXPECT_EQ(forceQuit({own, std::nullopt, copy, std::nullopt}, held.get(), false, lookup),
            (std::expected<void, TerminateError>{}));
  EXPECT_TRUE(killedBySignal(own));
  // The pid is gone (and may be anyone's now): the held handle reaches nothing.
  EXPECT_EQ(forceQuit({own, std::nullopt, copy, std::nullopt}, held.get(), true, lookup),
            std::unexpected(TerminateError{Kind::missingProcess}));

  const pid_t system = startSleep("/bin/sleep");
  ASSERT_GT(system, 0);
  const auto systemHeld = HeldProcess::take(system);
  ASSERT_NE(systemHeld, nullptr);
  const AttributedApp sleeper{system, std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(forceQuit(sleeper, systemHeld.get(), false, lookup),
            std::unexpected(TerminateError{Kind::protectedProcess}));
  EXPECT_EQ(forceQuit(sleeper, nullptr, true, lookup), std::unexpected(TerminateError{Kind::missingProcess}));
  const auto otherHeld = HeldProcess::take(::getppid());
  EXPECT_EQ(forceQuit(sleeper, otherHeld.get(), true, lookup), std::unexpected(TerminateError{Kind::missingProcess}))
      << "a handle of another process is no handle of this pid";
  EXPECT_EQ(forceQuit(sleeper, systemHeld.get(), true, lookup), (std::expected<void, TerminateError>{}));
  EXPECT_TRUE(killedBySignal(system));

  for (std::optional<std::int32_t> pid : {std::optional<std::int32_t>{}, std::optional<std::int32_t>{0},
                                          std::optional<std::int32_t>{1}, std::optional<std::int32_t>{::getpid()}}) {
    EXPECT_EQ(forceQuit({pid, std::nullopt, std::nullopt, std::nullopt}, HeldProcess::take(pid.value_or(0)).get(), true,
                        lookup),
              std::unexpected(TerminateError{Kind::missingProcess}));
  }
  EXPECT_EQ(HeldProcess::take(0), nullptr);
}

}  // namespace
}  // namespace corvane
