// The /proc readers on open folders: numeric entries, socket links, task status and the last pid,
// on this process's own /proc entries and on recorded folders.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "TempFolder.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/linux/ProcDescriptors.hpp"

namespace corvane {
namespace {

FileDescriptor openFolder(const std::filesystem::path& path) {
  return FileDescriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

void write(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

TEST(ProcDescriptors, SocketLinksNameTheirInodeOnly) {
  const std::pair<std::string_view, std::optional<std::uint64_t>> cases[] = {
      {"socket:[12345]", 12345},
      {"socket:[0]", 0},
      {"socket:[]", std::nullopt},
      {"socket:[12a]", std::nullopt},
      {"socket:12345", std::nullopt},
      {"pipe:[12345]", std::nullopt},
      {"/dev/null", std::nullopt},
      {"socket:[-1]", std::nullopt},
      {"socket:[99999999999999999999]", std::nullopt}};
  for (const auto& [link, inode] : cases) EXPECT_EQ(socketInodeOfLink(link), inode) << link;
}

TEST(ProcDescriptors, AnOpenSocketsLinkNamesItsInode) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  const FileDescriptor one(pair[0]), other(pair[1]);
  struct ::stat info {};
  ASSERT_EQ(::fstat(one.get(), &info), 0);
  const FileDescriptor fds = openFolder("/proc/self/fd");
  ASSERT_TRUE(fds);
  EXPECT_EQ(linkedSocketInode(fds.get(), std::to_string(one.get()).c_str()), info.st_ino);

  std::vector<int> listed;
  ASSERT_TRUE(listNumericEntries(fds.get(), listed));
  EXPECT_NE(std::find(listed.begin(), listed.end(), one.get()), listed.end());
  EXPECT_NE(std::find(listed.begin(), listed.end(), other.get()), listed.end());

  const FileDescriptor notSocket(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(linkedSocketInode(fds.get(), std::to_string(notSocket.get()).c_str()), std::nullopt);
  EXPECT_EQ(linkedSocketInode(fds.get(), "999999"), std::nullopt) << "no such fd";
}

TEST(ProcDescriptors, OnlyNumericEntriesAreListedAndAgainFromTheStart) {
  testing::TempFolder proc;
  for (const char* name : {"1", "42", "self", "7x", "net"}) std::filesystem::create_directories(proc / name);
  write(proc / "100", "");
  const FileDescriptor folder = openFolder(proc.path());
  ASSERT_TRUE(folder);
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<int> listed;
    ASSERT_TRUE(listNumericEntries(folder.get(), listed));
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<int>{1, 42, 100})) << "pass " << pass;
  }
}

TEST(ProcDescriptors, TheLastPIDIsLoadavgsLastField) {
  const std::pair<std::string, std::optional<pid_t>> cases[] = {{"0.15 0.10 0.05 1/523 48211\n", 48211},
                                                                {"0.15 0.10 0.05 1/523 48211 \n", 48211},
                                                                {"0.15 0.10 0.05 1/523 x\n", std::nullopt},
                                                                {"48211", std::nullopt},
                                                                {"", std::nullopt}};
  for (const auto& [text, pid] : cases) {
    testing::TempFolder proc;
    write(proc / "loadavg", text);
    const FileDescriptor root = openFolder(proc.path());
    ASSERT_TRUE(root);
    EXPECT_EQ(lastPIDGiven(root.get()), pid) << text;
  }
  testing::TempFolder empty;
  EXPECT_EQ(lastPIDGiven(openFolder(empty.path()).get()), std::nullopt);
}

TEST(ProcDescriptors, ATasksStatusNamesItsProcessAndParent) {
  testing::TempFolder proc;
  write(proc / "4321/status",
        "Name:\tworker\nUmask:\t0022\nState:\tS (sleeping)\nTgid:\t4300\nNgid:\t0\n"
        "Pid:\t4321\nPPid:\t1\nTracerPid:\t0\n");
  write(proc / "4322/status", "Name:\tTgid: 9\nPid:\t4322\n");
  write(proc / "4323/status", "Name:\tlone\nTgid:\t4323\n");
  const FileDescriptor root = openFolder(proc.path());
  ASSERT_TRUE(root);
  const std::optional<TaskStatus> thread = taskStatus(root.get(), 4321);
  ASSERT_TRUE(thread);
  EXPECT_EQ(thread->process, 4300);
  EXPECT_EQ(thread->parent, 1);
  EXPECT_EQ(taskStatus(root.get(), 4322), std::nullopt) << "a name is no Tgid line";
  const std::optional<TaskStatus> lone = taskStatus(root.get(), 4323);
  ASSERT_TRUE(lone);
  EXPECT_EQ(lone->process, 4323);
  EXPECT_EQ(lone->parent, std::nullopt);
  EXPECT_EQ(taskStatus(root.get(), 4324), std::nullopt) << "gone";

  const FileDescriptor real = openFolder("/proc");
  const std::optional<TaskStatus> self = taskStatus(real.get(), ::getpid());
  ASSERT_TRUE(self);
  EXPECT_EQ(self->process, ::getpid());
  EXPECT_EQ(self->parent, ::getppid());
}

}  // namespace
}  // namespace corvane
