#pragma once
// The lab the netfilter connection benchmarks share: as root only, everything happens in network
// namespaces made for the run (a client and a server namespace per side, joined by a veth pair)
// and removed after it. One side goes through the filter on the netfilter host (an allow rule in
// place, so nothing is asked: the first packet goes to the filter and back), one has no filter,
// one no filter but conntrack following its connections (the kernel's share of a judged
// connection), and two go through bare queues whose readers let every packet go at once, one that
// sleeps in poll as soon as its queue is empty and one that tries the queue a while first (the
// filter's own reader, and so the floor of the filter's design).
//
// Beside the filtered figures, filterCPUus: the filter's CPU time (every thread) per connection,
// with the work the run's connections leave for after it (their closes).
// Beside each figure, the filter's own stage times for the flows of that run (from the file
// CORVANE_FILTER_STAGE_TIMES names), as medians in microseconds: read (the queue read), handoff
// (waiting for a worker, for flows not judged on the reader), attrib (the socket's process),
// token, ident (the program named), decide, event, verdict (the verdict written) and total (queue
// read to verdict); total99 is the 99th percentile, handoff% the share of flows handed off.
// Beside the bare queues' figures, verdict: the median time their readers took to send a verdict.
//
// The filter runs as installed, with the kernel fast path (its default), and the benchmark's
// process joins a cgroup of its own that the fast path watches: decided flows (after the first)
// are answered in connect() itself. With CORVANE_BENCH_FAST_PATH=off the filter is told
// CORVANE_FAST_PATH=off and every connection goes through its queue (still named by the kernel's
// connect record on that cgroup).
//
// The filter executable is found beside the benchmark's build folder (../filter/) or at
// CORVANE_FILTER_EXECUTABLE; the test client at ../filter/corvane-test-connect or
// CORVANE_CONNECT_CLIENT.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "corvane/platform/linux/FlowStageTimes.hpp"
#include "corvane/platform/netfilter/LinuxNetfilterKernel.hpp"
#include "corvane/shared/evaluation/RuleStore.hpp"
#include "corvane/testsupport/NamespaceServer.hpp"
#include "corvane/testsupport/NetworkNamespace.hpp"
#include "corvane/testsupport/ResolverLookup.hpp"

extern char** environ;

namespace corvane::netfilterbench {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline constexpr const char* clientAddress = "10.232.0.1";
inline constexpr const char* serverAddress = "10.232.0.2";
inline constexpr std::uint16_t serverPort = 7000;
// The client side has this many addresses, so that the run's connections (more than one
// address's ports in a minute) never reuse addresses and ports still in TIME_WAIT.
inline constexpr int clientAddressCount = 8;

inline std::string extraClientAddress(int index) { return "10.232.0." + std::to_string(10 + index); }

using testing::ThreadInNamespace;

inline sockaddr_in server() {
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
    for (int i = 1; i < clientAddressCount; ++i) {
      if (testing::commandOutput("ip -n " + client.name() + " addr add " + extraClientAddress(i) +
                                 "/24 dev cvveth && echo ok") != "ok\n") {
        return;
      }
    }
    // A listener for each client thread of the streams of connections.
    accepting.emplace(server.name(), serverAddress, serverPort, 4);
  }
  bool ok() const { return accepting && accepting->ok(); }
};

inline fs::path builtProgram(const char* setting, const char* name) {
  if (const char* configured = std::getenv(setting); configured && *configured == '/') return configured;
  return fs::canonical("/proc/self/exe").parent_path().parent_path() / "filter" / name;
}

inline fs::path filterExecutable() { return builtProgram("CORVANE_FILTER_EXECUTABLE", "quillot.corvane.filter"); }
inline fs::path connectClient() { return builtProgram("CORVANE_CONNECT_CLIENT", "corvane-test-connect"); }

// A name only a rule on names allows for this program (beside its rule for every destination), the
// filtered side's resolver answers with an address of the server's. The filter's one system
// resolver is that resolver.
inline constexpr const char* namedHost = "named.example";
inline constexpr const char* namedAddress = "10.234.0.1";

// Copies of the test client the rules allow, each run once: more than any run takes.
inline constexpr int freshPrograms = 400;

// How long the bare readers' verdicts took to send, in microseconds: the send carries the
// kernel's work on the accepted packet (on these veth pairs, the rest of the handshake, including
// the part after the connecting program was woken), the floor of the filter's verdict stage.
class VerdictTimes {
 public:
  void add(std::chrono::nanoseconds took) {
    std::lock_guard lock(mutex_);
    if (micros_.size() < 1'000'000) micros_.push_back(std::chrono::duration<double, std::micro>(took).count());
  }
  void clear() {
    std::lock_guard lock(mutex_);
    micros_.clear();
  }
  std::optional<double> median() {
    std::lock_guard lock(mutex_);
    if (micros_.empty()) return std::nullopt;
    std::nth_element(micros_.begin(), micros_.begin() + static_cast<std::ptrdiff_t>(micros_.size() / 2), micros_.end());
    return micros_[micros_.size() / 2];
  }

 private:
  std::mutex mutex_;
  std::vector<double> micros_;
};

// Both sides, and the filter judging the filtered side's client namespace with a rule that allows
// this program. Made once, on first use; `error` says why not.
class Lab {
 public:
  static Lab& shared() {
    static Lab lab;
    return lab;
  }

  std::string error;
  // Through the filter, with no filter at all, and through bare queues whose readers let every
  // packet go at once (the least any filter that holds the first packet in user space costs): one
  // reader sleeps as soon as the queue is empty, the other spins before it sleeps.
  std::optional<Side> filtered, plain, bare, spinningBare;
  // With no filter but conntrack following every connection (a table of one rule on each hook
  // that reads a connection's state), as the filter's tables have it follow them: the part of a
  // judged connection's cost that is the kernel's tracking, not the filter's.
  std::optional<Side> tracked;
  // The filtered side's resolver, on the server's address.
  std::optional<testing::TestResolver> resolver;
  // The bare readers' verdict sends, each verdict timed by its reader.
  std::shared_ptr<VerdictTimes> bareVerdicts = std::make_shared<VerdictTimes>();

  pid_t filterPID() const { return daemon_; }

  fs::path stageTimes() const { return folder_ / "stage-times"; }
  fs::path freshProgram(int index) const { return folder_ / "programs" / ("client-" + std::to_string(index)); }
  const fs::path& folder() const { return folder_; }

  ~Lab() {
    if (daemon_ > 0) {
      ::kill(daemon_, SIGTERM);
      ::waitpid(daemon_, nullptr, 0);
    }
    leaveFastPathCgroup();
    if (bareKernel_) {
      ThreadInNamespace inside(bare->client.name());
      bareKernel_->stop();
    }
    if (spinningKernel_) {
      ThreadInNamespace inside(spinningBare->client.name());
      spinningKernel_->stop();
    }
    filtered.reset();
    plain.reset();
    tracked.reset();
    bare.reset();
    spinningBare.reset();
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
    tracked.emplace();
    bare.emplace();
    spinningBare.emplace();
    if (!filtered->ok() || !plain->ok() || !bare->ok() || !spinningBare->ok() || !tracked->ok()) {
      error = "could not make the benchmark's namespaces and servers";
      return;
    }
    if (testing::commandOutput(
            "ip netns exec " + tracked->client.name() +
            " nft -f - <<'EOF' && echo ok\n"
            "table inet tracked {\n"
            "  chain output { type filter hook output priority filter; ct state established accept; }\n"
            "  chain input { type filter hook input priority filter; ct state established accept; }\n"
            "}\n"
            "EOF\n") != "ok\n") {
      error = "could not have conntrack follow the tracked side's connections";
      return;
    }
    LinuxNetfilterKernel::Settings sleeping;
    sleeping.spinBeforeSleep = {};
    sleeping.queueCount = 1;
    if (!startBareQueue(*bare, sleeping, bareKernel_)) return;
    if (!startBareQueue(*spinningBare, LinuxNetfilterKernel::Settings{}, spinningKernel_)) return;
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
    fs::create_directories(folder_ / "programs");
    std::vector<Rule> rules;
    auto allow = [&](const fs::path& program) {
      Rule rule;
      rule.id = Uuid::random();
      rule.app = AppMatcher::path(program.string());
      rule.action = Verdict::allow;
      rule.createdAt = Date{700'000'000};
      rules.push_back(rule);
    };
    allow(fs::canonical("/proc/self/exe"));
    for (int i = 0; i < freshPrograms; ++i) allow(freshProgram(i));
    allow(fs::canonical("/proc/self/exe"));
    rules.back().host = HostMatcher::exact(namedHost);
    resolver.emplace(filtered->server.name(), serverAddress);
    if (!resolver->ok()) {
      error = "the filtered side's resolver could not listen";
      return;
    }
    std::ofstream(folder_ / "resolv.conf") << "nameserver " << serverAddress << "\n";
    std::ofstream(folder_ / "group" / "rules.json") << RuleStore::encodeFile(rules).value();
    const char* fastPath = std::getenv("CORVANE_BENCH_FAST_PATH");
    queueAlone_ = fastPath && std::string(fastPath) == "off";
    // Joined either way: the kernel's connect record, which names a queued connection's program,
    // watches the same cgroup.
    if (!joinFastPathCgroup()) return;
    if (!startFilter()) return;
    // Joined once the filter runs: its own process stays where it was.
    if (!cgroup_.empty()) std::ofstream(cgroup_ / "cgroup.procs") << ::getpid() << std::flush;
    // The first flow of a program names it (its file is read and hashed); later ones find it known.
    for (int i = 0; i < 20; ++i) {
      if (!connectOnce()) {
        error = "a connection through the filter failed; its log:\n" + log();
        return;
      }
    }
  }

  bool startBareQueue(const Side& side, const LinuxNetfilterKernel::Settings& settings,
                      std::shared_ptr<LinuxNetfilterKernel>& kernel) {
    ThreadInNamespace inside(side.client.name());
    kernel = std::make_shared<LinuxNetfilterKernel>(settings);
    NetfilterKernel::Handlers handlers;
    handlers.packet = [kernel = kernel.get(), times = bareVerdicts](QueuedPacket packet) {
      const std::chrono::nanoseconds start = FlowStageTimes::now();
      kernel->setVerdict(packet.packetId, PacketVerdict::accept, netfilter_marks::allowed);
      times->add(FlowStageTimes::now() - start);
    };
    handlers.dnsCopy = [](DNSPacketCopy) {};
    handlers.connectionGone = [](const ConnectionTuple&) {};
    if (std::expected<void, FilterHostError> started = kernel->start(std::move(handlers)); !started) {
      error = "the bare queue did not start: " + started.error().message;
      kernel.reset();
      return false;
    }
    return true;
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
                                      "CORVANE_FILTER_BACKEND=netfilter",
                                      "CORVANE_LOG_STDERR=1",
                                      "CORVANE_FILTER_STAGE_TIMES=" + stageTimes().string(),
                                      "CORVANE_RESOLV_CONF=" + (folder_ / "resolv.conf").string(),
                                      "CORVANE_SYSTEMD_RESOLV_CONF=" + (folder_ / "no-resolv.conf").string(),
                                      "PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
    if (queueAlone_) settings.push_back("CORVANE_FAST_PATH=off");
    if (!cgroupSeen_.empty()) settings.push_back("CORVANE_FAST_PATH_CGROUP=" + cgroupSeen_.string());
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
      if (log().find("filter started") != std::string::npos) {
        if (!queueAlone_ && log().find("kernel fast path loaded") == std::string::npos) {
          error = "the filter runs without its kernel fast path; its log:\n" + log();
          return false;
        }
        if (queueAlone_ && log().find("kernel fast path loaded") != std::string::npos) {
          error = "the filter loaded its kernel fast path though told not to; its log:\n" + log();
          return false;
        }
        return true;
      }
      if (::waitpid(daemon_, nullptr, WNOHANG) == daemon_) {
        daemon_ = -1;
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
    error = "the filter did not start on the netfilter host; its log:\n" + log();
    return false;
  }

  // This process moves to a cgroup of its own, which the filter (in its namespace, whose /sys has
  // no cgroups) sees through a bind mount in the run's folder.
  bool joinFastPathCgroup() {
    std::ifstream own("/proc/self/cgroup");
    std::string line;
    while (std::getline(own, line)) {
      if (line.starts_with("0::")) originalCgroup_ = line.substr(3);
    }
    const std::optional<fs::path> mount = [] {
      std::ifstream mounts("/proc/self/mounts");
      std::string source, target, type, rest;
      while (mounts >> source >> target >> type && std::getline(mounts, rest)) {
        if (type == "cgroup2") return std::optional<fs::path>(target);
      }
      return std::optional<fs::path>();
    }();
    if (!mount) {
      error = "the fast path needs the cgroup v2 hierarchy, which is not mounted";
      return false;
    }
    cgroupMount_ = *mount;
    cgroup_ = *mount / ("cvbench-fastpath-" + std::to_string(::getpid()));
    std::error_code failed;
    fs::create_directory(cgroup_, failed);
    cgroupSeen_ = folder_ / "cgroup";
    fs::create_directories(cgroupSeen_, failed);
    if (::mount(cgroup_.c_str(), cgroupSeen_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      error = "could not show the benchmark's cgroup to the filter";
      cgroupSeen_.clear();
      return false;
    }
    return true;
  }

  void leaveFastPathCgroup() {
    if (cgroup_.empty()) return;
    if (!originalCgroup_.empty()) {
      std::ofstream(cgroupMount_ / fs::path(originalCgroup_).relative_path() / "cgroup.procs")
          << ::getpid() << std::flush;
    }
    if (!cgroupSeen_.empty()) ::umount2(cgroupSeen_.c_str(), MNT_DETACH);
    ::rmdir(cgroup_.c_str());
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
  fs::path cgroupMount_, cgroup_, cgroupSeen_;
  std::string originalCgroup_;
  // CORVANE_BENCH_FAST_PATH=off: the filter keeps every connection on its queue.
  bool queueAlone_ = false;
  pid_t daemon_ = -1;
  std::shared_ptr<LinuxNetfilterKernel> bareKernel_, spinningKernel_;
};

// Closed by the client first (the server waits for it), so the client's side keeps the ports in
// TIME_WAIT and no two connections of the run share addresses and ports.
inline void closeConnection(int fd) { ::close(fd); }

// Turns of the address and port sequence taken so far, by every thread of the run.
inline std::atomic<std::uint32_t> portTurns{0};

// A TCP socket bound to the next free address and port of the run's own sequence. The kernel's
// own choice of port searches past every port in TIME_WAIT, which grows slower with each
// connection of the run and would be timed with the connect.

inline int boundSocket(int flags) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
  for (int tries = 0; fd >= 0 && tries < 1000; ++tries) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    const std::uint32_t turn = portTurns.fetch_add(1);
    local.sin_port = htons(static_cast<std::uint16_t>(10000 + turn % 55000));
    const int addressIndex = static_cast<int>(turn / 55000 % clientAddressCount);
    ::inet_pton(AF_INET, addressIndex == 0 ? clientAddress : extraClientAddress(addressIndex).c_str(), &local.sin_addr);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0) return fd;
  }
  if (fd >= 0) ::close(fd);
  return -1;
}

// The filter's stage times of the flows judged while it lives, as counters of the run.
class StageReport {
 public:
  explicit StageReport(const fs::path& file) : file_(file), before_(FlowStageTimes::read(file)) {}

  void report(benchmark::State& state) const {
    const std::optional<FlowStageTimes::Reading> after = FlowStageTimes::read(file_);
    if (!before_ || !after) return;
    const FlowStageTimes::Reading run = after->since(*before_);
    using Stage = FlowStageTimes::Stage;
    static constexpr std::pair<Stage, const char*> shown[] = {
        {Stage::queueRead, "read"}, {Stage::handoff, "handoff"}, {Stage::attribution, "attrib"},
        {Stage::token, "token"},    {Stage::identity, "ident"},  {Stage::decision, "decide"},
        {Stage::event, "event"},    {Stage::verdict, "verdict"}, {Stage::total, "total"}};
    for (const auto& [stage, name] : shown) {
      if (const std::optional<double> median = run.quantileMicroseconds(stage, 0.5)) state.counters[name] = *median;
    }
    if (const std::optional<double> p99 = run.quantileMicroseconds(Stage::total, 0.99))
      state.counters["total99"] = *p99;
    if (const std::uint64_t flows = run.count(Stage::total)) {
      state.counters["handoff%"] = 100.0 * static_cast<double>(run.count(Stage::handoff)) / static_cast<double>(flows);
    }
  }

 private:
  fs::path file_;
  std::optional<FlowStageTimes::Reading> before_;
};

// The median and 99th percentile of the durations, in microseconds, as counters.
inline void reportLatencies(benchmark::State& state, std::vector<double>& microseconds) {
  if (microseconds.empty()) return;
  std::sort(microseconds.begin(), microseconds.end());
  auto at = [&](double q) {
    return microseconds[std::min(microseconds.size() - 1,
                                 static_cast<std::size_t>(q * static_cast<double>(microseconds.size())))];
  };
  state.counters["p50"] = at(0.5);
  state.counters["p99"] = at(0.99);
}

inline double microsecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// One connect from a fresh socket, timed; false (and the benchmark skipped) when it fails.
inline bool timedConnect(benchmark::State& state, const sockaddr_in& address, std::vector<double>& latencies) {
  const int fd = boundSocket(0);
  const auto start = std::chrono::steady_clock::now();
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    state.SkipWithError("a connection failed");
    return false;
  }
  latencies.push_back(microsecondsSince(start));
  closeConnection(fd);
  return true;
}

// CPU time of a process in nanoseconds (user and system, every thread), from /proc/PID/stat.
inline std::optional<std::chrono::nanoseconds> processCPU(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  // After the name: state is field 3, utime 14 and stime 15.
  long long utime = -1, stime = -1;
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index == 14) utime = std::stoll(field);
    if (index == 15) stime = std::stoll(field);
  }
  if (utime < 0 || stime < 0) return std::nullopt;
  const long ticks = ::sysconf(_SC_CLK_TCK);
  return std::chrono::nanoseconds((utime + stime) * 1'000'000'000LL / ticks);
}

// The filter's CPU time per connection of a run, in microseconds, as a counter: what each
// connection costs the machine beyond the connect itself. Read once the filter has settled: the
// closes of a run's connections are counted after it (at the filter's next turn, within a
// second), and a figure read at once would hold a turn's work or not by chance.
class FilterCPU {
 public:
  explicit FilterCPU(pid_t filter) : filter_(filter), before_(processCPU(filter)) {}

  void report(benchmark::State& state, std::int64_t connections) const {
    std::optional<std::chrono::nanoseconds> after = processCPU(filter_);
    // Settled: under a millisecond of CPU over a quarter second, past the filter's one-second turn.
    const auto start = std::chrono::steady_clock::now();
    for (std::optional<std::chrono::nanoseconds> last = after; after;) {
      std::this_thread::sleep_for(250ms);
      after = processCPU(filter_);
      const bool quiet = after && *after - *last < 1ms;
      if (after) last = after;
      const auto waited = std::chrono::steady_clock::now() - start;
      if ((quiet && waited > 1200ms) || waited > 5s) break;
    }
    if (!before_ || !after || connections <= 0) return;
    state.counters["filterCPUus"] =
        std::chrono::duration<double, std::micro>(*after - *before_).count() / static_cast<double>(connections);
  }

 private:
  pid_t filter_;
  std::optional<std::chrono::nanoseconds> before_;
};

enum class Path { plain, tracked, bareQueue, spinningBareQueue, filter };

inline const Side& sideOf(const Lab& lab, Path path) {
  switch (path) {
    case Path::plain: return *lab.plain;
    case Path::tracked: return *lab.tracked;
    case Path::bareQueue: return *lab.bare;
    case Path::spinningBareQueue: return *lab.spinningBare;
    case Path::filter: break;
  }
  return *lab.filtered;
}

// Connections the filter judges in user space whether or not the fast path is on: each goes to
// an address the filter has not judged yet (the filtered side's server takes every address of
// 10.233.0.0/16 as its own), so the kernel holds no answer for it. With the fast path on, these
// are the connections named by the kernel's record of their connect; beside them, in the same run,
// BM_ConnectWithoutFilter and BM_ConnectThroughSpinningBareQueue. The addresses come round again
// only after 65 024 connections, long after the filter forgot its answers for them (it forgets
// every answer once 8 191 addresses were answered).
inline constexpr std::uint16_t anyAddressPort = 7001;

inline std::atomic<std::uint32_t> destinationTurns{0};

inline sockaddr_in freshDestination() {
  const std::uint32_t turn = destinationTurns.fetch_add(1) % (254 * 256);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(anyAddressPort);
  address.sin_addr.s_addr = htonl((10u << 24) | (233u << 16) | ((turn / 254) << 8) | (turn % 254 + 1));
  return address;
}

// The route to the fresh addresses and a server on all of them, made once for each side; the
// error, if any.
inline const std::string& freshDestinationsReady(const Side& side) {
  struct Made {
    std::optional<testing::CountingServer> server;
    std::string error;
  };
  static std::map<const Side*, Made> sides;
  if (const auto found = sides.find(&side); found != sides.end()) return found->second.error;
  Made& made = sides[&side];
  const std::string client = side.client.name();
  const std::string serving = side.server.name();
  if (testing::commandOutput("ip -n " + client + " route add 10.233.0.0/16 via " + serverAddress + " && ip -n " +
                             serving + " route add local 10.233.0.0/16 dev lo && echo ok") != "ok\n") {
    made.error = "could not route the fresh destinations";
    return made.error;
  }
  made.server.emplace(serving, "0.0.0.0", anyAddressPort);
  if (!made.server->ok()) made.error = "could not serve the fresh destinations";
  return made.error;
}

// The lab with its fresh destinations on the side of `path`; none (the benchmark skipped, saying
// why) when either failed.
inline Lab* labWithFreshDestinations(benchmark::State& state, Path path = Path::filter) {
  Lab& lab = Lab::shared();
  if (!lab.error.empty()) {
    state.SkipWithError(lab.error.c_str());
    return nullptr;
  }
  if (const std::string& error = freshDestinationsReady(sideOf(lab, path)); !error.empty()) {
    state.SkipWithError(error.c_str());
    return nullptr;
  }
  return &lab;
}

// Where each timed connect of a loop goes: the side's server, or an address never met before.
enum class Destination { server, fresh };

inline void connectLoop(benchmark::State& state, Path path, Destination destination = Destination::server) {
  Lab* ready = destination == Destination::fresh ? labWithFreshDestinations(state, path) : &Lab::shared();
  if (ready == nullptr) return;
  Lab& lab = *ready;
  if (!lab.error.empty()) {
    state.SkipWithError(lab.error.c_str());
    return;
  }
  ThreadInNamespace inside(sideOf(lab, path).client.name());
  if (!inside.entered()) {
    state.SkipWithError("could not enter the client namespace");
    return;
  }
  const StageReport stages(lab.stageTimes());
  const FilterCPU filterCPU(lab.filterPID());
  std::vector<double> latencies;
  lab.bareVerdicts->clear();
  for (auto _ : state) {
    if (!timedConnect(state, destination == Destination::fresh ? freshDestination() : server(), latencies)) return;
  }
  reportLatencies(state, latencies);
  if (path == Path::filter) {
    stages.report(state);
    filterCPU.report(state, static_cast<std::int64_t>(latencies.size()));
  } else if (path == Path::bareQueue || path == Path::spinningBareQueue) {
    if (const std::optional<double> verdict = lab.bareVerdicts->median()) state.counters["verdict"] = *verdict;
  }
}

// Keeps `inFlight` connections open at once from the calling thread, each replaced by a new one as
// soon as it completes, until `total` were started; the number completed, or an error sentence.
inline std::expected<std::int64_t, std::string> keepConnecting(const sockaddr_in& address, std::size_t inFlight,
                                                               long total) {
  long started = 0;
  std::int64_t completed = 0;
  std::vector<pollfd> open;
  while (started < total || !open.empty()) {
    while (started < total && open.size() < inFlight) {
      const int fd = boundSocket(SOCK_NONBLOCK);
      ++started;
      if (fd < 0) return std::unexpected("no local port could be bound");
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        const std::string why = std::strerror(errno);
        ::close(fd);
        return std::unexpected("a connection failed at once (" + why + ")");
      }
      open.push_back(pollfd{fd, POLLOUT, 0});
    }
    if (::poll(open.data(), open.size(), 5000) <= 0) return std::unexpected("connections stopped completing");
    for (pollfd& entry : open) {
      if (entry.revents == 0) continue;
      int failure = 0;
      socklen_t length = sizeof failure;
      ::getsockopt(entry.fd, SOL_SOCKET, SO_ERROR, &failure, &length);
      closeConnection(entry.fd);
      entry.fd = -1;
      if (failure != 0) return std::unexpected("a connection was refused");
      ++completed;
    }
    std::erase_if(open, [](const pollfd& entry) { return entry.fd < 0; });
  }
  return completed;
}

// range(0) connections in flight in all, from range(1) client threads (one thread's connects
// alone cap the rate near what the filter judges).
inline void newConnections(benchmark::State& state, Path path) {
  const bool throughFilter = path == Path::filter;
  Lab& lab = Lab::shared();
  if (!lab.error.empty()) {
    state.SkipWithError(lab.error.c_str());
    return;
  }
  const std::string ns = sideOf(lab, path).client.name();
  const StageReport stages(lab.stageTimes());
  const FilterCPU filterCPU(lab.filterPID());
  const sockaddr_in address = server();
  const auto inFlight = static_cast<std::size_t>(state.range(0));
  const auto threads = static_cast<std::size_t>(std::max<std::int64_t>(1, state.range(1)));
  // Enough to keep that many in flight for a while (one at a time, enough that a rate is more
  // than a few milliseconds' chance), few enough that one connection at a time through a slow
  // owner lookup still ends in seconds.
  const long perIteration = std::clamp<long>(50 * static_cast<long>(inFlight), 500, 2000);
  std::int64_t completed = 0;
  for (auto _ : state) {
    std::vector<std::expected<std::int64_t, std::string>> results(threads, 0);
    std::vector<std::thread> clients;
    for (std::size_t t = 0; t < threads; ++t) {
      clients.emplace_back([&, t] {
        ThreadInNamespace inside(ns);
        results[t] = inside.entered() ? keepConnecting(address, std::max<std::size_t>(1, inFlight / threads),
                                                       perIteration / static_cast<long>(threads))
                                      : std::unexpected(std::string("could not enter the client namespace"));
      });
    }
    for (std::thread& client : clients) client.join();
    for (const auto& result : results) {
      if (!result) {
        state.SkipWithError(result.error().c_str());
        return;
      }
      completed += *result;
    }
  }
  state.counters["connections/s"] = benchmark::Counter(static_cast<double>(completed), benchmark::Counter::kIsRate);
  if (throughFilter) {
    stages.report(state);
    filterCPU.report(state, completed);
  }
}

}  // namespace corvane::netfilterbench
