// The examiner against what a local user can do to the file being started: change what its name
// holds during the examination, or put a program at a store's path on a mount of their own.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "CodeIdentityFixture.hpp"
#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "corvane/guard/SystemProgramExaminer.hpp"
#include "corvane/platform/linux/ProgramFileFacts.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

std::string descriptorPath(int fd) {
  char target[4096];
  const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
  return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

// The kernel starts the file at `run`; while the examiner works, the name is given to the
// product's own program, which the identity list pins by digest and team at that very name. The
// digest and team are still those of the bytes being started.
TEST(GuardExaminerAttackTest, ANameSwappedDuringTheExaminationKeepsTheStartedFilesDigest) {
  testing::CodeIdentityFixture files;
  const fs::path product = files.copyProgram("product");
  const fs::path run = files.copyProgram("run", "blocked program's own bytes");
  const std::string blockedDigest = testing::sha256Of(run);
  files.writeManifest("product.json", R"([{"path": ")" + run.string() +
                                          R"(", "signingIdentifier": "quillot.corvane.cli", "teamIdentifier": )"
                                          R"("QJ2HV6TW3Z", "sha256": ")" +
                                          testing::sha256Of(product) + "\"}]");
  SystemProgramExaminer::Settings settings;
  settings.identity = files.settings();
  settings.aptRoot = files.root();
  settings.beforeIdentity = [&] { fs::rename(product, run); };
  SystemProgramExaminer examiner(settings);

  const int fd = ::open(run.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct ::stat info {};
  ASSERT_EQ(::fstat(fd, &info), 0);
  const ProgramFacts facts = examiner.examine(fd, run.string(), info, true);
  ::close(fd);
  ASSERT_NE(testing::sha256Of(run), blockedDigest) << "the name holds the product's program now";
  EXPECT_EQ(facts.cdhash, blockedDigest) << "the digest is the started file's, not what its name holds";
  EXPECT_EQ(facts.teamID, std::nullopt);
  EXPECT_NE(facts.category, SigningCategory::developerID);
}

// Runs `script` under `unshare -Urm` (a user and mount namespace of its own, as any user may
// make) with the file it opens on descriptor 3; the pid once `ready` exists, else -1.
pid_t inUserNamespace(const std::string& script, const fs::path& ready) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::execlp("unshare", "unshare", "-Urm", "/bin/sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  for (int i = 0; i < 500 && child > 0; ++i) {
    if (fs::exists(ready)) return child;
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (child > 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  return -1;
}

// A user's bind mount of a folder of their own at /snap/<name>/<revision> in a namespace of their own is no Snap: the
// mount is not in the guard's table, whatever path it shows. Root's own mount there (the control) is.
TEST(GuardExaminerAttackTest, AProgramAtASnapsPathOnAUsersOwnMountIsNoStoreProgram) {
  if (auto why = testing::unlessRoot("mounting the control's snap revision needs root")) GTEST_SKIP() << *why;
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    GTEST_SKIP() << "a mount namespace could not be made";
  }
  testing::TempFolder folder;
  const fs::path snap = folder.path() / "snap";
  fs::create_directories(snap / "good/1");
  SystemProgramExaminer::Settings settings;
  settings.files.snapRoot = snap;
  settings.aptRoot = folder.path();
  SystemProgramExaminer examiner(settings);

  ASSERT_EQ(::mount("tmpfs", (snap / "good/1").c_str(), "tmpfs", 0, "mode=0755"), 0);
  fs::copy_file("/bin/dash", snap / "good/1/prog");
  const auto examined = [&](int fd) {
    struct ::stat info {};
    EXPECT_EQ(::fstat(fd, &info), 0);
    const std::string path = descriptorPath(fd);
    EXPECT_TRUE(programStoreFolder(path, settings.files).has_value()) << path << " lies at a snap's path";
    return examiner.examine(fd, path, info, true);
  };
  const int good = ::open((snap / "good/1/prog").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(good, 0);
  EXPECT_EQ(examined(good).category, SigningCategory::appStore) << "root's mount at the revision is the snap's";
  ::close(good);

  const fs::path ready = folder.path() / "ready";
  const fs::path own = folder.path() / "own";
  fs::create_directories(own);
  fs::create_directories(snap / "evil/1");
  fs::copy_file("/bin/dash", own / "prog");
  const std::string evil = (snap / "evil/1").string();
  const pid_t owner = inUserNamespace("mount --bind " + own.string() + " " + evil + " && exec 3<" + evil +
                                          "/prog && touch " + ready.string() + " && exec sleep 20",
                                      ready);
  if (owner < 0) GTEST_SKIP() << "unshare -Urm could not make a user namespace here";
  // Examined while the owner lives, as the guard examines a program starting: once its namespace is
  // torn down (which the kernel may do a moment after the owner is reaped), the mount is detached
  // and its file's name is no longer the snap's path.
  const int fd = ::open(("/proc/" + std::to_string(owner) + "/fd/3").c_str(), O_RDONLY | O_CLOEXEC);
  const ProgramFacts facts = fd >= 0 ? examined(fd) : ProgramFacts{};
  ::kill(owner, SIGKILL);
  ::waitpid(owner, nullptr, 0);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_NE(facts.category, SigningCategory::appStore) << "a user's own mount makes no store program";
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// Where no digest decides (Lockdown without digest rules), a file its user can change is judged
// without being hashed; where one does, it is hashed.
TEST(GuardExaminerAttackTest, AUserChangeableFileIsHashedOnlyWhereADigestDecides) {
  testing::CodeIdentityFixture files;
  const fs::path program = files.copyProgram("tool");
  ASSERT_EQ(::chmod(program.c_str(), 0777), 0) << "anyone may change it";
  SystemProgramExaminer::Settings settings;
  settings.identity = files.settings();
  settings.aptRoot = files.root();
  SystemProgramExaminer examiner(settings);
  const int fd = ::open(program.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct ::stat info {};
  ASSERT_EQ(::fstat(fd, &info), 0);
  const ProgramFacts unhashed = examiner.examine(fd, program.string(), info, false);
  const ProgramFacts hashed = examiner.examine(fd, program.string(), info, true);
  ::close(fd);
  EXPECT_TRUE(unhashed.cdhash.empty());
  EXPECT_FALSE(unhashed.unexamined) << "judged as what it is: a file its user can change";
  EXPECT_EQ(unhashed.category, hashed.category);
  EXPECT_EQ(hashed.cdhash, testing::sha256Of(program));
}

}  // namespace
}  // namespace corvane
