#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "TempFolder.hpp"
#include "corvane/guard/MountFilesystems.hpp"
#include "corvane/guard/ProgramFacts.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"

namespace corvane {
namespace {

TEST(MountFilesystemsTest, OneMountPerFilesystemThatCanHoldPrograms) {
  const std::string table =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "23 22 0:21 / /proc rw,nosuid shared:12 - proc proc rw\n"
      "24 22 0:22 / /sys rw shared:2 - sysfs sysfs rw\n"
      "25 22 0:5 / /dev rw shared:3 - devtmpfs udev rw\n"
      "26 22 0:23 / /tmp rw - tmpfs tmpfs rw\n"
      "27 22 8:1 /home /home rw shared:1 - ext4 /dev/sda1 rw\n"
      "28 22 8:17 / /media/ann/USB\\040Stick rw,nosuid - vfat /dev/sdb1 rw\n"
      "29 24 0:24 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
      "30 22 0:25 / /run rw master:4 master:5 - tmpfs tmpfs rw\n"
      "broken line without fields\n"
      "31 22 x:1 / /opt rw - ext4 /dev/sdc rw\n"
      "32 22 8:33 / relative rw - ext4 /dev/sdd rw\n"
      "33 22 8:49 / /srv rw no separator here\n";
  const std::vector<MountedFilesystem> expected{
      {"/", "ext4", 8, 1},      {"/dev", "devtmpfs", 0, 5},
      {"/tmp", "tmpfs", 0, 23}, {"/media/ann/USB Stick", "vfat", 8, 17},
      {"/run", "tmpfs", 0, 25},
  };
  EXPECT_EQ(filesystemsToMark(table), expected);
  EXPECT_TRUE(filesystemsToMark("").empty());
}

TEST(MountFilesystemsTest, ThisMachinesTableHoldsTheRoot) {
  const auto table = readFile("/proc/self/mountinfo");
  ASSERT_TRUE(table.has_value());
  const std::vector<MountedFilesystem> marks = filesystemsToMark(*table);
  ASSERT_FALSE(marks.empty());
  EXPECT_TRUE(std::ranges::any_of(marks, [](const MountedFilesystem& m) { return m.mountPoint == "/"; }));
}

TEST(ProgramFactsCacheTest, AChangedFileIsAnotherKey) {
  testing::TempFolder folder;
  const auto file = folder.path() / "program";
  ASSERT_TRUE(writeFileAtomically(file, "one", 0755).has_value());
  struct ::stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  ProgramFactsCache cache;
  cache.insert(FileKey::of(before), ProgramFacts{.path = file.string(), .cdhash = "aa"});
  EXPECT_EQ(cache.find(FileKey::of(before))->cdhash, "aa");

  struct ::stat changed = before;
  changed.st_size += 1;
  EXPECT_EQ(cache.find(FileKey::of(changed)), std::nullopt);
  changed = before;
  changed.st_ctim.tv_nsec += 1;
  EXPECT_EQ(cache.find(FileKey::of(changed)), std::nullopt);
  changed = before;
  changed.st_ino += 1;
  EXPECT_EQ(cache.find(FileKey::of(changed)), std::nullopt);
}

TEST(ProgramFactsCacheTest, PastItsCapacityTheOldestGo) {
  ProgramFactsCache cache(4);
  for (std::uint64_t inode = 1; inode <= 5; ++inode) {
    cache.insert(FileKey{1, inode, 0, 0, 0}, ProgramFacts{.path = std::to_string(inode)});
  }
  EXPECT_LE(cache.size(), 4u);
  EXPECT_EQ(cache.find(FileKey{1, 1, 0, 0, 0}), std::nullopt);
  EXPECT_EQ(cache.find(FileKey{1, 5, 0, 0, 0})->path, "5");
  EXPECT_EQ(cache.find(FileKey{1, 4, 0, 0, 0})->path, "4");
}

}  // namespace
}  // namespace corvane
