#include "corvane/platform/bpf/ConnectFastPath.hpp"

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

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Eventually.hpp"
#include "FakeFilterHostDelegate.hpp"
#include "FastPathClient.hpp"
#include "TempFolder.hpp"
#include "corvane/platform/AuditToken.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/linux/ProcCodeIdentitySource.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"
#include "corvane/platform/netfilter/DecidedFlowPath.hpp"
#include "corvane/platform/netfilter/LinuxNetfilterKernel.hpp"
#include "corvane/platform/netfilter/NetfilterFilterHost.hpp"
#include "corvane/platform/netfilter/SocketOwnerLookup.hpp"
#include "corvane/testsupport/NetworkNamespace.hpp"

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

// The cookie of the namespace /run/netns/`name`, read on a thread that entered it; 0 when it could not.
std::uint64_t namespaceCookie(const std::string& name) {
  std::uint64_t cookie = 0;
  std::thread([&] {
    const FileDescriptor handle(::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC));
    if (handle && ::setns(handle.get(), CLONE_NEWNET) == 0) cookie = ConnectFastPath::networkNamespaceCookie();
  }).join();
  return cookie;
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
    clientNamespace_ = namespaceCookie(netns_->name());
    ASSERT_NE(clientNamespace_, 0u) << "no cookie for the client's namespace";
    auto loaded =
        ConnectFastPath::load(cgroup_->path(), {.allowMark = allowMark, .networkNamespace = clientNamespace_});
    ASSERT_TRUE(loaded) << loaded.error();
    fastPath_ = std::move(*loaded);
  }

  void TearDown() override { fastPath_.reset(); }

  ExecutableVersion clientVersion() const {
    auto version = executableVersionOf(client_);
    EXPECT_TRUE(version) << version.error();
    return version.value_or(ExecutableVersion{});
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
  std::uint64_t clientNamespace_ = 0;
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
// The hooks sit on a cgroup whose processes may live in any namespace: only the namespace the
// filter judges is answered, and another's sockets keep even a mark the fast path gave.
TEST_F(ConnectFastPathTest, FlowsOfAnotherNetworkNamespaceAreLeftAlone) {
  std::unique_ptr<ConnectFastPath> clients = std::move(fastPath_);
  // Loaded here, in the test's own namespace, which the client is not in.
  auto loaded = ConnectFastPath::load(cgroup_->path(), {.allowMark = allowMark});
  ASSERT_TRUE(loaded) << loaded.error();
  fastPath_ = std::move(*loaded);
  remember("127.0.0.1", 7001, IPPROTO_TCP, FastPathVerdict::deny);
  remember("127.0.0.1", 7002, IPPROTO_TCP, FastPathVerdict::allow);
  EXPECT_EQ(results({{"tcp", "127.0.0.1", 7001}, {"tcp", "127.0.0.1", 7002}}),
            (std::vector<StepResult>{unmarkedConnect, unmarkedConnect}));
  // The one loaded for the client's namespace answers there as before.
  fastPath_ = std::move(clients);
  remember("127.0.0.1", 7001, IPPROTO_TCP, FastPathVerdict::deny);
  EXPECT_EQ(results({{"tcp", "127.0.0.1", 7001}}), std::vector<StepResult>{refused});
}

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

  const ExecutableVersion program = clientVersion();
  // The start time names the connecting process as /proc/PID/stat does, and the parent (this test,
  // which started the client) is the one that file names, with its start and executable.
  ASSERT_NE(ran.startTime, 0u);
  ASSERT_EQ(ran.parentPID, ::getpid());
  ASSERT_NE(ran.parentStartTime, 0u);
  const std::expected<ExecutableVersion, std::string> parent =
      executableVersionOf("/proc/" + std::to_string(ran.parentPID) + "/exe");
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
  ASSERT_EQ(reports.size(), 3u);
  // The allowed TCP socket is named, for its opening; the refusals name none.
  EXPECT_NE(reports[0].socket, 0u);
  std::vector<FastPathReport> withSocket = expected;
  withSocket[0].socket = reports[0].socket;
  EXPECT_EQ(std::vector<FastPathReport>(reports.begin(), reports.begin() + 2), withSocket);
  EXPECT_EQ(reports[2].pid, last.pid);
  EXPECT_EQ(reports[2].startTime, last.startTime);
  EXPECT_EQ(reports[2].parentPID, last.parentPID);
  EXPECT_EQ(reports[2].parentStartTime, last.parentStartTime);
  EXPECT_EQ(reports[2].decision.verdict, FastPathVerdict::deny);
}

// An allowed TCP connect's SYN is reported with its four ends after its report, naming the same
// socket, for IPv4 and IPv6; refusals, unjudged connects and datagrams have no opening.
TEST_F(ConnectFastPathTest, AnAllowedConnectsOpeningFollowsItsReportWithItsFourEnds) {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<FastPathReport> reports;
  std::vector<FastPathOpening> openings;
  // Each opening's place among the reports: how many had come before it.
  std::vector<std::size_t> after;
  fastPath_->onReport([&](const FastPathReport& report) {
    std::lock_guard lock(mutex);
    reports.push_back(report);
    changed.notify_all();
  });
  fastPath_->onOpening([&](const FastPathOpening& opening) {
    std::lock_guard lock(mutex);
    openings.push_back(opening);
    after.push_back(reports.size());
    changed.notify_all();
  });
  remember("127.0.0.1", 7001, IPPROTO_TCP, FastPathVerdict::allow);
  remember("::1", 7002, IPPROTO_TCP, FastPathVerdict::allow);
  remember("127.0.0.1", 7004, IPPROTO_TCP, FastPathVerdict::deny);
  remember("127.0.0.1", 7005, IPPROTO_UDP, FastPathVerdict::deny);
  const auto ran = run({{"tcp", "127.0.0.1", 7003},
                        {"tcp", "127.0.0.1", 7001},
                        {"tcp", "127.0.0.1", 7004},
                        {"udp", "127.0.0.1", 7005},
                        {"tcp", "::1", 7002}});
  ASSERT_EQ(ran.steps, (std::vector<StepResult>{unmarkedConnect, markedConnect, refused, refused, markedConnect}));
  ASSERT_TRUE(testing::eventually(mutex, changed, [&] { return reports.size() >= 4 && openings.size() >= 2; }));
  // A last refusal: an opening of anything before it would have come by its report.
  run({{"tcp", "127.0.0.1", 7004}});
  ASSERT_TRUE(testing::eventually(mutex, changed, [&] { return reports.size() >= 5; }));
  std::lock_guard lock(mutex);
  ASSERT_EQ(openings.size(), 2u);
  EXPECT_EQ(after, (std::vector<std::size_t>{1, 4}));
  EXPECT_EQ(openings[0].socket, reports[0].socket);
  EXPECT_EQ(openings[1].socket, reports[3].socket);
  EXPECT_NE(openings[0].socket, openings[1].socket);
  const std::array<std::uint8_t, 16> loopback4{127, 0, 0, 1};
  std::array<std::uint8_t, 16> loopback6{};
  loopback6[15] = 1;
  EXPECT_EQ(openings[0].family, AF_INET);
  EXPECT_EQ(openings[0].local, loopback4);
  EXPECT_EQ(openings[0].remote, loopback4);
  EXPECT_EQ(openings[0].remotePort, 7001);
  EXPECT_NE(openings[0].localPort, 0);
  EXPECT_EQ(openings[1].family, AF_INET6);
  EXPECT_EQ(openings[1].local, loopback6);
  EXPECT_EQ(openings[1].remote, loopback6);
  EXPECT_EQ(openings[1].remotePort, 7002);
  EXPECT_NE(openings[1].localPort, 0);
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
  const ExecutableVersion before = clientVersion();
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
  const ExecutableVersion changed = clientVersion();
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
  const ExecutableVersion program = clientVersion();
  const std::filesystem::path cgroup = cgroup_->path();
  const std::uint64_t namespaceCookie = clientNamespace_;
  const pid_t owner = ::fork();
  if (owner == 0) {
    ready.reset();
    auto loaded = ConnectFastPath::load(cgroup, {.allowMark = allowMark, .networkNamespace = namespaceCookie});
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

}  // namespace
}  // namespace corvane
