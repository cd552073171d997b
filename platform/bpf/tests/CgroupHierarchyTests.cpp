#include "corvane/platform/bpf/CgroupHierarchy.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "corvane/platform/bpf/ConnectFastPath.hpp"

namespace corvane {
namespace {

struct MountTable {
  const char* what;
  const char* mountinfo;
  std::optional<std::string> root;
};

TEST(CgroupHierarchy, FindsOnlyTheRootOfTheHierarchyInAMountTable) {
  const MountTable cases[] = {
      {"a sub-cgroup's bind listed before the root",
       "30 25 0:26 /user.slice/user-1000.slice /home/me/cg rw,relatime shared:9 - cgroup2 cgroup2 rw\n"
       "31 25 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:10 - cgroup2 cgroup2 rw,nsdelegate\n",
       "/sys/fs/cgroup"},
      {"the unified mount beside v1 controllers",
       "40 36 0:36 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
       "46 36 0:42 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n",
       "/sys/fs/cgroup/unified"},
      {"only a sub-cgroup's bind", "30 25 0:26 /system.slice /mnt/cg rw - cgroup2 cgroup2 rw\n", std::nullopt},
      {"v1 controllers alone", "40 36 0:36 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n",
       std::nullopt},
      {"a mount point with a space and a backslash, written as the kernel escapes them",
       "31 25 0:26 / /run/my\\040cg\\134x rw - cgroup2 cgroup2 rw\n", "/run/my cg\\x"},
      {"several optional fields before the separator",
       "31 25 0:26 / /sys/fs/cgroup rw shared:4 master:1 propagate_from:2 - cgroup2 none rw\n", "/sys/fs/cgroup"},
      {"a tmpfs whose source is named cgroup2", "31 25 0:26 / /sys/fs/cgroup rw - tmpfs cgroup2 rw\n", std::nullopt},
      {"a cut line", "31 25 0:26 / /sys/fs/cgroup rw -\n", std::nullopt},
      {"an empty table", "", std::nullopt},
  };
  for (const MountTable& table : cases) {
    const std::optional<std::filesystem::path> found = CgroupHierarchy::rootIn(table.mountinfo);
    if (table.root) {
      ASSERT_TRUE(found.has_value()) << table.what;
      EXPECT_EQ(found->string(), *table.root) << table.what;
    } else {
      EXPECT_FALSE(found.has_value()) << table.what << ": " << found.value_or("");
    }
  }
}

TEST(CgroupHierarchy, ASubtreeChosenByTheCallerSaysWhatItLeavesOut) {
  const CgroupHierarchy chosen = CgroupHierarchy::subtree("/sys/fs/cgroup/test.slice");
  EXPECT_FALSE(chosen.root());
  EXPECT_FALSE(chosen.detached());
  EXPECT_NE(chosen.description().find("processes outside it are judged through the queue"), std::string::npos)
      << chosen.description();
}

// In a child with a mount namespace of its own, where the hierarchy's root mount is gone and only
// a sub-cgroup's bind is left, as `ip netns exec` or a bind in a user's folder leave it: the root is
// still what opens, mounted for the process. Exit codes say which step failed.
int openInAHidingNamespace(const std::filesystem::path& bindPoint, const std::filesystem::path& subCgroup,
                           const std::filesystem::path& rootMount, const struct stat& realRoot) {
  if (::unshare(CLONE_NEWNS) != 0) return 10;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 11;
  if (::mount(subCgroup.c_str(), bindPoint.c_str(), nullptr, MS_BIND, nullptr) != 0) return 12;
  if (::umount2(rootMount.c_str(), MNT_DETACH) != 0) return 13;
  if (ConnectFastPath::cgroupMount()) return 14;
  std::expected<CgroupHierarchy, std::string> opened = CgroupHierarchy::open();
  if (!opened) return 15;
  if (!opened->detached() || !opened->root()) return 16;
  struct stat seen {};
  if (::stat(opened->path().c_str(), &seen) != 0) return 17;
  if (seen.st_dev != realRoot.st_dev || seen.st_ino != realRoot.st_ino) return 18;
  struct stat bound {};
  if (::stat(bindPoint.c_str(), &bound) != 0 || bound.st_ino == realRoot.st_ino) return 19;
  return 0;
}

TEST(CgroupHierarchy, MountsTheRootForItselfWhereItsNamespaceShowsOnlyASubCgroup) {
  if (auto why = testing::unlessRoot("a mount namespace and a cgroup of the test's own")) GTEST_SKIP() << *why;
  const std::optional<std::filesystem::path> rootMount = ConnectFastPath::cgroupMount();
  if (!rootMount) GTEST_SKIP() << "this machine has no cgroup v2 hierarchy";
  struct stat realRoot {};
  ASSERT_EQ(::stat(rootMount->c_str(), &realRoot), 0);
  const std::filesystem::path subCgroup = *rootMount / ("cvtest-hierarchy-" + std::to_string(::getpid()));
  ASSERT_TRUE(std::filesystem::create_directory(subCgroup));
  const testing::TempFolder folder;
  const std::filesystem::path bindPoint = folder.path() / "cg";
  std::filesystem::create_directory(bindPoint);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(openInAHidingNamespace(bindPoint, subCgroup, *rootMount, realRoot));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::rmdir(subCgroup.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10-13: the namespace could not be set up; 14: a sub-cgroup's bind was "
                                       "taken for the root; 15-16: the root was not mounted; 17-19: what opened "
                                       "is not the root";
}

}  // namespace
}  // namespace corvane
