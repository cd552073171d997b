#pragma once
// A scratch root for the exec guard's tests, in a mount namespace of the test's own: a tmpfs with
// dash, the loader, libc and test programs (allowed, blocked, downloaded with its origin mark, a
// second shell, scripts, a copy of the loader), entered by chroot; and the real guard daemon
// started over it, with a mount table that names the scratch root alone. Root only.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/helpers/FileReading.hpp"
#include "corvane/platform/linux/ElfFacts.hpp"
#include "corvane/shared/guard/GuardRecords.hpp"

namespace corvane::testing {

inline void copyInto(const std::filesystem::path& root, const std::filesystem::path& from, const std::string& as) {
  const std::filesystem::path target = root / std::filesystem::path(as).relative_path();
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::copy_file(std::filesystem::canonical(from), target,
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(target, std::filesystem::perms(0755));
}

// A private mount namespace with a scratch root at `root`; an empty answer when it is ready,
// else what is missing.
inline std::optional<std::string> mountScratchRoot(const std::filesystem::path& root);

inline std::optional<std::string> makeScratchRoot(const std::filesystem::path& root) {
  if (::unshare(CLONE_NEWNS) != 0) return "a mount namespace could not be made";
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "mounts could not be made private";
  return mountScratchRoot(root);
}

// Another scratch root, in the namespace made already.
inline std::optional<std::string> mountScratchRoot(const std::filesystem::path& root) {
  std::filesystem::create_directories(root);
  if (::mount("tmpfs", root.c_str(), "tmpfs", 0, "mode=0755") != 0) return "the scratch tmpfs could not be mounted";
  const std::filesystem::path dash = std::filesystem::exists("/usr/bin/dash") ? "/usr/bin/dash" : "/bin/dash";
  const int fd = ::open(dash.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "dash is needed";
  const ElfFacts facts = readElfFacts(fd);
  ::close(fd);
  if (!facts.elfInterpreter) return "dash names no loader";
  std::optional<std::filesystem::path> libc;
  for (const char* candidate : {"/lib/x86_64-linux-gnu/libc.so.6", "/lib/aarch64-linux-gnu/libc.so.6"}) {
    if (std::filesystem::exists(candidate)) libc = candidate;
  }
  if (!libc) return "libc.so.6 was not found";
  copyInto(root, *facts.elfInterpreter, *facts.elfInterpreter);
  copyInto(root, *facts.elfInterpreter, "/bin/ld-copy");
  copyInto(root, *libc, libc->string());
  for (const char* name : {"/bin/dash", "/bin/allowed", "/bin/blocked", "/bin/downloaded", "/bin/sh2"}) {
    copyInto(root, dash, name);
  }
  const auto script = [&](const char* name, const std::string& text) {
    if (!writeFileAtomically(root / "bin" / name, text, 0755)) return false;
    return true;
  };
  if (!script("script.sh", "#!/bin/sh2\nexit 0\n") || !script("script-ok.sh", "#!/bin/dash\nexit 5\n")) {
    return "the scripts could not be written";
  }
  const std::string url = "https://downloads.example/downloaded";
  if (::setxattr((root / "bin/downloaded").c_str(), "user.xdg.origin.url", url.data(), url.size(), 0) != 0) {
    return "the scratch tmpfs keeps no user attributes";
  }
  return std::nullopt;
}

// The exit status of `command` run by dash inside the scratch root; -1 when it did not exit.
inline int runInRoot(const std::filesystem::path& root, const std::string& command) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chroot(root.c_str()) != 0 || ::chdir("/") != 0) ::_exit(120);
    ::execl("/bin/dash", "dash", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(errno == EPERM ? 126 : 127);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A burst of launches: `spawners` processes in the scratch root, each running the shell
// `program` `each` times (`-c 'exit 0'`), one after another. With `starts` (memory shared with this
// process, spawners * each entries), each run writes there its pid and the moment (monotonic
// nanoseconds) it called execve. Whether every run started and ended well.
inline bool execBurst(const std::filesystem::path& root, const char* program, int spawners, int each,
                      std::pair<pid_t, std::int64_t>* starts = nullptr) {
  std::vector<pid_t> children;
  for (int s = 0; s < spawners; ++s) {
    const pid_t spawner = ::fork();
    if (spawner == 0) {
      if (::chroot(root.c_str()) != 0 || ::chdir("/") != 0) ::_exit(120);
      int failed = 0;
      for (int i = 0; i < each; ++i) {
        const pid_t run = ::fork();
        if (run == 0) {
          if (starts != nullptr) {
            struct ::timespec now {};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            starts[s * each + i] = {::getpid(), std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec};
          }
          ::execl(program, "sh", "-c", "exit 0", static_cast<char*>(nullptr));
          ::_exit(127);
        }
        int status = 0;
        if (run < 0 || ::waitpid(run, &status, 0) != run || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
      }
      ::_exit(failed == 0 ? 0 : 1);
    }
    if (spawner > 0) children.push_back(spawner);
  }
  bool ok = static_cast<int>(children.size()) == spawners;
  for (const pid_t spawner : children) {
    int status = 0;
    ok = ::waitpid(spawner, &status, 0) == spawner && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
  }
  return ok;
}

inline GuardRule blockPath(const std::string& path) {
  return GuardRule{
      Uuid::random(), GuardRule::Kind::pathPrefix, path, std::nullopt, GuardRule::Action::block, std::nullopt, true,
      Date::now()};
}

inline GuardRule allowPath(const std::string& path) {
  GuardRule rule = blockPath(path);
  rule.action = GuardRule::Action::allow;
  return rule;
}

// Protect with `rules`, then the scratch root's shell, loader and unsigned test programs allowed.
inline GuardConfig protectScratch(const std::filesystem::path& root, std::vector<GuardRule> rules) {
  for (const char* allowed : {"bin/dash", "bin/allowed", "bin/big", "lib", "lib64"}) {
    rules.push_back(allowPath((root / allowed).string()));
  }
  return GuardConfig{GuardMode::protect, std::move(rules)};
}

// The real daemon's settings in `folder`: its system and run folders, and a mount table that
// names the scratch root alone. Empty when it is ready, else what went wrong.
inline std::optional<std::string> prepareDaemon(const std::filesystem::path& folder, const std::filesystem::path& root,
                                                const GuardConfig& config) {
  std::filesystem::create_directories(folder / "system");
  std::filesystem::create_directories(folder / "run");
  if (!writeFileAtomically(folder / "system/guard-config.json", json::toText(config).value(), 0600)) {
    return "the configuration could not be written";
  }
  const auto table = readFile("/proc/self/mountinfo");
  if (!table) return "the mount table could not be read";
  std::string line;
  for (std::size_t at = 0; at < table->size();) {
    const std::size_t end = std::min(table->find('\n', at), table->size());
    const std::string candidate = table->substr(at, end - at);
    if (candidate.find(" " + root.string() + " ") != std::string::npos) line = candidate;
    at = end + 1;
  }
  if (line.empty()) return "the scratch root is not in the mount table";
  if (!writeFileAtomically(folder / "mountinfo", line + "\n", 0600)) return "the mount table could not be written";
  return std::nullopt;
}

// Starts the guard daemon `executable` with the settings of prepareDaemon and the `extra`
// environment, its log in `folder/log-<n>`.
inline pid_t startDaemon(const std::filesystem::path& folder, int n, const char* executable,
                         const std::vector<std::pair<std::string, std::string>>& extra = {}) {
  const pid_t daemon = ::fork();
  if (daemon == 0) {
    ::setenv("CORVANE_SYSTEM_DIR", (folder / "system").c_str(), 1);
    ::setenv("CORVANE_RUN_DIR", (folder / "run").c_str(), 1);
    ::setenv("CORVANE_GUARD_MOUNTINFO", (folder / "mountinfo").c_str(), 1);
    // The scratch root lives in this namespace only, which PID 1's root does not show.
    ::setenv("CORVANE_GUARD_MOUNT_ROOT", "/", 1);
    ::setenv("CORVANE_LOG_STDERR", "1", 1);
    ::unsetenv("NOTIFY_SOCKET");
    for (const auto& [name, value] : extra) ::setenv(name.c_str(), value.c_str(), 1);
    const int log = ::open((folder / ("log-" + std::to_string(n))).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (log >= 0) ::dup2(log, STDERR_FILENO);
    ::execl(executable, "quillot.corvane.guard", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return daemon;
}

}  // namespace corvane::testing
