#pragma once
// Network namespaces for tests that change netfilter state: each made with a name of its own
// ("cvtest-<pid>-<n>"), entered only by forked children, and deleted with everything in it when
// the object goes. Nothing here touches the namespace the tests run in.

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "corvane/platform/helpers/FileDescriptor.hpp"

namespace corvane::testing {

// Runs a command line through the shell and returns what it printed (standard output and error).
inline std::string commandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return output;
  char chunk[4096];
  while (const std::size_t length = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, length);
  ::pclose(pipe);
  return output;
}

// Why namespaces cannot be made here, or nothing when they can.
inline std::optional<std::string> networkNamespacesUnavailable() {
  if (::geteuid() != 0) return "network namespace tests need root";
  if (std::system("ip netns list >/dev/null 2>&1") != 0) return "the ip command cannot manage network namespaces";
  return std::nullopt;
}

// A forked child running a function inside a namespace; its returned text comes back through a
// pipe. Killed when dropped unfinished.
class NamespaceChild {
 public:
  NamespaceChild() = default;
  NamespaceChild(pid_t pid, FileDescriptor result, FileDescriptor ready)
      : pid_(pid), result_(std::move(result)), ready_(std::move(ready)) {}
  NamespaceChild(NamespaceChild&& other) noexcept { *this = std::move(other); }
  NamespaceChild& operator=(NamespaceChild&& other) noexcept {
    std::swap(pid_, other.pid_);
    std::swap(result_, other.result_);
    std::swap(ready_, other.ready_);
    return *this;
  }
  ~NamespaceChild() { kill(); }

  bool valid() const { return pid_ > 0; }

  // Waits until the child called signalReady(); false when it ended or took longer than `limit`.
  bool waitReady(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    if (!ready_) return false;
    pollfd waiting{ready_.get(), POLLIN, 0};
    if (::poll(&waiting, 1, static_cast<int>(limit.count())) <= 0) return false;
    char byte = 0;
    return ::read(ready_.get(), &byte, 1) == 1;
  }

  // The text the function returned; nothing when the child crashed or ran past `limit` (it is
  // then killed).
  std::optional<std::string> wait(std::chrono::milliseconds limit = std::chrono::seconds(25)) {
    if (pid_ <= 0) return std::nullopt;
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        kill();
        return std::nullopt;
      }
      pollfd waiting{result_.get(), POLLIN, 0};
      if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      const auto length = ::read(result_.get(), chunk, sizeof chunk);
      if (length < 0 && errno == EINTR) continue;
      if (length <= 0) break;
      text.append(chunk, static_cast<std::size_t>(length));
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
  }

  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  // In the child: tells the parent's waitReady() to return.
  static void signalReady() {
    const char byte = 1;
    if (readyFd() >= 0 && ::write(readyFd(), &byte, 1) != 1) std::_Exit(3);
  }

  static int& readyFd() {
    static int fd = -1;
    return fd;
  }

 private:
  pid_t pid_ = -1;
  FileDescriptor result_;
  FileDescriptor ready_;
};

class NetworkNamespace {
 public:
  NetworkNamespace() {
    static std::atomic<int> counter{0};
    name_ = "cvtest-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    const auto output = commandOutput("ip netns add " + name_ + " && ip -n " + name_ + " link set lo up && echo ok");
    valid_ = output.find("ok") != std::string::npos;
    if (!valid_) error_ = "could not create network namespace " + name_ + ": " + output;
  }
  ~NetworkNamespace() {
    if (valid_) commandOutput("ip netns delete " + name_);
  }
  NetworkNamespace(const NetworkNamespace&) = delete;
  NetworkNamespace& operator=(const NetworkNamespace&) = delete;

  bool valid() const { return valid_; }
  const std::string& error() const { return error_; }
  const std::string& name() const { return name_; }

  // A shell command run inside the namespace; what it printed.
  std::string shell(const std::string& command) const {
    return commandOutput("ip netns exec " + name_ + " sh -c '" + command + "'");
  }

  // Starts `body` in a forked child that has entered the namespace.
  NamespaceChild spawn(const std::function<std::string()>& body) const {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return {};
    FileDescriptor resultRead(ends[0]), resultWrite(ends[1]);
    if (::pipe2(ends, O_CLOEXEC) != 0) return {};
    FileDescriptor readyRead(ends[0]), readyWrite(ends[1]);
    const pid_t pid = ::fork();
    if (pid == 0) {
      resultRead.reset();
      readyRead.reset();
      NamespaceChild::readyFd() = readyWrite.get();
      {
        const FileDescriptor handle(::open(("/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC));
        if (!handle || ::setns(handle.get(), CLONE_NEWNET) != 0) std::_Exit(2);
      }
      const std::string text = body();
      std::size_t written = 0;
      while (written < text.size()) {
        const auto length = ::write(resultWrite.get(), text.data() + written, text.size() - written);
        if (length <= 0) std::_Exit(4);
        written += static_cast<std::size_t>(length);
      }
      // No exit handlers, no gtest teardown: the parent owns those.
      std::_Exit(0);
    }
    if (pid < 0) return {};
    return NamespaceChild(pid, std::move(resultRead), std::move(readyRead));
  }

  // Runs `body` inside the namespace and waits for its text.
  std::optional<std::string> run(const std::function<std::string()>& body,
                                 std::chrono::milliseconds limit = std::chrono::seconds(25)) const {
    auto child = spawn(body);
    return child.wait(limit);
  }

 private:
  std::string name_;
  std::string error_;
  bool valid_ = false;
};

// A veth pair with one end in each namespace, both up and addressed ("10.201.7.1/24",
// "fd00:cv::1/64"; IPv6 addresses skip duplicate detection so they are usable at once). It goes
// with its namespaces.
class VethPair {
 public:
  VethPair(const NetworkNamespace& first, const std::string& firstAddress, const NetworkNamespace& second,
           const std::string& secondAddress) {
    const std::string device = "cvveth";
    auto address = [&](const NetworkNamespace& ns, const std::string& cidr) {
      const bool v6 = cidr.find(':') != std::string::npos;
      return "ip -n " + ns.name() + (v6 ? " -6" : "") + " addr add " + cidr + " dev " + device + (v6 ? " nodad" : "") +
             " && ip -n " + ns.name() + " link set " + device + " up";
    };
    const auto output = commandOutput("ip -n " + first.name() + " link add " + device + " type veth peer name " +
                                      device + " netns " + second.name() + " && " + address(first, firstAddress) +
                                      " && " + address(second, secondAddress) + " && echo ok");
    valid_ = output.find("ok") != std::string::npos;
    if (!valid_) error_ = "could not create the veth pair: " + output;
  }

  bool valid() const { return valid_; }
  const std::string& error() const { return error_; }

 private:
  bool valid_ = false;
  std::string error_;
};

// A client and a server namespace joined by a veth pair, with one /24 address each.
struct LinkedNamespaces {
  LinkedNamespaces(const std::string& clientAddress, const std::string& serverAddress)
      : link(client, clientAddress + "/24", server, serverAddress + "/24") {}

  bool ok() const { return client.valid() && server.valid() && link.valid(); }
  std::string error() const { return client.error() + server.error() + link.error(); }

  NetworkNamespace client, server;
  VethPair link;
};

}  // namespace corvane::testing
