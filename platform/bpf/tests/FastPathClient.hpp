#pragma once
// The test client whose connections the fast path judges: a copy of this test program, started in
// a test cgroup and network namespace with CORVANE_FAST_PATH_CLIENT naming its steps. Each step
// ("tcp ADDRESS PORT", "tcp-again ADDRESS PORT" or "udp ADDRESS PORT", separated by ';') connects
// or sends once and prints "<errno> <SO_MARK> <local port>"; the UDP steps of one address family
// share a socket, as a program that sends to several places does, and so do the "tcp-again" steps
// (a stream socket may connect again after a refused connect). "tcp-fastopen" connects with
// TCP_FASTOPEN_CONNECT (its SYN may wait for the first write); "tcp-then-exec" connects without
// waiting, prints, then runs /bin/sleep 1 holding the connecting socket. "udp-bound" sends from a
// socket of its own bound first, "udp-bound-group" the same with the sending thread's effective
// group 4242 (given back after), "udp-connected" from a bound socket it connects and then sends on. The copy is its own
// program file, so a test can replace it.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "corvane/platform/helpers/FileDescriptor.hpp"

namespace corvane::testing {

struct ClientStep {
  std::string protocol;  // "tcp" or "udp"
  std::string address;
  std::uint16_t port = 0;
};

struct StepResult {
  int error = 0;
  std::uint32_t mark = 0;

  bool operator==(const StepResult&) const = default;
  friend void PrintTo(const StepResult& result, std::ostream* out) {
    *out << "{errno " << result.error << ", mark " << result.mark << "}";
  }
};

struct ClientRun {
  pid_t pid = -1;
  // Field 22 of its /proc/PID/stat, read once it ended and before it was reaped.
  std::uint64_t startTime = 0;
  // Field 4 of the same, and field 22 of that parent's own /proc/PID/stat.
  pid_t parentPID = 0;
  std::uint64_t parentStartTime = 0;
  std::vector<StepResult> steps;
  // Each step's socket's local port after the step (0 when it could not be read).
  std::vector<std::uint16_t> localPorts;
  std::string failure;  // empty when the client ran every step
};

inline std::string stepsText(const std::vector<ClientStep>& steps) {
  std::string text;
  for (const auto& step : steps) {
    if (!text.empty()) text += ';';
    text += step.protocol + " " + step.address + " " + std::to_string(step.port);
  }
  return text;
}

// In the client: runs the steps and prints their results.
inline int runClientSteps(const char* request) {
  std::istringstream steps(request);
  std::string stepText;
  int udp[2] = {-1, -1};
  int stream[2] = {-1, -1};
  while (std::getline(steps, stepText, ';')) {
    std::istringstream fields(stepText);
    std::string protocol, address;
    int port = 0;
    fields >> protocol >> address >> port;
    const bool v6 = address.find(':') != std::string::npos;
    sockaddr_storage target{};
    socklen_t length = 0;
    if (v6) {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(&target);
      in6->sin6_family = AF_INET6;
      in6->sin6_port = htons(static_cast<std::uint16_t>(port));
      if (::inet_pton(AF_INET6, address.c_str(), &in6->sin6_addr) != 1) return 2;
      length = sizeof *in6;
    } else {
      auto* in4 = reinterpret_cast<sockaddr_in*>(&target);
      in4->sin_family = AF_INET;
      in4->sin_port = htons(static_cast<std::uint16_t>(port));
      if (::inet_pton(AF_INET, address.c_str(), &in4->sin_addr) != 1) return 2;
      length = sizeof *in4;
    }
    int fd = -1;
    int error = 0;
    const auto* where = reinterpret_cast<const sockaddr*>(&target);
    if (protocol == "tcp" || protocol == "tcp-fastopen") {
      fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const int on = 1;
      if (protocol == "tcp-fastopen" && ::setsockopt(fd, IPPROTO_TCP, TCP_FASTOPEN_CONNECT, &on, sizeof on) != 0) {
        return 4;
      }
      if (::connect(fd, where, length) != 0) error = errno;
    } else if (protocol == "tcp-then-exec") {
      fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      if (::connect(fd, where, length) != 0) error = errno;
    } else if (protocol == "tcp-again") {
      int& shared = stream[v6 ? 1 : 0];
      if (shared < 0) shared = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      fd = shared;
      if (::connect(fd, where, length) != 0) error = errno;
    } else if (protocol.starts_with("udp-")) {
      fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      sockaddr_storage any{};
      any.ss_family = v6 ? AF_INET6 : AF_INET;
      if (::bind(fd, reinterpret_cast<const sockaddr*>(&any), length) != 0) return 6;
      const bool group = protocol == "udp-bound-group";
      // The thread's own credentials only, as a set-group-ID program takes its group.
      if (group && ::syscall(SYS_setresgid, -1, 4242, -1) != 0) return 7;
      if (protocol == "udp-connected") {
        if (::connect(fd, where, length) != 0 || ::send(fd, "x", 1, 0) != 1) error = errno;
      } else if (::sendto(fd, "x", 1, 0, where, length) != 1) {
        error = errno;
      }
      if (group && ::syscall(SYS_setresgid, -1, ::getgid(), -1) != 0) return 8;
    } else {
      int& shared = udp[v6 ? 1 : 0];
      if (shared < 0) shared = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      fd = shared;
      if (::sendto(fd, "x", 1, 0, where, length) != 1) error = errno;
    }
    std::uint32_t mark = 0;
    socklen_t markLength = sizeof mark;
    if (::getsockopt(fd, SOL_SOCKET, SO_MARK, &mark, &markLength) != 0) return 3;
    sockaddr_storage local{};
    socklen_t localLength = sizeof local;
    unsigned localPort = 0;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) == 0) {
      localPort = ntohs(local.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(&local)->sin6_port
                                                    : reinterpret_cast<const sockaddr_in*>(&local)->sin_port);
    }
    if (protocol == "tcp" || protocol == "tcp-fastopen" || protocol.starts_with("udp-")) ::close(fd);
    std::printf("%d %u %u\n", error, mark, localPort);
    if (protocol == "tcp-then-exec") {
      std::fflush(stdout);
      ::execl("/bin/sleep", "sleep", "1", static_cast<char*>(nullptr));
      return 5;
    }
  }
  std::fflush(stdout);
  return 0;
}

// Starts `program` (a copy of this test program) in `cgroup` and the network namespace `netns`
// and collects what its steps printed.
inline ClientRun runClient(const std::filesystem::path& program, const std::filesystem::path& cgroup,
                           const std::string& netns, const std::vector<ClientStep>& steps) {
  ClientRun run;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    run.failure = "no pipe";
    return run;
  }
  FileDescriptor output(ends[0]), input(ends[1]);
  // Everything the child needs is made before the fork: the test program has other threads.
  const std::string procsPath = (cgroup / "cgroup.procs").string();
  const std::string netnsPath = "/run/netns/" + netns;
  std::vector<std::string> environment;
  for (char** each = environ; *each != nullptr; ++each) environment.emplace_back(*each);
  environment.push_back("CORVANE_FAST_PATH_CLIENT=" + stepsText(steps));
  std::vector<char*> envp;
  for (auto& each : environment) envp.push_back(each.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int procs = ::open(procsPath.c_str(), O_WRONLY | O_CLOEXEC);
    if (procs < 0 || ::write(procs, "0", 1) != 1) std::_Exit(10);
    const int ns = ::open(netnsPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0) std::_Exit(11);
    if (::dup2(input.get(), STDOUT_FILENO) < 0) std::_Exit(12);
    ::execve(program.c_str(), argv, envp.data());
    std::_Exit(13);
  }
  input.reset();
  if (pid < 0) {
    run.failure = "no fork";
    return run;
  }
  run.pid = pid;
  std::string text;
  char chunk[512];
  for (;;) {
    const auto length = ::read(output.get(), chunk, sizeof chunk);
    if (length < 0 && errno == EINTR) continue;
    if (length <= 0) break;
    text.append(chunk, static_cast<std::size_t>(length));
  }
  // Its stdout closes as it exits: wait for the end without reaping, so its /proc entry stays.
  siginfo_t ended{};
  ::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT);
  const auto statFields = [](pid_t of, std::uint64_t& parent, std::uint64_t& start) {
    std::ifstream statFile("/proc/" + std::to_string(of) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    if (stat.rfind(')') == std::string::npos) return;
    // Fields after the command's closing parenthesis, from the state (field 3) on.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int index = 3; index <= 22 && fields >> field; ++index) {
      if (index == 4) parent = std::stoull(field);
      if (index == 22) start = std::stoull(field);
    }
  };
  std::uint64_t parent = 0;
  statFields(pid, parent, run.startTime);
  run.parentPID = static_cast<pid_t>(parent);
  std::uint64_t grandparent = 0;
  if (run.parentPID > 0) statFields(run.parentPID, grandparent, run.parentStartTime);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    run.failure = "the client ended with status " + std::to_string(status);
    return run;
  }
  std::istringstream lines(text);
  StepResult result;
  unsigned port = 0;
  while (lines >> result.error >> result.mark >> port) {
    run.steps.push_back(result);
    run.localPorts.push_back(static_cast<std::uint16_t>(port));
  }
  if (run.steps.size() != steps.size()) run.failure = "the client printed \"" + text + "\"";
  return run;
}

}  // namespace corvane::testing
