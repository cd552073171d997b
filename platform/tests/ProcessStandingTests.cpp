#include "corvane/platform/linux/ProcessStanding.hpp"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "corvane/platform/helpers/FileDescriptor.hpp"

namespace corvane {
namespace {

TEST(ProcessStanding, UsersAreTheFirstTwoNumbersOfTheUidLine) {
  EXPECT_EQ(realAndEffectiveUIDFromStatus("Name:\tx\nUid:\t1000\t0\t0\t0\nGid:\t5\t5\t5\t5\n"), (std::pair{1000u, 0u}));
  EXPECT_EQ(realAndEffectiveUIDFromStatus("Uid:\t0\t0\t1000\t1000"), (std::pair{0u, 0u}));
  EXPECT_FALSE(realAndEffectiveUIDFromStatus("Uid:\t0\n"));
  EXPECT_FALSE(realAndEffectiveUIDFromStatus("Uid:\tx\t0\t0\t0\n"));
  EXPECT_FALSE(realAndEffectiveUIDFromStatus("Name:\tUid:\t0\t0\nGid:\t0\t0\t0\t0\n"));
}

TEST(ProcessStanding, TheCgroupIsTheUnifiedHierarchysLineOnly) {
  EXPECT_EQ(unifiedCgroupPath("12:pids:/user.slice\n1:name=systemd:/x\n0::/system.slice/a.service\n"),
            "/system.slice/a.service");
  // A v1 line whose path names a unit is not the v2 cgroup.
  EXPECT_EQ(unifiedCgroupPath("1:name=systemd:/system.slice/a.service\n"), std::nullopt);
  EXPECT_EQ(unifiedCgroupPath("10:0::/x\n0::/\n"), "/");
  EXPECT_EQ(unifiedCgroupPath(""), std::nullopt);
}

TEST(ProcessStanding, ReadsThisProcessThroughItsPidfd) {
  const FileDescriptor pidfd(static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0)));
  ASSERT_TRUE(pidfd) << "this kernel gives no pidfd";
  const auto standing = readProcessStanding(pidfd.get(), ::getpid());
  ASSERT_TRUE(standing.has_value()) << standing.error();
  EXPECT_EQ(standing->realUID, ::getuid());
  EXPECT_EQ(standing->effectiveUID, ::geteuid());
  EXPECT_EQ(standing->cgroup, ownCgroup());
}

TEST(ProcessStanding, AnEndedProcessHasNone) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  const FileDescriptor pidfd(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
  ASSERT_TRUE(pidfd);
  ::waitpid(child, nullptr, 0);
  // Its pid may already be another process's; the pidfd says the one it named has ended.
  EXPECT_FALSE(readProcessStanding(pidfd.get(), child).has_value());
  EXPECT_FALSE(readProcessStanding(-1, ::getpid()).has_value());
}

TEST(ProcessStanding, ATestsCgroupSettingCountsOnlyWhenItIsTheCallersOwn) {
  const std::optional<std::string> own = ownCgroup();
  ASSERT_TRUE(own.has_value());
  const char* variable = "CORVANE_PROCESS_STANDING_TEST_CGROUP";
  ::setenv(variable, own->c_str(), 1);
  EXPECT_EQ(ownCgroupFromEnvironment(variable, own), own);
  EXPECT_EQ(ownCgroupFromEnvironment(variable, std::string("/system.slice/other.service")), std::nullopt);
  EXPECT_EQ(ownCgroupFromEnvironment(variable, std::nullopt), std::nullopt);
  ::setenv(variable, (*own + "/child").c_str(), 1);
  EXPECT_EQ(ownCgroupFromEnvironment(variable, own), std::nullopt);
  ::unsetenv(variable);
  EXPECT_EQ(ownCgroupFromEnvironment(variable, own), std::nullopt);
}

}  // namespace
}  // namespace corvane
