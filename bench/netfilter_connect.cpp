// A TCP connect through the filter on the netfilter host (an allow rule in place, so nothing is
// asked: the first packet goes to the filter and back) beside the same connect with no filter, in
// one run; and new connections judged per second with many in flight. As root only: everything
// happens in network namespaces made for the run (a client and a server namespace per side,
// joined by a veth pair) and removed after it.
//
// The filter executable is found beside this benchmark's build folder (../filter/) or at
// CORVANE_FILTER_EXECUTABLE.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../filter/tests/NamespaceServer.hpp"
#include "../platform/netfilter/tests/NetworkNamespace.hpp"
#include "corvane/shared/evaluation/RuleStore.hpp"

extern char** environ;

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* clientAddress = "10.232.0.1";
constexpr const char* serverAddress = "10.232.0.2";
constexpr std::uint16_t serverPort = 7000;

// Puts the calling thread in a namespace until the object goes; only this thread moves.
class ThreadInNamespace {
 public:
  explicit ThreadInNamespace(const std::string& name) {
    home_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    entered_ = home_ >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
    if (target >= 0) ::close(target);
  }
  ~ThreadInNamespace() {
    if (entered_) (void)::setns(home_, CLONE_NEWNET);
    if (home_ >= 0) ::close(home_);
  }
  ThreadInNamespace(const ThreadInNamespace&) = delete;
  ThreadInNamespace& operator=(const ThreadInNamespace&) = delete;

  bool entered() const { return entered_; }

 private:
  int home_ = -1;
  bool entered_ = false;
};

sockaddr_in server() {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(serverPort);
  ::inet_pton(AF_INET, serverAddress, &address.sin_addr);
  return address;
}

struct Side {
  testing::NetworkNamespace client, server;
  testing::VethPair link{client, std::string(clientAddress) + "/24", server, std::string(serverAddress) + "/24"};
  std::optional<testing::CountingServer> accepting;

  Side() {
    if (!client.valid() || !server.valid() || !link.valid()) return;
    accepting.emplace(server.name(), serverAddress, serverPort);
  }
  bool ok() const { return accepting && accepting->ok(); }
};

fs::path filterExecutable() {
  if (const char* configured = std::getenv("CORVANE_FILTER_EXECUTABLE"); configured && *configured == '/') {
    return configured;
  }
  return fs::canonical("/proc/self/exe").parent_path().parent_path() / "filter" / "quillot.corvane.filter";
}

// Both sides, and the filter judging the filtered side's client namespace with a rule that allows
// this program. Made once, on first use; `error` says why not.
class Lab {
 public:
  static Lab& shared() {
    static Lab lab;
    return lab;
  }

  std::string error;
  std::optional<Side> filtered, plain;

  ~Lab() {
    if (daemon_ > 0) {
      ::kill(daemon_, SIGTERM);
      ::waitpid(daemon_, nullptr, 0);
    }
    filtered.reset();
    plain.reset();
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }

 private:
  Lab() {
    if (std::optional<std::string> why = testing::networkNamespacesUnavailable()) {
      error = *why;
      return;
    }
    filtered.emplace();
    plain.emplace();
    if (!filtered->ok() || !plain->ok()) {
      error = "could not make the benchmark's namespaces and servers";
      return;
    }
    char pattern[] = "/tmp/corvane-bench-netfilter-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
      error = "mkdtemp failed";
      return;
    }
    folder_ = pattern;
    for (const char* name : {"run", "group", "etc", "system"}) {
      fs::create_directories(folder_ / name);
      ::chmod((folder_ / name).c_str(), 0700);
    }
    Rule allow;
    allow.id = Uuid::random();
    allow.app = AppMatcher::path(fs::canonical("/proc/self/exe").string());
    allow.action = Verdict::allow;
    allow.createdAt = Date{700'000'000};
    std::ofstream(folder_ / "group" / "rules.json") << RuleStore::encodeFile({allow}).value();
    if (!startFilter()) return;
    // The first flow of a program names it (its file is read and hashed); later ones find it known.
    for (int i = 0; i < 20; ++i) {
      if (!connectOnce()) {
        error = "a connection through the filter failed; its log:\n" + log();
        return;
      }
    }
  }

  bool startFilter() {
    const std::string program = filterExecutable().string();
    if (::access(program.c_str(), X_OK) != 0) {
      error = "no filter executable at " + program + " (set CORVANE_FILTER_EXECUTABLE)";
      return false;
    }
    std::vector<std::string> settings{"CORVANE_RUN_DIR=" + (folder_ / "run").string(),
                                      "CORVANE_GROUP_DIR=" + (folder_ / "group").string(),
                                      "CORVANE_ETC_DIR=" + (folder_ / "etc").string(),
                                      "CORVANE_SYSTEM_DIR=" + (folder_ / "system").string(),
                                      "CORVANE_FILTER_BACKEND=netfilter", "CORVANE_LOG_STDERR=1",
                                      "PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
    std::vector<char*> env;
    for (std::string& setting : settings) env.push_back(setting.data());
    env.push_back(nullptr);
    std::vector<std::string> words{"/usr/sbin/ip", "netns", "exec", filtered->client.name(), program};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    const std::string logPath = (folder_ / "filter.log").string();
    ::posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int spawned = ::posix_spawn(&daemon_, argv[0], &actions, nullptr, argv.data(), env.data());
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      daemon_ = -1;
      error = "could not start the filter";
      return false;
    }
    for (int attempt = 0; attempt < 1000; ++attempt) {
      if (log().find("filter started") != std::string::npos) return true;
      if (::waitpid(daemon_, nullptr, WNOHANG) == daemon_) {
        daemon_ = -1;
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
    error = "the filter did not start on the netfilter host; its log:\n" + log();
    return false;
  }

  bool connectOnce() {
    ThreadInNamespace inside(filtered->client.name());
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = server();
    const bool done = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return done;
  }

  std::string log() const {
    std::ifstream in(folder_ / "filter.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path folder_;
  pid_t daemon_ = -1;
};

// Closed by the client first (the server waits for it), so the client's side keeps the ports in
// TIME_WAIT and no two connections of the run share addresses and ports.
void closeConnection(int fd) { ::close(fd); }

// A TCP socket bound to the next free port of the side's own sequence. The kernel's own choice
// of port searches past every port in TIME_WAIT, which grows slower with each connection of the
// run and would be timed with the connect.
int boundSocket(int flags) {
  static std::uint16_t next = 10000;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
  for (int tries = 0; fd >= 0 && tries < 1000; ++tries) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(next);
    ::inet_pton(AF_INET, clientAddress, &local.sin_addr);
    next = next >= 64999 ? 10000 : static_cast<std::uint16_t>(next + 1);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0) return fd;
  }
  if (fd >= 0) ::close(fd);
  return -1;
}

void connectLoop(benchmark::State& state, bool throughFilter) {
  Lab& lab = Lab::shared();
  if (!lab.error.empty()) {
    state.SkipWithError(lab.error.c_str());
    return;
  }
  ThreadInNamespace inside((throughFilter ? lab.filtered : lab.plain)->client.name());
  if (!inside.entered()) {
    state.SkipWithError("could not enter the client namespace");
    return;
  }
  const sockaddr_in address = server();
  for (auto _ : state) {
    const int fd = boundSocket(0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      state.SkipWithError("a connection failed");
      return;
    }
    closeConnection(fd);
  }
}

void BM_ConnectWithoutFilter(benchmark::State& state) { connectLoop(state, false); }
void BM_ConnectThroughFilter(benchmark::State& state) { connectLoop(state, true); }

// `inFlight` connections open at once, each replaced by a new one as soon as it completes.
void BM_NewConnectionsJudged(benchmark::State& state) {
  Lab& lab = Lab::shared();
  if (!lab.error.empty()) {
    state.SkipWithError(lab.error.c_str());
    return;
  }
  ThreadInNamespace inside(lab.filtered->client.name());
  const sockaddr_in address = server();
  const auto inFlight = static_cast<std::size_t>(state.range(0));
  // Enough to keep that many in flight for a while, few enough that one connection at a time
  // through a slow owner lookup still ends in seconds.
  const long perIteration = std::min<long>(2000, 50 * static_cast<long>(inFlight));
  std::int64_t completed = 0;
  for (auto _ : state) {
    long started = 0;
    std::vector<pollfd> open;
    while (started < perIteration || !open.empty()) {
      while (started < perIteration && open.size() < inFlight) {
        const int fd = boundSocket(SOCK_NONBLOCK);
        ++started;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
          ::close(fd);
          state.SkipWithError("a connection failed at once");
          return;
        }
        open.push_back(pollfd{fd, POLLOUT, 0});
      }
      if (::poll(open.data(), open.size(), 5000) <= 0) {
        state.SkipWithError("connections stopped completing");
        return;
      }
      for (pollfd& entry : open) {
        if (entry.revents == 0) continue;
        int failure = 0;
        socklen_t length = sizeof failure;
        ::getsockopt(entry.fd, SOL_SOCKET, SO_ERROR, &failure, &length);
        closeConnection(entry.fd);
        entry.fd = -1;
        if (failure != 0) {
          state.SkipWithError("a connection was refused");
          return;
        }
        ++completed;
      }
      std::erase_if(open, [](const pollfd& entry) { return entry.fd < 0; });
    }
  }
  state.counters["connections/s"] = benchmark::Counter(static_cast<double>(completed), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ConnectWithoutFilter)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConnectThroughFilter)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewConnectionsJudged)->Arg(1)->Arg(64)->Arg(256)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
