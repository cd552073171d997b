#include "corvane/platform/bpf/ConnectRecord.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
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
#include "corvane/platform/netfilter/ConnectingTasks.hpp"
#include "corvane/platform/netfilter/LinuxNetfilterKernel.hpp"
#include "corvane/platform/netfilter/NetfilterFilterHost.hpp"
#include "corvane/platform/netfilter/SocketOwnerLookup.hpp"
#include "corvane/testsupport/NetworkNamespace.hpp"

namespace corvane {
namespace {

using testing::ClientStep;
using testing::StepResult;

// In a copy of this program, a hand-over of a fast-open connect: "handover ADDRESS PORT WRITER"
// connects a socket with TCP_FASTOPEN_CONNECT (no SYN yet), gives it to WRITER (another copy,
// started with "write") at descriptor 3, closes its own and waits; the writer's first write sends
// the SYN. Prints "<writer's pid> <the socket's local port>".
int handOver(const std::string& request) {
  std::istringstream words(request);
  std::string mode, address, writer;
  int port = 0;
  words >> mode >> address >> port >> writer;
  if (mode == "write") {
    const ssize_t sent = ::send(3, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(3, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 3;
    std::printf("%d %u\n", static_cast<int>(::getpid()), static_cast<unsigned>(ntohs(local.sin_port)));
    std::fflush(stdout);
    return sent >= 0 || errno == EINPROGRESS || errno == EAGAIN ? 0 : 4;
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  if (fd < 0 || ::setsockopt(fd, IPPROTO_TCP, TCP_FASTOPEN_CONNECT, &on, sizeof on) != 0) return 5;
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1) return 6;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) return 7;
  const pid_t child = ::fork();
  if (child == 0) {
    if (::dup2(fd, 3) < 0) std::_Exit(8);
    ::setenv("CORVANE_CONNECT_RECORD_CLIENT", "write", 1);
    ::execl(writer.c_str(), writer.c_str(), static_cast<char*>(nullptr));
    std::_Exit(9);
  }
  ::close(fd);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 10;
}

const bool handOverMode = [] {
  if (const char* request = std::getenv("CORVANE_CONNECT_RECORD_CLIENT")) std::_Exit(handOver(request));
  return false;
}();

// A child cgroup of the v2 hierarchy of its own, removed when it goes (its processes gone first).
class RecordCgroup {
 public:
  explicit RecordCgroup(const std::filesystem::path& mount) {
    static std::atomic<int> counter{0};
    path_ = mount / ("cvtest-record-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::error_code error;
    valid_ = std::filesystem::create_directory(path_, error);
  }
  ~RecordCgroup() {
    if (valid_) ::rmdir(path_.c_str());
  }
  bool valid() const { return valid_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  bool valid_ = false;
};

// This thread in the test's namespace until it goes; threads it starts meanwhile stay there.
class InsideNamespace {
 public:
  explicit InsideNamespace(const std::string& name) {
    home_ = FileDescriptor(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC));
    const FileDescriptor target(::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC));
    entered_ = home_ && target && ::setns(target.get(), CLONE_NEWNET) == 0;
  }
  ~InsideNamespace() {
    if (entered_) (void)::setns(home_.get(), CLONE_NEWNET);
  }
  InsideNamespace(const InsideNamespace&) = delete;
  InsideNamespace& operator=(const InsideNamespace&) = delete;
  bool entered() const { return entered_; }

 private:
  FileDescriptor home_;
  bool entered_ = false;
};

void copyThisProgram(const std::filesystem::path& to) {
  const auto staged = to.string() + ".new";
  std::filesystem::copy_file("/proc/self/exe", staged, std::filesystem::copy_options::overwrite_existing);
  ::chmod(staged.c_str(), 0755);
  std::filesystem::rename(staged, to);
}

// The ends of a loopback connection from `localPort` to `remote`:`remotePort` in that network
// namespace, as its packets carry them (a dual-stack socket's IPv4 connection is an IPv4 one).
ConnectRecord::ConnectionEnds loopbackEnds(std::uint64_t networkNamespace, const std::string& remote,
                                           std::uint16_t localPort, std::uint16_t remotePort) {
  ConnectRecord::ConnectionEnds ends;
  ends.networkNamespace = networkNamespace;
  std::string address = remote.starts_with("::ffff:") ? remote.substr(7) : remote;
  ends.family = address.find(':') == std::string::npos ? AF_INET : AF_INET6;
  ::inet_pton(ends.family, address.c_str(), ends.remote.data());
  ::inet_pton(ends.family, ends.family == AF_INET ? "127.0.0.1" : "::1", ends.local.data());
  ends.localPort = localPort;
  ends.remotePort = remotePort;
  return ends;
}

class ConnectRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "the connect record's tests need root (not running as root)";
    if (!ConnectRecord::built())
      GTEST_SKIP() << "the kernel programs were not built (no clang, bpftool, libbpf or BTF)";
    const std::optional<std::filesystem::path> mount = ConnectFastPath::cgroupMount();
    if (!mount) GTEST_SKIP() << "this machine has no cgroup v2 hierarchy";
    if (auto why = testing::networkNamespacesUnavailable()) GTEST_SKIP() << *why;
    cgroup_.emplace(*mount);
    ASSERT_TRUE(cgroup_->valid()) << "could not create the cgroup " << cgroup_->path();
    netns_.emplace();
    ASSERT_TRUE(netns_->valid()) << netns_->error();
    client_ = folder_ / "client";
    copyThisProgram(client_);
    {
      // Loaded as the filter loads it, in the namespace whose connections it names.
      InsideNamespace inside(netns_->name());
      ASSERT_TRUE(inside.entered());
      auto loaded = ConnectRecord::load(cgroup_->path());
      ASSERT_TRUE(loaded) << loaded.error();
      record_ = std::move(*loaded);
      clientNamespace_ = ConnectFastPath::networkNamespaceCookie();
    }
    ASSERT_NE(clientNamespace_, 0u);
    ASSERT_NE(clientNamespace_, ConnectFastPath::networkNamespaceCookie()) << "the namespace has a cookie of its own";
  }

  void TearDown() override { record_.reset(); }

  // The task a run of the client was, as the kernel reads it.
  ConnectRecord::Task taskOf(const testing::ClientRun& ran, const std::filesystem::path& program) const {
    const std::expected<ExecutableVersion, std::string> version = executableVersionOf(program);
    EXPECT_TRUE(version) << version.error();
    ConnectRecord::Task task;
    task.pid = ran.pid;
    task.uid = 0;
    task.startTime = ran.startTime;
    task.executable = version.value_or(ExecutableVersion{});
    return task;
  }

  testing::TempFolder folder_;
  std::optional<RecordCgroup> cgroup_;
  std::optional<testing::NetworkNamespace> netns_;
  std::filesystem::path client_;
  std::unique_ptr<ConnectRecord> record_;
  std::uint64_t clientNamespace_ = 0;
};

// Each TCP opening leaves the task that called connect(), read in that task (its start and program
// version, and its parent: this test, with its start and executable), and the task that sent its
// SYN, under the connection's four ends in its own namespace: one task for a plain connect and for
// a fast-open connect whose process writes itself.
// A datagram leaves none, and each connect of a socket that connects again is its own opening.
TEST_F(ConnectRecordTest, AnOpeningLeavesTheTaskThatCalledConnectUnderItsEnds) {
  const std::vector<ClientStep> steps{{"tcp", "127.0.0.1", 7003},          {"udp", "127.0.0.1", 7004},
                                      {"tcp-fastopen", "127.0.0.1", 7005}, {"tcp-again", "::1", 7006},
                                      {"tcp-again", "::1", 7007},          {"tcp", "::ffff:127.0.0.1", 7008}};
  const testing::ClientRun ran = testing::runClient(client_, cgroup_->path(), netns_->name(), steps);
  ASSERT_EQ(ran.failure, "");
  ASSERT_EQ(ran.localPorts.size(), steps.size());
  ASSERT_EQ(ran.parentPID, ::getpid());
  const std::expected<ExecutableVersion, std::string> parent = executableVersionOf("/proc/self/exe");
  ASSERT_TRUE(parent) << parent.error();
  ConnectRecord::Task connector = taskOf(ran, client_);
  connector.parentPID = ran.parentPID;
  connector.parentStartTime = ran.parentStartTime;
  connector.parentDevice = parent->device;
  connector.parentInode = parent->inode;
  for (const std::size_t step : {0u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE(steps[step].protocol + " " + steps[step].address + " " + std::to_string(steps[step].port));
    ASSERT_NE(ran.localPorts[step], 0);
    const auto ends = loopbackEnds(clientNamespace_, steps[step].address, ran.localPorts[step], steps[step].port);
    ConnectRecord::Opening found;
    // The same ends in another namespace are another connection's.
    EXPECT_FALSE(record_->find(loopbackEnds(ConnectFastPath::networkNamespaceCookie(), steps[step].address,
                                            ran.localPorts[step], steps[step].port),
                               found));
    ASSERT_TRUE(record_->find(ends, found));
    EXPECT_EQ(found, (ConnectRecord::Opening{connector, connector}));
    // Kept for a SYN sent again, until another opening on the same ends.
    EXPECT_TRUE(record_->find(ends, found));
  }
  ConnectRecord::Opening found;
  EXPECT_FALSE(record_->find(loopbackEnds(clientNamespace_, "127.0.0.1", ran.localPorts[1], 7004), found))
      << "a datagram leaves no opening";
}

// A fast-open connect handed to another program before its first write: the opening names the
// process that called connect() and, apart, the other program's process, whose write sent the SYN.
TEST_F(ConnectRecordTest, AFastOpenConnectHandedOnNamesTheCallerAndTheSYNsSenderApart) {
  const std::filesystem::path writer = folder_ / "writer";
  copyThisProgram(writer);
  // A fast-open connect sends no SYN until the first write only where it may send data in its SYN:
  // with a cookie from the server, or, as here, where the namespace lets it send without one.
  ASSERT_EQ(
      std::system(("/usr/sbin/ip netns exec " + netns_->name() + " sysctl -q -w net.ipv4.tcp_fastopen=5").c_str()), 0);
  // Run as runClient runs a client, with the hand-over's request in place of the steps.
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  FileDescriptor output(ends[0]), input(ends[1]);
  const std::string procs = (cgroup_->path() / "cgroup.procs").string();
  const std::string netns = "/run/netns/" + netns_->name();
  const std::string request = "handover 127.0.0.1 7010 " + writer.string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int joined = ::open(procs.c_str(), O_WRONLY | O_CLOEXEC);
    if (joined < 0 || ::write(joined, "0", 1) != 1) std::_Exit(10);
    const int ns = ::open(netns.c_str(), O_RDONLY | O_CLOEXEC);
    if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0) std::_Exit(11);
    if (::dup2(input.get(), STDOUT_FILENO) < 0) std::_Exit(12);
    ::setenv("CORVANE_CONNECT_RECORD_CLIENT", request.c_str(), 1);
    ::execl(client_.c_str(), client_.c_str(), static_cast<char*>(nullptr));
    std::_Exit(13);
  }
  ASSERT_GT(pid, 0);
  input.reset();
  std::string text;
  char chunk[256];
  for (ssize_t got; (got = ::read(output.get(), chunk, sizeof chunk)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << ", printed " << text;
  std::istringstream fields(text);
  pid_t sender = 0;
  unsigned port = 0;
  ASSERT_TRUE(fields >> sender >> port) << text;

  ConnectRecord::Opening found;
  ASSERT_TRUE(record_->find(loopbackEnds(clientNamespace_, "127.0.0.1", static_cast<std::uint16_t>(port), 7010), found))
      << text;
  ASSERT_TRUE(found.connector.has_value());
  EXPECT_EQ(found.connector->pid, pid);
  EXPECT_EQ(found.connector->executable, executableVersionOf(client_).value_or(ExecutableVersion{}));
  EXPECT_EQ(found.sender.pid, sender);
  EXPECT_NE(sender, pid);
  EXPECT_EQ(found.sender.executable, executableVersionOf(writer).value_or(ExecutableVersion{}));
}

// A datagram from a bound socket leaves its sending task, with the thread's effective group as it
// sent, under the socket's port and the destination, taken once by the filter's lookup: sent with
// an address (the kernel gives an unbound socket its port before the hook) or on a socket bound
// and then connected, IPv4 or IPv6.
TEST_F(ConnectRecordTest, ADatagramFromABoundSocketLeavesItsSenderAndGroupOnceUnderItsPortAndDestination) {
  const std::vector<ClientStep> steps{{"udp-bound", "127.0.0.1", 7020}, {"udp-bound-group", "127.0.0.1", 7021},
                                      {"udp-connected", "::1", 7022},   {"udp-bound-group", "::1", 7023},
                                      {"udp", "127.0.0.1", 7024},       {"udp", "127.0.0.1", 7025}};
  const testing::ClientRun ran = testing::runClient(client_, cgroup_->path(), netns_->name(), steps);
  ASSERT_EQ(ran.failure, "");
  ASSERT_EQ(ran.localPorts.size(), steps.size());
  ConnectRecord::Task plain = taskOf(ran, client_);
  ConnectRecord::Task grouped = plain;
  grouped.group = 4242;
  const std::vector<std::pair<std::size_t, ConnectRecord::Task>> recorded{{0, plain},   {1, grouped}, {2, plain},
                                                                          {3, grouped}, {4, plain},   {5, plain}};
  for (const auto& [step, expected] : recorded) {
    SCOPED_TRACE(steps[step].protocol + " " + steps[step].address + " " + std::to_string(steps[step].port));
    ASSERT_EQ(ran.steps[step].error, 0);
    const auto ends = loopbackEnds(clientNamespace_, steps[step].address, ran.localPorts[step], steps[step].port);
    ConnectRecord::Task found;
    ConnectRecord::Opening opening;
    EXPECT_FALSE(record_->find(ends, opening)) << "a datagram is no TCP opening";
    EXPECT_FALSE(record_->takeDatagram(loopbackEnds(ConnectFastPath::networkNamespaceCookie(), steps[step].address,
                                                    ran.localPorts[step], steps[step].port),
                                       found))
        << "another namespace's";
    ASSERT_TRUE(record_->takeDatagram(ends, found));
    EXPECT_EQ(found, expected);
    EXPECT_FALSE(record_->takeDatagram(ends, found)) << "taken once";
  }
  ConnectRecord::Task found;
  EXPECT_FALSE(record_->takeDatagram(loopbackEnds(clientNamespace_, "127.0.0.1", ran.localPorts[0], 7099), found))
      << "another destination";
}

// In a child that joins `cgroup`, enters the namespace /run/netns/`netns` and becomes `uid`: `count`
// TCP connects from loopback to `port`, where nothing listens (each SYN leaves an opening, refused
// at once), the last one from `lastLocalPort` when it is set; the last one's local port is written
// to `reply`. Exit codes say which step failed.
int connectsAs(const std::filesystem::path& cgroup, const std::string& netns, uid_t uid, int count, std::uint16_t port,
               std::uint16_t lastLocalPort, int reply) {
  std::ofstream(cgroup / "cgroup.procs") << ::getpid() << std::flush;
  const FileDescriptor target(::open(("/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC));
  if (!target || ::setns(target.get(), CLONE_NEWNET) != 0) return 20;
  if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) return 21;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::uint16_t last = 0;
  for (int made = 0; made < count; ++made) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 22;
    if (made == count - 1 && lastLocalPort != 0) {
      const int on = 1;
      sockaddr_in from = to;
      from.sin_port = htons(lastLocalPort);
      if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
          ::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0) {
        return 24;
      }
    }
    (void)::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0) last = ntohs(local.sin_port);
    ::close(fd);
  }
  return ::write(reply, &last, sizeof last) == sizeof last ? 0 : 23;
}

// The local port of the last of `count` connects a child made as `uid` (from `lastLocalPort` when
// set); 0 when it failed. `connecting` is given the child's pid.
std::uint16_t connectAs(const std::filesystem::path& cgroup, const std::string& netns, uid_t uid, int count,
                        std::uint16_t port, std::uint16_t lastLocalPort = 0, pid_t* connecting = nullptr) {
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) return 0;
  const pid_t child = ::fork();
  if (child == 0) std::_Exit(connectsAs(cgroup, netns, uid, count, port, lastLocalPort, pipe[1]));
  if (connecting) *connecting = child;
  ::close(pipe[1]);
  std::uint16_t last = 0;
  const bool read = ::read(pipe[0], &last, sizeof last) == sizeof last;
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the connecting child failed: " << status;
  return read ? last : 0;
}

// Another user's flood of connects, more than the whole record once held, leaves the openings of
// the users the filter met, and root's, where they were: each uid's are kept apart. The flooding
// user's own make room for each other, in the share of the uids the filter has not met.
TEST_F(ConnectRecordTest, AnotherUsersFloodOfConnectsLeavesTheOwnersAndRootsOpeningsInPlace) {
  constexpr uid_t owner = 61'001, other = 61'002;
  constexpr std::uint16_t closed = 7060;
  const std::uint16_t rootPort = connectAs(cgroup_->path(), netns_->name(), 0, 1, closed);
  auto ownersEnds = loopbackEnds(clientNamespace_, "127.0.0.1", 0, closed);
  ownersEnds.uid = owner;
  ConnectRecord::Opening found;
  // The filter meets the owner (a queued flow of theirs) before the flood.
  EXPECT_FALSE(record_->find(ownersEnds, found));
  ownersEnds.localPort = connectAs(cgroup_->path(), netns_->name(), owner, 1, closed);
  ASSERT_NE(rootPort, 0);
  ASSERT_NE(ownersEnds.localPort, 0);
  const std::uint16_t othersLast = connectAs(cgroup_->path(), netns_->name(), other, 20'000, closed);
  ASSERT_NE(othersLast, 0);

  auto rootsEnds = loopbackEnds(clientNamespace_, "127.0.0.1", rootPort, closed);
  rootsEnds.uid = 0;
  ASSERT_TRUE(record_->find(rootsEnds, found)) << "root's opening was made room for";
  EXPECT_EQ(found.sender.uid, 0u);
  ASSERT_TRUE(record_->find(ownersEnds, found)) << "the owner's opening was made room for";
  EXPECT_EQ(found.sender.uid, owner);
  auto othersEnds = loopbackEnds(clientNamespace_, "127.0.0.1", othersLast, closed);
  othersEnds.uid = other;
  ASSERT_TRUE(record_->find(othersEnds, found)) << "the flooding user's newest opening is kept";
  EXPECT_EQ(found.sender.uid, other);
}

// An opening the kernel could not hand on (its reports full: many connects, none of them queued,
// since the filter last looked) is named by its own tasks, never by an older opening on the same
// ends that the filter had read already.
TEST_F(ConnectRecordTest, AnOpeningWhoseReportWasLostIsNeverNamedByAnOlderOneOnTheSameEnds) {
  constexpr std::uint16_t closed = 7062, localPort = 41'062;
  pid_t first = 0, second = 0;
  ASSERT_EQ(connectAs(cgroup_->path(), netns_->name(), 0, 1, closed, localPort, &first), localPort);
  const auto ends = loopbackEnds(clientNamespace_, "127.0.0.1", localPort, closed);
  ConnectRecord::Opening found;
  // Another flow's lookup reads the first opening's report and leaves it unasked.
  EXPECT_FALSE(record_->find(loopbackEnds(clientNamespace_, "127.0.0.1", 1, closed), found));
  // More openings than the reports hold, then the same ends again from another process.
  ASSERT_NE(connectAs(cgroup_->path(), netns_->name(), 0, 8'000, closed + 1), 0);
  ASSERT_EQ(connectAs(cgroup_->path(), netns_->name(), 0, 1, closed, localPort, &second), localPort);
  ASSERT_NE(first, second);
  ASSERT_TRUE(record_->find(ends, found));
  EXPECT_EQ(found.sender.pid, second);
  ASSERT_TRUE(found.connector.has_value());
  EXPECT_EQ(found.connector->pid, second);
  // Every later opening is read from the reports again, the newest on its ends.
  pid_t third = 0;
  ASSERT_EQ(connectAs(cgroup_->path(), netns_->name(), 0, 1, closed, localPort, &third), localPort);
  ASSERT_TRUE(record_->find(ends, found));
  EXPECT_EQ(found.sender.pid, third);
}

// Connects in any other network namespace than the loading filter's are recorded nowhere, so they
// take none of its room.
TEST_F(ConnectRecordTest, ConnectsOfAnotherNetworkNamespaceAreNotRecorded) {
  testing::NetworkNamespace elsewhere;
  ASSERT_TRUE(elsewhere.valid()) << elsewhere.error();
  std::uint64_t elsewhereCookie = 0;
  {
    InsideNamespace inside(elsewhere.name());
    ASSERT_TRUE(inside.entered());
    elsewhereCookie = ConnectFastPath::networkNamespaceCookie();
  }
  const std::uint16_t port = connectAs(cgroup_->path(), elsewhere.name(), 0, 1, 7061);
  ASSERT_NE(port, 0);
  ConnectRecord::Opening found;
  EXPECT_FALSE(record_->find(loopbackEnds(elsewhereCookie, "127.0.0.1", port, 7061), found));
  // The same connect in the filter's namespace is.
  const std::uint16_t own = connectAs(cgroup_->path(), netns_->name(), 0, 1, 7061);
  EXPECT_TRUE(record_->find(loopbackEnds(clientNamespace_, "127.0.0.1", own, 7061), found));
}

TEST(ConnectRecord, RefusesWhatItCannotRecordWithASentence) {
  testing::TempFolder folder;
  const auto loaded = ConnectRecord::load(folder.path());
  ASSERT_FALSE(loaded);
  if (!ConnectRecord::built()) {
    EXPECT_EQ(loaded.error(), "The kernel's connect record was not built.");
    return;
  }
  EXPECT_NE(loaded.error().find("is not one"), std::string::npos) << loaded.error();
}

// --- The kernel's record of a queued connect, joined to the netfilter host

// The real socket lookup, counting the searches for a socket's holders.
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
  std::vector<pid_t> holderPIDs(const QueuedPacket& packet, std::uint64_t ticket) override {
    ++searches_;
    return inner_.holderPIDs(packet, ticket);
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

// ConnectRecord as the host sees it, as the filter's entry adapts it: devices in stat's form. An
// opening is looked up only once `ready` holds (or a few seconds passed), so a test can change the
// connecting process before its flow is judged.
class HostRecord final : public ConnectingTasks {
 public:
  HostRecord(ConnectRecord& record, std::function<bool()> ready) : record_(record), ready_(std::move(ready)) {}

  bool opening(const ConnectionTuple& connection, std::optional<std::uint32_t> socketUID, Opening& into) override {
    testing::eventually([&] { return ready_(); }, std::chrono::milliseconds(5));
    return record_.find({ConnectFastPath::networkNamespaceCookie(), connection.family, connection.source,
                         connection.sourcePort, connection.destination, connection.destinationPort, socketUID},
                        into);
  }

 private:
  ConnectRecord& record_;
  const std::function<bool()> ready_;
};

// The token of the code `path` names as a process running it would have it.
std::optional<AuditToken> tokenOfFile(pid_t pid, std::uint64_t startTime, const std::filesystem::path& path) {
  struct ::stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return AuditToken{pid, startTime, static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// On a real queue, a client's queued connect is named by the kernel's record of its connect: no
// search for the socket's holders, no scan of /proc, and its parent (this test) as the kernel read
// it then. A client that runs another program after its connect and before its flow is judged is
// still named as the program that called connect().
TEST_F(ConnectRecordTest, AQueuedConnectIsNamedByTheKernelsRecordWithoutASearchForItsHolders) {
  // Judged, once asked to wait, only when a process of the test's cgroup runs /bin/sleep.
  const std::filesystem::path sleeper = std::filesystem::canonical("/bin/sleep");
  const std::filesystem::path procs = cgroup_->path() / "cgroup.procs";
  std::atomic<bool> waitForSleeper{false};
  auto owners = std::make_shared<CountingOwners>();
  auto record = std::make_shared<HostRecord>(*record_, [&] {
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
    InsideNamespace inside(netns_->name());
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
    settings.connectingTasks = record;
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

  const testing::ClientRun recorded =
      testing::runClient(client_, cgroup_->path(), netns_->name(), {{"tcp", "127.0.0.1", port}});
  ASSERT_EQ(recorded.steps, (std::vector<StepResult>{{0, 0}}));
  ASSERT_EQ(outbound().size(), 1u);
  EXPECT_EQ(tokenOf(outbound()[0]), tokenOfFile(recorded.pid, recorded.startTime, client_));
  ASSERT_EQ(recorded.parentPID, ::getpid());
  EXPECT_EQ(AuditToken::fromBytes(outbound()[0].decidedParentAuditToken),
            tokenOfFile(recorded.parentPID, recorded.parentStartTime, "/proc/self/exe"));
  EXPECT_TRUE(outbound()[0].otherProgramAuditTokens.empty());
  EXPECT_EQ(owners->searches(), 0);
  EXPECT_EQ(owners->wholeScans(), 0u);
  EXPECT_EQ(owners->tableReads(), 0u);

  // Judged only once the client runs /bin/sleep, which holds the socket it connected.
  waitForSleeper = true;
  const testing::ClientRun execed =
      testing::runClient(client_, cgroup_->path(), netns_->name(), {{"tcp-then-exec", "127.0.0.1", port}});
  ASSERT_EQ(execed.steps, (std::vector<StepResult>{{EINPROGRESS, 0}}));
  ASSERT_TRUE(testing::eventually([&] { return outbound().size() == 2; }));
  EXPECT_EQ(tokenOf(outbound()[1]), tokenOfFile(execed.pid, execed.startTime, client_));
  EXPECT_NE(tokenOf(outbound()[1]), tokenOfFile(execed.pid, execed.startTime, sleeper));
  EXPECT_EQ(owners->searches(), 0);
  host->stop();
}

}  // namespace
}  // namespace corvane
