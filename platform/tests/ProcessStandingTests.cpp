#include "corvane/platform/linux/ProcessStanding.hpp"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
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

// Which cgroup a folder of the hierarchy is: the whole hierarchy mounted at /sys/fs/cgroup, a
// hybrid machine's at /sys/fs/cgroup/unified, a sub-cgroup's bind (as `ip netns exec` leaves one),
// the deepest mount holding the folder winning; and whether a process's cgroup lies within.
TEST(ProcessStanding, AFoldersCgroupComesFromTheMountHoldingIt) {
  const std::string debian =
      "24 30 0:21 / /sys rw,nosuid - sysfs sysfs rw\n"
      "29 24 0:25 / /sys/fs/cgroup rw,nosuid,nodev,noexec shared:9 - cgroup2 cgroup2 rw,nsdelegate\n";
  const std::string hybrid =
      "29 24 0:25 / /sys/fs/cgroup ro - tmpfs tmpfs ro\n"
      "30 29 0:26 / /sys/fs/cgroup/unified rw,nosuid - cgroup2 cgroup2 rw\n"
      "31 29 0:27 / /sys/fs/cgroup/pids rw - cgroup cgroup rw,pids\n";
  const std::string bound =
      "29 24 0:25 /user.slice/user-1000.slice/session-2.scope /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
      "40 29 0:25 /tests/lanscan /run/scan rw shared:2 master:1 - cgroup2 cgroup2 rw\n";
  const struct {
    const char* name;
    const std::string& mounts;
    const char* folder;
    std::optional<std::string> cgroup;
  } cases[] = {
      {"the whole hierarchy", debian, "/sys/fs/cgroup", "/"},
      {"a folder below it", debian, "/sys/fs/cgroup/tests/lanscan/", "/tests/lanscan"},
      {"no cgroup2 mount holds it", debian, "/sys/fs/cgroupx", std::nullopt},
      {"a v1 controller is not the hierarchy", hybrid, "/sys/fs/cgroup/pids", std::nullopt},
      {"the unified mount beside v1", hybrid, "/sys/fs/cgroup/unified/system.slice", "/system.slice"},
      {"a sub-cgroup's bind", bound, "/sys/fs/cgroup", "/user.slice/user-1000.slice/session-2.scope"},
      {"the deepest mount", bound, "/run/scan/a", "/tests/lanscan/a"},
  };
  for (const auto& c : cases) EXPECT_EQ(cgroupPathOfFolder(c.mounts, c.folder), c.cgroup) << c.name;

  EXPECT_TRUE(cgroupContains("/", "/user.slice/app.scope"));
  EXPECT_TRUE(cgroupContains("/user.slice", "/user.slice"));
  EXPECT_TRUE(cgroupContains("/user.slice", "/user.slice/app.scope"));
  EXPECT_FALSE(cgroupContains("/user.slice", "/user.slicer/app.scope")) << "a longer name is not below";
  EXPECT_FALSE(cgroupContains("/tests/lanscan", "/user.slice/app.scope"));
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
