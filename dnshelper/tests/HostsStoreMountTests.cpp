// The hosts store on this machine's real hosts path, inside a mount namespace of its own where a
// copy of /etc is mounted over /etc: the rename is the real one, and the system's resolver
// (getent) reads what was written. Root only; the machine's own /etc is never touched.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "corvane/dnshelper/HostsStore.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/Subprocess.hpp"

namespace corvane {
namespace {

// What the child found: 0 when every step held, else the number of the first that did not.
int inPrivateEtc(const std::filesystem::path& copy, const std::filesystem::path& backups) {
  if (::unshare(CLONE_NEWNS) != 0) return 1;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 2;
  if (::mount(copy.c_str(), "/etc", nullptr, MS_BIND, nullptr) != 0) return 3;
  const std::string before = readFile("/etc/hosts").value_or("");
  HostsStore store("/etc/hosts", backups);
  const HostsEntry entry{"192.0.2.77", {"corvane-test-" + std::to_string(::getpid())}, std::nullopt, true};
  auto written = store.apply(HostsChangeRequest{HostsStore::digest(before), {entry}, {}}, Date::now());
  if (!written) return 4;
  auto found = Subprocess::run("/usr/bin/getent", {"hosts", entry.hostnames[0]});
  if (!found || !found->succeeded() || found->output.find("192.0.2.77") == std::string::npos) return 5;
  auto removed = store.apply(HostsChangeRequest{*written, {}, {}}, Date::now());
  if (!removed) return 6;
  if (readFile("/etc/hosts").value_or("<unreadable>") != before) return 7;
  auto gone = Subprocess::run("/usr/bin/getent", {"hosts", entry.hostnames[0]});
  if (!gone || gone->succeeded()) return 8;
  return 0;
}

TEST(HostsStoreMountTest, TheSystemResolverSeesTheBlockAndTheFileComesBackByteIdentical) {
  if (auto why = testing::unlessRoot("A mount namespace over /etc needs root")) GTEST_SKIP() << *why;
  if (!std::filesystem::exists("/usr/bin/getent")) GTEST_SKIP() << "getent is needed to resolve through the file";
  testing::TempFolder folder;
  const std::filesystem::path copy = folder / "etc";
  std::filesystem::create_directories(copy);
  // Only what name lookup reads; a hosts file of the system's own form when there is none.
  for (const char* name : {"hosts", "nsswitch.conf", "host.conf", "resolv.conf", "gai.conf"}) {
    std::error_code error;
    std::filesystem::copy_file(std::filesystem::path("/etc") / name, copy / name, error);
  }
  if (!std::filesystem::exists(copy / "hosts")) writeFileAtomically(copy / "hosts", "127.0.0.1\tlocalhost\n", 0644);
  if (!std::filesystem::exists(copy / "nsswitch.conf"))
    writeFileAtomically(copy / "nsswitch.conf", "hosts: files\n", 0644);
  const std::string before = readFile(copy / "hosts").value_or("");

  const pid_t child = ::fork();
  if (child == 0) ::_exit(inPrivateEtc(copy, folder / "backups"));
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "step " << WEXITSTATUS(status) << " did not hold";
  // Written through the bind mount, the copy holds the result, and two backups were kept.
  EXPECT_EQ(readFile(copy / "hosts").value_or(""), before);
  EXPECT_EQ(
      std::distance(std::filesystem::directory_iterator(folder / "backups"), std::filesystem::directory_iterator()), 2);
}

}  // namespace
}  // namespace corvane
