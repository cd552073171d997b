#pragma once
// What the tests of the installed filter on the netfilter host share: why such a test cannot run
// here, the cgroup its clients join, the client programs copied where identity believes them, and
// the rules the filter starts with.

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "CodeIdentityFixture.hpp"
#include "RootCheck.hpp"
#include "corvane/platform/bpf/ConnectFastPath.hpp"
#include "corvane/shared/evaluation/RuleStore.hpp"
#include "corvane/testsupport/NetworkNamespace.hpp"

namespace corvane::testing {

// Why the installed filter cannot judge a test's connections here; nothing when it can.
inline std::optional<std::string> netfilterDaemonUnavailable() {
  if (auto why = unlessRootOwnedProgram("the netfilter host, network namespaces and the identity manifest "
                                        "naming this test program need root")) {
    return why;
  }
  return networkNamespacesUnavailable();
}

// The words that start the filter as on a Debian 12 desktop: in the mount namespace `ip netns
// exec` made for it alone, the unified cgroup v2 hierarchy mounted on /sys/fs/cgroup (this test
// machine may show only v1 controllers there, the hierarchy beside them, or none at all).
inline std::vector<std::string> desktopCgroupMount() {
  return {"/bin/sh", "-c", "mount -t cgroup2 -o nosuid,nodev,noexec cgroup2 /sys/fs/cgroup || exit 97; exec \"$@\"",
          "desktop-cgroup"};
}

// A cgroup v2 folder of the test's own for its clients, named after `name`, removed once they are
// gone. The filter sees it through a bind mount in the test's folder: `ip netns exec` mounts a
// fresh /sys for it, without the cgroup hierarchy.
class ClientCgroup {
 public:
  ClientCgroup(const std::filesystem::path& folder, const std::string& name) {
    static int counter = 0;
    const std::optional<std::filesystem::path> mount = ConnectFastPath::cgroupMount();
    if (!mount) return;
    path_ = *mount / ("cvtest-" + name + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::error_code error;
    if (!std::filesystem::create_directory(path_, error)) {
      path_.clear();
      return;
    }
    seen_ = folder / "cgroup";
    std::filesystem::create_directories(seen_, error);
    if (::mount(path_.c_str(), seen_.c_str(), nullptr, MS_BIND, nullptr) != 0) seen_.clear();
  }
  ~ClientCgroup() {
    if (!seen_.empty()) ::umount2(seen_.c_str(), MNT_DETACH);
    if (!path_.empty()) ::rmdir(path_.c_str());
  }
  ClientCgroup(const ClientCgroup&) = delete;
  ClientCgroup& operator=(const ClientCgroup&) = delete;
  bool valid() const { return !path_.empty() && !seen_.empty(); }
  // Where the clients join it, and where the filter finds it.
  const std::filesystem::path& path() const { return path_; }
  const std::filesystem::path& seenByTheFilter() const { return seen_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path seen_;
};

// Copies of `program` at `copies`, in `folder` and its bin folder, which only root may change, as
// the identity checks want.
inline void installCopies(const std::filesystem::path& folder, std::initializer_list<std::filesystem::path> copies,
                          const std::filesystem::path& program) {
  for (const std::filesystem::path& each : {folder, folder / "bin"}) {
    std::filesystem::create_directories(each);
    ::chmod(each.c_str(), 0755);
  }
  for (const std::filesystem::path& copy : copies) {
    writeBytes(copy, readBytes(program));
    ::chmod(copy.c_str(), 0755);
  }
}

// The rules the filter whose folder is `filterFolder` starts with.
inline void writeStartingRules(const std::filesystem::path& filterFolder, const std::vector<Rule>& rules) {
  std::filesystem::create_directories(filterFolder / "group");
  ::chmod((filterFolder / "group").c_str(), 0700);
  std::ofstream(filterFolder / "group" / "rules.json") << RuleStore::encodeFile(rules).value();
}

}  // namespace corvane::testing
