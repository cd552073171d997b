#include "corvane/platform/ConnectFastPath.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "Eventually.hpp"
#include "FakeFilterHostDelegate.hpp"
#include "FastPathClient.hpp"
#include "NetworkNamespace.hpp"
#include "TempFolder.hpp"
#include "corvane/platform/AuditToken.hpp"
#include "corvane/platform/DecidedFlowPath.hpp"
#include "corvane/platform/LinuxNetfilterKernel.hpp"
#include "corvane/platform/NetfilterFilterHost.hpp"
#include "corvane/platform/SocketOwnerLookup.hpp"
#include "corvane/platform/linux/ProcCodeIdentitySource.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"

namespace corvane {
namespace {

using testing::ClientStep;
using testing::StepResult;

// A copy of this program started as the test client runs its steps and nothing else.
const bool clientMode = [] {
  if (const char* request = std::getenv("CORVANE_FAST_PATH_CLIENT")) std::_Exit(testing::runClientSteps(request));
  return false;
}();

constexpr std::uint32_t allowMark = 0x00a51000;
constexpr auto aWhile = std::chrono::minutes(10);

// A child cgroup of the v2 hierarchy of its own, removed when it goes (its processes gone first).
class TestCgroup {
 public:
  explicit TestCgroup(const std::filesystem::path& mount) {
    static std::atomic<int> counter{0};
    path_ = mount / ("cvtest-fastpath-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::error_code error;
    valid_ = std::filesystem::create_directory(path_, error);
  }
  ~TestCgroup() {
    if (valid_) ::rmdir(path_.c_str());
  }
  bool valid() const { return valid_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  bool valid_ = false;
};

// Why the fast path cannot be tried here, or nothing when it can.
std::optional<std::string> fastPathUnavailable() {
  if (::geteuid() != 0) return "the kernel fast path tests need root (not running as root)";
  if (!ConnectFastPath::built()) return "the kernel fast path was not built (no clang, bpftool, libbpf or BTF)";
  if (!ConnectFastPath::cgroupMount()) return "this machine has no cgroup v2 hierarchy";
  return testing::networkNamespacesUnavailable();
}

void copyProgram(const std::filesystem::path& to) {
  const auto staged = to.string() + ".new";
  std::filesystem::copy_file("/proc/self/exe", staged, std::filesystem::copy_options::overwrite_existing);
  ::chmod(staged.c_str(), 0755);
  std::filesystem::rename(staged, to);
}

class ConnectFastPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = fastPathUnavailable()) GTEST_SKIP() << *why;
    cgroup_.emplace(*ConnectFastPath::cgroupMount());
    ASSERT_TRUE(cgroup_->valid()) << "could not create the cgroup " << cgroup_->path();
    netns_.emplace();
    ASSERT_TRUE(netns_->valid()) << netns_->error();
    client_ = folder_ / "client";
    copyProgram(client_);
    auto loaded = ConnectFastPath::load(cgroup_->path(), {.allowMark = allowMark});
    ASSERT_TRUE(loaded) << loaded.error();
    fastPath_ = std::move(*loaded);
  }

  void TearDown() override { fastPath_.reset(); }

  FileVersion clientVersion() const {
    auto version = FileVersion::of(client_);
    EXPECT_TRUE(version) << version.error();
    return version.value_or(FileVersion{});
  }

  void remember(const std::string& address, std::uint16_t port, int protocol, FastPathVerdict verdict,
                std::chrono::nanoseconds lifetime = aWhile) {
    const auto done =
        fastPath_->remember({clientVersion(), address, port, protocol, verdict}, lifetime, fastPath_->epoch());
    ASSERT_TRUE(done) << done.error();
  }

  testing::ClientRun run(const std::vector<ClientStep>& steps) {
    auto ran = testing::runClient(client_, cgroup_->path(), netns_->name(), steps);
    EXPECT_EQ(ran.failure, "");
    return ran;
  }
  std::vector<StepResult> results(const std::vector<ClientStep>& steps) { return run(steps).steps; }

  testing::TempFolder folder_;
  std::optional<TestCgroup> cgroup_;
  std::optional<testing::NetworkNamespace> netns_;
  std::filesystem::path client_;
  std::unique_ptr<ConnectFastPath> fastPath_;
};

// Nothing listens in the client's namespace: a connect that goes ahead is refused by the peer,
// one the fast path denies fails with EPERM before any packet.
const StepResult unmarkedConnect{ECONNREFUSED, 0};
const StepResult markedConnect{ECONNREFUSED, allowMark};
const StepResult refused{EPERM, 0};
const StepResult unmarkedSend{0, 0};

struct VerdictCase {
  std::string name;
  std::string protocol;
  // Where the decisions are remembered, and where the client goes.
  std::string rememberedAddress;
  std::string clientAddress;
};
void PrintTo(const VerdictCase& which, std::ostream* out) { *out << which.name; }

}  // namespace

void PrintTo(const FastPathReport& report, std::ostream* out) {
  const FastPathDecision& decision = report.decision;
  *out << "{pid " << report.pid << ", uid " << report.uid << ", start " << report.startTime << ", program "
       << decision.program.device << ":" << decision.program.inode << ":" << decision.program.changeTimeNanoseconds
       << ", " << decision.address << " " << decision.port << "/" << decision.protocol << ", "
       << (decision.verdict == FastPathVerdict::allow ? "allow" : "deny") << ", parent " << report.parentPID
       << " start " << report.parentStartTime << " executable " << report.parentDevice << ":" << report.parentInode
       << "}";
}

namespace {

class ConnectFastPathVerdicts : public ConnectFastPathTest, public ::testing::WithParamInterface<VerdictCase> {};

TEST_P(ConnectFastPathVerdicts, AllowMarksDenyRefusesAndAMissGoesOnUnmarked) {
  const auto& which = GetParam();
  if (which.protocol == "tcp") {
    remember(which.rememberedAddress, 7001, IPPROTO_TCP, FastPathVerdict::allow);
    remember(which.rememberedAddress, 7002, IPPROTO_TCP, FastPathVerdict::deny);
    const auto got = results({{"tcp", which.clientAddress, 7001},
                              {"tcp", which.clientAddress, 7003},
                              {"tcp", which.clientAddress, 7002},
                              {"udp", which.clientAddress, 7002}});
    EXPECT_EQ(got, (std::vector<StepResult>{markedConnect, unmarkedConnect, refused, unmarkedSend}));
  } else {
    remember(which.rememberedAddress, 7002, IPPROTO_UDP, FastPathVerdict::deny);
    const auto got = results(
        {{"udp", which.clientAddress, 7002}, {"udp", which.clientAddress, 7003}, {"tcp", which.clientAddress, 7002}});
    EXPECT_EQ(got, (std::vector<StepResult>{refused, unmarkedSend, unmarkedConnect}));
  }
}

// A stream socket that an allow marked and that connects again after its first connect failed
// takes the answer of its new destination: a miss clears the mark.
TEST_F(ConnectFastPathTest, AMarkedSocketLosesTheMarkWhenItConnectsElsewhere) {
  remember("127.0.0.1", 7001, IPPROTO_TCP, FastPathVerdict::allow);
  EXPECT_EQ(results({{"tcp-again", "127.0.0.1", 7001}, {"tcp-again", "127.0.0.1", 7003}}),
            (std::vector<StepResult>{markedConnect, unmarkedConnect}));
}

INSTANTIATE_TEST_SUITE_P(Families, ConnectFastPathVerdicts,
                         ::testing::Values(VerdictCase{"tcp4", "tcp", "127.0.0.1", "127.0.0.1"},
                                           VerdictCase{"tcp6", "tcp", "::1", "::1"},
                                           VerdictCase{"udp4", "udp", "127.0.0.1", "127.0.0.1"},
                                           VerdictCase{"udp6", "udp", "::1", "::1"},
                                           VerdictCase{"tcpMappedSocket", "tcp", "127.0.0.1", "::ffff:127.0.0.1"},
                                           VerdictCase{"udpMappedDecision", "udp", "::ffff:127.0.0.1", "127.0.0.1"},
                                           VerdictCase{"udpMappedSocket", "udp", "127.0.0.1", "::ffff:127.0.0.1"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(ConnectFastPathTest, ForgetAllExpiryAndStaleJudgementsLeaveFlowsToTheQueue) {
  remember("127.0.0.1", 7001, IPPROTO_TCP, FastPathVerdict::allow);
  remember("127.0.0.1", 7002, IPPROTO_TCP, FastPathVerdict::deny);
  EXPECT_EQ(fastPath_->size(), 2u);
  const std::vector<ClientStep> steps{{"tcp", "127.0.0.1", 7001}, {"tcp", "127.0.0.1", 7002}};
  EXPECT_EQ(results(steps), (std::vector<StepResult>{markedConnect, refused}));

  const auto judgedAt = fastPath_->epoch();
  fastPath_->forgetAll();
  EXPECT_EQ(fastPath_->size(), 0u);
  EXPECT_EQ(results(steps), (std::vector<StepResult>{unmarkedConnect, unmarkedConnect}));

  // A verdict judged before the change is not taken.
  const auto stale =
      fastPath_->remember({clientVersion(), "127.0.0.1", 7001, IPPROTO_TCP, FastPathVerdict::allow}, aWhile, judgedAt);
  EXPECT_FALSE(stale);
  // An entry past its time is not used.
  remember("127.0.0.1", 7002, IPPROTO_TCP, FastPathVerdict::deny, std::chrono::nanoseconds(0));
  EXPECT_EQ(results(steps), (std::vector<StepResult>{unmarkedConnect, unmarkedConnect}));

  remember("127.0.0.1", 7001, IPPROTO_TCP, FastPathVerdict::allow);
  EXPECT_EQ(results(steps), (std::vector<StepResult>{markedConnect, unmarkedConnect}));
}

TEST_F(ConnectFastPathTest, ReportsEveryFlowItAnsweredAndNoOther) {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<FastPathReport> reports;
  fastPath_->onReport([&](const FastPathReport& report) {
    std::lock_guard lock(mutex);
    reports.push_back(report);
    changed.notify_all();
  });
  remember("127.0.0.1", 7001, IPPROTO_TCP, FastPathVerdict::allow);
  remember("::1", 7002, IPPROTO_UDP, FastPathVerdict::deny);
  const auto ran = run({{"tcp", "127.0.0.1", 7003}, {"tcp", "127.0.0.1", 7001}, {"udp", "::1", 7002}});
  ASSERT_EQ(ran.steps, (std::vector<StepResult>{unmarkedConnect, markedConnect, refused}));

  const FileVersion program = clientVersion();
  // The start time names the connecting process as /proc/PID/stat does, and the parent (this test,
  // which started the client) is the one that file names, with its start and executable.
  ASSERT_NE(ran.startTime, 0u);
  ASSERT_EQ(ran.parentPID, ::getpid());
  ASSERT_NE(ran.parentStartTime, 0u);
  const std::expected<FileVersion, std::string> parent =
      FileVersion::of("/proc/" + std::to_string(ran.parentPID) + "/exe");
  ASSERT_TRUE(parent) << parent.error();
  const std::vector<FastPathReport> expected{{ran.pid,
                                              0,
                                              ran.startTime,
                                              {program, "127.0.0.1", 7001, IPPROTO_TCP, FastPathVerdict::allow},
                                              ran.parentPID,
                                              ran.parentStartTime,
                                              parent->device,
                                              parent->inode},
                                             {ran.pid,
                                              0,
                                              ran.startTime,
                                              {program, "::1", 7002, IPPROTO_UDP, FastPathVerdict::deny},
                                              ran.parentPID,
                                              ran.parentStartTime,
                                              parent->device,
                                              parent->inode}};
  ASSERT_TRUE(testing::eventually(mutex, changed, [&] { return reports.size() >= expected.size(); }));
  // One more run: a report of the unjudged flow, had there been one, comes before this one's.
  remember("127.0.0.1", 7004, IPPROTO_TCP, FastPathVerdict::deny);
  const auto last = run({{"tcp", "127.0.0.1", 7004}});
  ASSERT_TRUE(testing::eventually(mutex, changed, [&] { return reports.size() >= expected.size() + 1; }));
  std::lock_guard lock(mutex);
  EXPECT_EQ(std::vector<FastPathReport>(reports.begin(), reports.begin() + 2), expected);
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[2].pid, last.pid);
  EXPECT_EQ(reports[2].startTime, last.startTime);
  EXPECT_EQ(reports[2].parentPID, last.parentPID);
  EXPECT_EQ(reports[2].parentStartTime, last.parentStartTime);
  EXPECT_EQ(reports[2].decision.verdict, FastPathVerdict::deny);
}

// The reader's pass count tells when the reports of flows answered so far are all in: two passes
// after it was read, every report made before has been handed on, without waiting on a timer.
TEST_F(ConnectFastPathTest, TwoReadPassesAfterAConnectItsReportIsIn) {
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t reported = 0;
  fastPath_->onReport([&](const FastPathReport&) {
    std::lock_guard lock(mutex);
    ++reported;
    changed.notify_all();
  });
  remember("127.0.0.1", 7001, IPPROTO_TCP, FastPathVerdict::allow);
  for (std::size_t round = 1; round <= 3; ++round) {
    ASSERT_EQ(results({{"tcp", "127.0.0.1", 7001}}), (std::vector<StepResult>{markedConnect}));
    const std::uint64_t after = fastPath_->readPasses();
    ASSERT_TRUE(testing::eventually([&] { return fastPath_->readPasses() >= after + 2; }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(reported, round);
  }
}

TEST_F(ConnectFastPathTest, AChangedOrReplacedProgramFileIsJudgedAgain) {
  remember("127.0.0.1", 7001, IPPROTO_TCP, FastPathVerdict::allow);
  const std::vector<ClientStep> step{{"tcp", "127.0.0.1", 7001}};
  ASSERT_EQ(results(step), std::vector<StepResult>{markedConnect});

  // A mode change gives the same inode another change time.
  const FileVersion before = clientVersion();
  ASSERT_TRUE(testing::eventually([&] {
    ::chmod(client_.c_str(), 0700);
    ::chmod(client_.c_str(), 0755);
    return clientVersion() != before;
  }));
  EXPECT_EQ(clientVersion().inode, before.inode);
  EXPECT_EQ(results(step), std::vector<StepResult>{unmarkedConnect});

  remember("127.0.0.1", 7001, IPPROTO_TCP, FastPathVerdict::allow);
  ASSERT_EQ(results(step), std::vector<StepResult>{markedConnect});
  // A new file in its place is another program.
  const FileVersion changed = clientVersion();
  copyProgram(client_);
  EXPECT_NE(clientVersion().inode, changed.inode);
  EXPECT_EQ(results(step), std::vector<StepResult>{unmarkedConnect});
}

TEST_F(ConnectFastPathTest, TheHooksGoWithTheProcessThatHoldsThem) {
  fastPath_.reset();
  EXPECT_EQ(results({{"tcp", "127.0.0.1", 7001}}), std::vector<StepResult>{unmarkedConnect});

  // Another process loads the fast path, remembers an allow and waits to be killed.
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  FileDescriptor ready(ends[0]), tell(ends[1]);
  const FileVersion program = clientVersion();
  const std::filesystem::path cgroup = cgroup_->path();
  const pid_t owner = ::fork();
  if (owner == 0) {
    ready.reset();
    auto loaded = ConnectFastPath::load(cgroup, {.allowMark = allowMark});
    if (!loaded) std::_Exit(20);
    auto& fastPath = **loaded;
    if (!fastPath.remember({program, "127.0.0.1", 7001, IPPROTO_TCP, FastPathVerdict::allow}, aWhile,
                           fastPath.epoch())) {
      std::_Exit(21);
    }
    if (::write(tell.get(), "1", 1) != 1) std::_Exit(22);
    for (;;) ::pause();
  }
  ASSERT_GT(owner, 0);
  tell.reset();
  char byte = 0;
  const bool loaded = ::read(ready.get(), &byte, 1) == 1;
  if (!loaded) ::waitpid(owner, nullptr, 0);
  ASSERT_TRUE(loaded) << "the owning process could not load the fast path";

  EXPECT_EQ(results({{"tcp", "127.0.0.1", 7001}}), std::vector<StepResult>{markedConnect});
  ::kill(owner, SIGKILL);
  ::waitpid(owner, nullptr, 0);
  EXPECT_TRUE(testing::eventually(
      [&] {
        return results({{"tcp", "127.0.0.1", 7001}}) == std::vector<StepResult>{unmarkedConnect};
      },
      std::chrono::milliseconds(10)));
}

// This thread in the test's namespace until it goes; threads it starts meanwhile stay there.
class InNamespace {
 public:
  explicit InNamespace(const std::string& name) {
    home_ = FileDescriptor(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC));
    const FileDescriptor target(::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC));
    entered_ = home_ && target && ::setns(target.get(), CLONE_NEWNET) == 0;
  }
  ~InNamespace() {
    if (entered_) (void)::setns(home_.get(), CLONE_NEWNET);
  }
  InNamespace(const InNamespace&) = delete;
  InNamespace& operator=(const InNamespace&) = delete;
  bool entered() const { return entered_; }

 private:
  FileDescriptor home_;
  bool entered_ = false;
};

// The ends of a loopback connection from `localPort` to `remote`:`remotePort` in that network
// namespace, as its packets carry them (a dual-stack socket's IPv4 connection is an IPv4 one).
ConnectFastPath::ConnectionEnds loopbackEnds(std::uint64_t networkNamespace, const std::string& remote,
                                             std::uint16_t localPort, std::uint16_t remotePort) {
  ConnectFastPath::ConnectionEnds ends;
  ends.networkNamespace = networkNamespace;
  std::string address = remote.starts_with("::ffff:") ? remote.substr(7) : remote;
  ends.family = address.find(':') == std::string::npos ? AF_INET : AF_INET6;
  ::inet_pton(ends.family, address.c_str(), ends.remote.data());
  ::inet_pton(ends.family, ends.family == AF_INET ? "127.0.0.1" : "::1", ends.local.data());
  ends.localPort = localPort;
  ends.remotePort = remotePort;
  return ends;
}

// A TCP opening the kernel leaves to the queue leaves the task that sent it under the connection's
// four ends, read in that task (with its start, program version and parent) and taken once; an
// opening the kernel answered and a datagram leave none, and each connect of a socket that
// connects again is its own opening.
TEST_F(ConnectFastPathTest, AnOpeningLeftToTheQueueLeavesItsTaskUnderItsEnds) {
  remember("127.0.0.1", 7001, IPPROTO_TCP, FastPathVerdict::allow);
  remember("127.0.0.1", 7002, IPPROTO_TCP, FastPathVerdict::deny);
  const std::vector<ClientStep> steps{{"tcp", "127.0.0.1", 7003},          {"tcp", "127.0.0.1", 7001},
                                      {"tcp", "127.0.0.1", 7002},          {"udp", "127.0.0.1", 7004},
                                      {"tcp-fastopen", "127.0.0.1", 7005}, {"tcp-again", "::1", 7006},
                                      {"tcp-again", "::1", 7007},          {"tcp", "::ffff:127.0.0.1", 7008}};
  const auto ran = run(steps);
  ASSERT_EQ(ran.localPorts.size(), steps.size());
  ASSERT_EQ(ran.steps[1], markedConnect);
  // Refused in connect(): no port was taken, no opening sent.
  ASSERT_EQ(ran.steps[2], refused);

  std::uint64_t clientNamespace = 0;
  {
    InNamespace inside(netns_->name());
    ASSERT_TRUE(inside.entered());
    clientNamespace = ConnectFastPath::networkNamespaceCookie();
  }
  ASSERT_NE(clientNamespace, 0u);
  ASSERT_NE(clientNamespace, ConnectFastPath::networkNamespaceCookie());

  const FileVersion program = clientVersion();
  const std::expected<FileVersion, std::string> parent =
      FileVersion::of("/proc/" + std::to_string(ran.parentPID) + "/exe");
  ASSERT_TRUE(parent) << parent.error();
  const auto recorded = [&](const std::string& address, std::uint16_t port) {
    return FastPathReport{ran.pid,        0,
                          ran.startTime,  {program, address, port, IPPROTO_TCP, FastPathVerdict::allow},
                          ran.parentPID,  ran.parentStartTime,
                          parent->device, parent->inode};
  };
  const struct {
    const char* name;
    std::size_t step;
    std::optional<FastPathReport> expected;
  } cases[] = {
      {"left to the queue", 0, recorded("127.0.0.1", 7003)},
      {"let through by the kernel", 1, std::nullopt},
      {"a fast-open connect, its SYN sent by the connecting task", 4, recorded("127.0.0.1", 7005)},
      {"a socket's first connect", 5, recorded("::1", 7006)},
      {"the same socket's second connect", 6, recorded("::1", 7007)},
      {"an IPv4-mapped connect", 7, recorded("127.0.0.1", 7008)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ClientStep& step = steps[c.step];
    ASSERT_NE(ran.localPorts[c.step], 0);
    const auto ends = loopbackEnds(clientNamespace, step.address, ran.localPorts[c.step], step.port);
    FastPathReport found;
    // The same ends in another namespace are another connection's.
    EXPECT_FALSE(fastPath_->takeConnector(
        loopbackEnds(ConnectFastPath::networkNamespaceCookie(), step.address, ran.localPorts[c.step], step.port),
        found));
    ASSERT_EQ(fastPath_->takeConnector(ends, found), c.expected.has_value());
    if (c.expected) {
      EXPECT_EQ(found, *c.expected);
    }
    EXPECT_FALSE(fastPath_->takeConnector(ends, found)) << "a record is taken once";
  }
  // A datagram's sender is never recorded, whatever its ends.
  FastPathReport found;
  EXPECT_FALSE(fastPath_->takeConnector(loopbackEnds(clientNamespace, "127.0.0.1", ran.localPorts[3], 7004), found));
}

TEST(ConnectFastPath, RefusesWhatItCannotJudgeWithASentence) {
  testing::TempFolder folder;
  const auto loaded = ConnectFastPath::load(folder.path(), {.allowMark = allowMark});
  ASSERT_FALSE(loaded);
  if (!ConnectFastPath::built()) {
    EXPECT_EQ(loaded.error(), "The kernel fast path was not built.");
    return;
  }
  EXPECT_NE(loaded.error().find("is not one"), std::string::npos) << loaded.error();
  const auto noMark = ConnectFastPath::load("/sys/fs/cgroup", {.allowMark = 0});
  ASSERT_FALSE(noMark);
  EXPECT_EQ(noMark.error(), "The fast path needs a nonzero mark for allowed flows.");
  // Without the privilege, the kernel refuses before anything is attached.
  const auto mount = ConnectFastPath::cgroupMount();
  if (::geteuid() != 0 && mount) {
    const auto unprivileged = ConnectFastPath::load(*mount, {.allowMark = allowMark});
    ASSERT_FALSE(unprivileged);
    EXPECT_EQ(unprivileged.error(),
              "The kernel refused the fast path's programs: loading them needs CAP_BPF and CAP_PERFMON.");
  }
}

TEST_F(ConnectFastPathTest, RemembersOnlyNumericTCPAndUDPDestinations) {
  struct Bad {
    std::string address;
    int protocol;
    std::string sentence;
  };
  const Bad cases[] = {
      {"example.org", IPPROTO_TCP, "The fast path needs a numeric address, not \"example.org\"."},
      {"127.0.0.1\n", IPPROTO_TCP, "The fast path needs a numeric address, not \"127.0.0.1\\x0a\"."},
      {"127.0.0.1", IPPROTO_ICMP, "The fast path answers only TCP and UDP flows, not protocol 1."},
      {"127.0.0.1", IPPROTO_UDP,
       "The fast path does not let datagrams through: a datagram socket's mark could carry another send past the "
       "queue."},
  };
  for (const auto& bad : cases) {
    const auto done =
        fastPath_->remember({clientVersion(), bad.address, 7001, bad.protocol, FastPathVerdict::allow}, aWhile, 0);
    ASSERT_FALSE(done) << bad.address;
    EXPECT_EQ(done.error(), bad.sentence);
  }
  EXPECT_EQ(fastPath_->size(), 0u);
}

// --- The kernel's record of a queued connect, joined to the netfilter host

// The real socket lookup, counting the searches for a socket's holder.
class CountingOwners final : public SocketOwnerSource {
 public:
  std::uint64_t ticket() override { return inner_.ticket(); }
  std::optional<pid_t> ownerPID(const QueuedPacket& packet, std::uint64_t ticket) override {
    ++searches_;
    return inner_.ownerPID(packet, ticket);
  }
  std::optional<pid_t> ownerPIDAtOnce(const QueuedPacket& packet) override {
    ++searches_;
    return inner_.ownerPIDAtOnce(packet);
  }
  std::optional<std::uint32_t> socketUID(const QueuedPacket& packet, std::uint64_t ticket) override {
    return inner_.socketUID(packet, ticket);
  }
  SocketOwner socketOwner(const QueuedPacket& packet, std::uint64_t ticket, bool atOnce) override {
    ++searches_;
    return inner_.socketOwner(packet, ticket, atOnce);
  }
  std::optional<pid_t> openConnectionOwnerPID(const QueuedPacket& packet, std::uint64_t ticket) override {
    ++searches_;
    return inner_.openConnectionOwnerPID(packet, ticket);
  }
  int searches() const { return searches_.load(); }
  std::uint64_t wholeScans() const { return inner_.fullScans(); }
  std::uint64_t tableReads() const { return inner_.tableReads(); }

 private:
  SocketOwnerLookup inner_;
  std::atomic<int> searches_{0};
};

// ConnectFastPath as the host sees it, as the filter's entry adapts it: devices in stat's form. A
// record is taken only once `ready` holds (or a few seconds passed), so a test can change the
// connecting process before its flow is judged.
class HostFastPath final : public DecidedFlowPath {
 public:
  HostFastPath(ConnectFastPath& path, std::function<bool()> ready) : path_(path), ready_(std::move(ready)) {}

  std::optional<std::string> program(pid_t pid) const override {
    const auto version = FileVersion::of("/proc/" + std::to_string(pid) + "/exe");
    if (!version) return std::nullopt;
    return text(*version);
  }
  std::uint64_t epoch() const override { return path_.epoch(); }
  bool remember(const std::string&, const Destination&, bool, std::chrono::nanoseconds, std::uint64_t) override {
    return false;
  }
  void forgetAll() override { path_.forgetAll(); }
  void onReport(std::function<void(const Report&)>) override {}
  std::uint64_t readPasses() const override { return path_.readPasses(); }
  bool takeConnector(const ConnectionTuple& connection, Report& into) override {
    testing::eventually([&] { return ready_(); }, std::chrono::milliseconds(5));
    FastPathReport raw;
    if (!path_.takeConnector({ConnectFastPath::networkNamespaceCookie(), connection.family, connection.source,
                              connection.sourcePort, connection.destination, connection.destinationPort},
                             raw)) {
      return false;
    }
    const auto statDevice = [](std::uint64_t device) {
      return static_cast<std::uint64_t>(
          makedev(static_cast<unsigned>(device >> 20), static_cast<unsigned>(device & 0xfffff)));
    };
    into.pid = raw.pid;
    into.uid = raw.uid;
    into.startTime = raw.startTime;
    into.executableDevice = statDevice(raw.decision.program.device);
    into.executableInode = raw.decision.program.inode;
    into.program = text(raw.decision.program);
    into.destination = {raw.decision.address, raw.decision.port, raw.decision.protocol};
    into.parentPID = raw.parentPID;
    into.parentStartTime = raw.parentStartTime;
    into.parentExecutableDevice = statDevice(raw.parentDevice);
    into.parentExecutableInode = raw.parentInode;
    return true;
  }

  static std::string text(const FileVersion& version) {
    return std::to_string(version.device) + ":" + std::to_string(version.inode) + ":" +
           std::to_string(version.changeTimeNanoseconds);
  }

 private:
  ConnectFastPath& path_;
  const std::function<bool()> ready_;
};

// The token of the code `path` names as a process running it would have it.
std::optional<AuditToken> tokenOfFile(pid_t pid, std::uint64_t startTime, const std::filesystem::path& path) {
  struct ::stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return AuditToken{pid, startTime, static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// On a real queue, a client's queued connect is named by the kernel's record of its connect: no
// search for the socket's holder, no scan of /proc. A client that runs another program after its
// connect and before its flow is judged is named as before, by a search, as the program it runs.
TEST_F(ConnectFastPathTest, AQueuedConnectIsNamedByTheKernelsRecordWithoutASearchForItsHolder) {
  // Judged, once asked to wait, only when a process of the test's cgroup runs /bin/sleep.
  const std::filesystem::path sleeper = std::filesystem::canonical("/bin/sleep");
  const std::filesystem::path procs = cgroup_->path() / "cgroup.procs";
  std::atomic<bool> waitForSleeper{false};
  auto owners = std::make_shared<CountingOwners>();
  HostFastPath path(*fastPath_, [&] {
    if (!waitForSleeper.load()) return true;
    std::ifstream members(procs);
    for (pid_t member = 0; members >> member;) {
      std::error_code error;
      if (std::filesystem::read_symlink("/proc/" + std::to_string(member) + "/exe", error) == sleeper) return true;
    }
    return false;
  });
  auto delegate = std::make_shared<testing::FakeFilterHostDelegate>();
  std::unique_ptr<NetfilterFilterHost> host;
  int listener = -1;
  std::uint16_t port = 0;
  {
    InNamespace inside(netns_->name());
    ASSERT_TRUE(inside.entered());
    if (const auto available = LinuxNetfilterKernel::available({}); !available) {
      GTEST_SKIP() << "the kernel lacks what the netfilter host needs: " << available.error().message;
    }
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    port = ntohs(address.sin_port);
    NetfilterFilterHost::Settings settings;
    settings.clock = std::make_shared<SystemClock>();
    settings.scheduler = std::make_shared<ThreadScheduler>("recorded connects");
    settings.fastPath = std::shared_ptr<DecidedFlowPath>(&path, [](DecidedFlowPath*) {});
    host =
        std::make_unique<NetfilterFilterHost>(std::make_shared<LinuxNetfilterKernel>(LinuxNetfilterKernel::Settings{}),
                                              std::make_shared<ProcCodeIdentitySource>(), owners, settings);
    ASSERT_TRUE(host->start(delegate));
  }
  const FileDescriptor listening(listener);
  const auto outbound = [&] {
    std::vector<NewFlow> flows = delegate->flows();
    std::erase_if(flows, [](const NewFlow& flow) { return flow.direction != FilterFlowDirection::outbound; });
    return flows;
  };
  const auto tokenOf = [](const NewFlow& flow) { return AuditToken::fromBytes(flow.sourceAppAuditToken); };

  const testing::ClientRun recorded = run({{"tcp", "127.0.0.1", port}});
  ASSERT_EQ(recorded.steps, (std::vector<StepResult>{{0, 0}}));
  ASSERT_EQ(outbound().size(), 1u);
  EXPECT_EQ(tokenOf(outbound()[0]), tokenOfFile(recorded.pid, recorded.startTime, client_));
  EXPECT_EQ(outbound()[0].programVersion, HostFastPath::text(clientVersion()));
  EXPECT_EQ(owners->searches(), 0);
  EXPECT_EQ(owners->wholeScans(), 0u);
  EXPECT_EQ(owners->tableReads(), 0u);

  // Judged only once the client runs /bin/sleep, which holds the socket it connected.
  waitForSleeper = true;
  const testing::ClientRun execed = run({{"tcp-then-exec", "127.0.0.1", port}});
  ASSERT_EQ(execed.steps, (std::vector<StepResult>{{EINPROGRESS, 0}}));
  ASSERT_TRUE(testing::eventually([&] { return outbound().size() == 2; }));
  EXPECT_EQ(tokenOf(outbound()[1]), tokenOfFile(execed.pid, execed.startTime, sleeper));
  EXPECT_GT(owners->searches(), 0);
  host->stop();
}

}  // namespace
}  // namespace corvane
