#include "corvane/platform/linux/Subprocess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/linux/ConnectingGroup.hpp"
#include "corvane/platform/linux/SecureStart.hpp"

extern char** environ;

namespace corvane {
namespace {

SubprocessError failure(SubprocessError::Kind kind, const std::filesystem::path& program, const std::string& what,
                        int error) {
  std::string message = "The program " + program.string() + " " + what;
  if (error != 0) message += ": " + std::string(std::strerror(error));
  message += ".";
  return SubprocessError{kind, std::move(message), error};
}

// The user's own environment where the start kept one (a set-group-ID program keeps only an
// allow-list for itself), else this process's.
std::vector<std::string> inheritedEnvironment() {
  if (const std::vector<std::string>* user = securestart::userEnvironment()) return *user;
  std::vector<std::string> result;
  for (char** entry = environ; entry && *entry; ++entry) result.emplace_back(*entry);
  return result;
}

std::string_view nameOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// The inherited environment with LC_ALL=C and `extra`, which replace any variable of their names
// (a program reads the first of a name).
std::vector<std::string> childEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> added{"LC_ALL=C"};
  added.insert(added.end(), extra.begin(), extra.end());
  std::vector<std::string> result;
  for (std::string& entry : inheritedEnvironment()) {
    const std::string_view name = nameOf(entry);
    if (std::any_of(added.begin(), added.end(), [&](const std::string& a) { return nameOf(a) == name; })) continue;
    result.push_back(std::move(entry));
  }
  result.insert(result.end(), added.begin(), added.end());
  return result;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  result.reserve(texts.size() + 1);
  for (std::string& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// Reads what is there; false once the other end is closed.
bool drain(int fd, std::string& into) {
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      const std::size_t room = Subprocess::maxOutput - std::min(into.size(), Subprocess::maxOutput);
      into.append(buffer, std::min(static_cast<std::size_t>(got), room));
      continue;
    }
    if (got == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

}  // namespace

std::expected<SubprocessResult, SubprocessError> Subprocess::run(const std::filesystem::path& program,
                                                                 const std::vector<std::string>& arguments,
                                                                 const SubprocessOptions& options) {
  using Kind = SubprocessError::Kind;
  if (!program.is_absolute()) return std::unexpected(failure(Kind::failed, program, "is not an absolute path", 0));
  struct ::stat info {};
  if (::stat(program.c_str(), &info) != 0) {
    const int error = errno;
    return std::unexpected(
        failure(error == ENOENT || error == ENOTDIR ? Kind::missing : Kind::failed, program, "cannot be found", error));
  }

  int outPipe[2];
  int errPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0) {
    return std::unexpected(failure(Kind::failed, program, "could not be started", errno));
  }
  FileDescriptor outRead(outPipe[0]);
  FileDescriptor outWrite(outPipe[1]);
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    return std::unexpected(failure(Kind::failed, program, "could not be started", errno));
  }
  FileDescriptor errRead(errPipe[0]);
  FileDescriptor errWrite(errPipe[1]);
  // Only this side's read ends are non-blocking: a child whose output is non-blocking fails its
  // writes with EAGAIN as soon as it writes faster than it is read.
  if (::fcntl(outRead.get(), F_SETFL, O_NONBLOCK) != 0 || ::fcntl(errRead.get(), F_SETFL, O_NONBLOCK) != 0) {
    return std::unexpected(failure(Kind::failed, program, "could not be started", errno));
  }

  // The input goes through an anonymous file, so a program that reads it late (or not at all)
  // can never block this side on a full pipe.
  FileDescriptor input;
  if (options.input) {
    input = FileDescriptor(::memfd_create("subprocess-input", MFD_CLOEXEC));
    std::size_t written = 0;
    while (input && written < options.input->size()) {
      const auto length = ::write(input.get(), options.input->data() + written, options.input->size() - written);
      if (length < 0 && errno == EINTR) continue;
      if (length <= 0)
        input.reset();
      else
        written += static_cast<std::size_t>(length);
    }
    if (!input || ::lseek(input.get(), 0, SEEK_SET) != 0) {
      return std::unexpected(failure(Kind::failed, program, "could not be given its input", errno));
    }
  }

  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (input) {
    ::posix_spawn_file_actions_adddup2(&actions, input.get(), STDIN_FILENO);
  } else {
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  ::posix_spawn_file_actions_adddup2(&actions, outWrite.get(), STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, errWrite.get(), STDERR_FILENO);
  // The child starts with default signal handling, whatever this process ignores or blocks.
  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  sigset_t none;
  sigset_t all;
  ::sigemptyset(&none);
  ::sigfillset(&all);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setsigdefault(&attributes, &all);
  // The child's effective group is the real one (never the one a set-group-ID client keeps for
  // connecting), which its exec then copies into the saved slot.
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_RESETIDS);

  std::vector<std::string> argv{program.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> envp = childEnvironment(options.environment);
  std::vector<char*> argvPointers = pointers(argv);
  std::vector<char*> envPointers = pointers(envp);

  pid_t pid = -1;
  const int spawned =
      ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argvPointers.data(), envPointers.data());
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    return std::unexpected(
        failure(spawned == ENOENT ? Kind::missing : Kind::failed, program, "could not be started", spawned));
  }
  outWrite.reset();
  errWrite.reset();

  SubprocessResult result;
  const auto deadline =
      options.timeLimit ? std::optional(std::chrono::steady_clock::now() + *options.timeLimit) : std::nullopt;
  bool outOpen = true;
  bool errOpen = true;
  bool timedOut = false;
  while (outOpen || errOpen) {
    int wait = -1;
    if (deadline) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        timedOut = true;
        break;
      }
      wait = static_cast<int>(std::min<long long>(left.count(), 60'000));
    }
    pollfd fds[2] = {{outOpen ? outRead.get() : -1, POLLIN, 0}, {errOpen ? errRead.get() : -1, POLLIN, 0}};
    const int ready = ::poll(fds, 2, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (outOpen && fds[0].revents != 0) outOpen = drain(outRead.get(), result.output);
    if (errOpen && fds[1].revents != 0) errOpen = drain(errRead.get(), result.errorOutput);
  }
  if (timedOut) ::kill(pid, SIGKILL);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut) return std::unexpected(failure(Kind::timedOut, program, "did not finish in time and was stopped", 0));
  if (WIFSIGNALED(status)) {
    result.signalled = true;
    result.exitStatus = 128 + WTERMSIG(status);
  } else {
    result.exitStatus = WEXITSTATUS(status);
  }
  return result;
}

std::expected<void, SubprocessError> Subprocess::startDetached(const std::filesystem::path& program,
                                                               const std::vector<std::string>& arguments) {
  using Kind = SubprocessError::Kind;
  if (!program.is_absolute()) return std::unexpected(failure(Kind::failed, program, "is not an absolute path", 0));
  std::vector<std::string> argv{program.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> envp = inheritedEnvironment();
  std::vector<char*> argvPointers = pointers(argv);
  std::vector<char*> envPointers = pointers(envp);
  const std::string path = program.string();

  // The grandchild says through this pipe why its exec failed; a successful exec closes it.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0)
    return std::unexpected(failure(Kind::failed, program, "could not be started", errno));
  FileDescriptor reportRead(report[0]);
  FileDescriptor reportWrite(report[1]);
  const pid_t child = ::fork();
  if (child < 0) return std::unexpected(failure(Kind::failed, program, "could not be started", errno));
  if (child == 0) {
    // Only async-signal-safe calls from here on. The child ends at once, so the program is
    // nobody's child here and is never left a zombie.
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
    clientgroup::dropInChild();
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int number = 1; number < NSIG; ++number) ::signal(number, SIG_DFL);
    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (input >= 0) ::dup2(input, STDIN_FILENO);
    ::execve(path.c_str(), argvPointers.data(), envPointers.data());
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  reportWrite.reset();
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::unexpected(failure(Kind::failed, program, "could not be started", 0));
  }
  int error = 0;
  ssize_t got = 0;
  do {
    got = ::read(reportRead.get(), &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof error)) {
    return std::unexpected(
        failure(error == ENOENT ? Kind::missing : Kind::failed, program, "could not be started", error));
  }
  return {};
}

}  // namespace corvane
