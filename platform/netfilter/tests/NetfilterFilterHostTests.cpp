#include "corvane/platform/netfilter/NetfilterFilterHost.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

#include "Eventually.hpp"
#include "FakeFilterHostDelegate.hpp"
#include "FakeNetfilterKernel.hpp"
#include "corvane/platform/AuditToken.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/ProcCodeIdentitySource.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"
#include "corvane/platform/netfilter/DecidedFlowPath.hpp"
#include "corvane/platform/netfilter/LinuxNetfilterKernel.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"
#include "corvane/platform/sim/SimulatedCodeIdentitySource.hpp"
#include "corvane/testsupport/NetworkNamespace.hpp"

namespace corvane {
namespace {

using testing::FakeFilterHostDelegate;
using testing::FakeNetfilterKernel;
using Kind = NewFlowVerdict::Kind;
using namespace std::chrono_literals;

// The shared fake for the six handlers (it cannot be subclassed), plus the two handlers of
// hosts that see only byte counts.
class CountingDelegate final : public FilterHostDelegate {
 public:
  struct Counts {
    Uuid flow;
    std::uint64_t sent = 0;
    std::uint64_t received = 0;

    bool operator==(const Counts&) const = default;
  };

  FakeFilterHostDelegate fake;
  // Set before the host starts.
  std::function<bool(const Uuid&)> onShouldCut = [](const Uuid&) { return false; };
  std::function<void(const Counts&)> onCounts = [](const Counts&) {};

  // Set before the host starts; by default nothing is judged at once.
  std::function<std::optional<NewFlowVerdict>(const NewFlow&)> onNewFlowAtOnce = [](const NewFlow&) {
    return std::optional<NewFlowVerdict>();
  };

  NewFlowVerdict handleNewFlow(const NewFlow& flow) override { return fake.handleNewFlow(flow); }
  std::optional<NewFlowVerdict> handleNewFlowAtOnce(const NewFlow& flow) override {
    {
      std::lock_guard lock(mutex_);
      atOnce_.push_back({flow, std::this_thread::get_id()});
    }
    return onNewFlowAtOnce(flow);
  }
  DataVerdict handleOutboundData(const Uuid& flow, std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    return fake.handleOutboundData(flow, offset, bytes);
  }
  DataVerdict handleInboundData(const Uuid& flow, std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    return fake.handleInboundData(flow, offset, bytes);
  }
  DataVerdict handleOutboundDataComplete(const Uuid& flow) override { return fake.handleOutboundDataComplete(flow); }
  DataVerdict handleInboundDataComplete(const Uuid& flow) override { return fake.handleInboundDataComplete(flow); }
  void filterStopped(FilterStopReason reason) override { fake.filterStopped(reason); }
  void handleFlowByteCounts(const Uuid& flow, std::uint64_t sent, std::uint64_t received) override {
    {
      std::lock_guard lock(mutex_);
      counts_.push_back({flow, sent, received});
    }
    onCounts({flow, sent, received});
  }
  bool shouldCutFlow(const Uuid& flow) override {
    {
      std::lock_guard lock(mutex_);
      cutQuestions_.push_back(flow);
    }
    return onShouldCut(flow);
  }
  NewFlowVerdict handleDecidedFlow(const NewFlow& flow, bool allowed) override {
    std::lock_guard lock(mutex_);
    decided_.emplace_back(flow, allowed);
    return allowed ? NewFlowVerdict::filterData(true, 1 << 16, true, 1 << 16) : NewFlowVerdict::drop();
  }
  // The flows the kernel fast path answered, with their answers.
  std::vector<std::pair<NewFlow, bool>> decided() const {
    std::lock_guard lock(mutex_);
    return decided_;
  }

  std::vector<Counts> counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
  }
  std::vector<Uuid> cutQuestions() const {
    std::lock_guard lock(mutex_);
    return cutQuestions_;
  }
  // The flows offered at once, with the thread each came on.
  std::vector<std::pair<NewFlow, std::thread::id>> atOnce() const {
    std::lock_guard lock(mutex_);
    return atOnce_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<NewFlow, std::thread::id>> atOnce_;
  std::vector<Counts> counts_;
  std::vector<Uuid> cutQuestions_;
  std::vector<std::pair<NewFlow, bool>> decided_;
};

// The kernel fast path as the host sees it: programs by pid (keyed by the versions their processes
// run), an epoch, and what it was told.
class FakeFastPath final : public DecidedFlowPath {
 public:
  explicit FakeFastPath(std::shared_ptr<SimulatedCodeIdentitySource> identities) : identities_(std::move(identities)) {}

  struct Remembered {
    std::string program;
    Destination destination;
    bool allowed = false;
    std::chrono::nanoseconds lifetime{};
    std::uint64_t judgedAt = 0;

    bool operator==(const Remembered&) const = default;
  };

  void setProgram(pid_t pid, std::string program) {
    std::lock_guard lock(mutex_);
    programs_[pid] = std::move(program);
  }
  std::optional<std::string> program(const ExecutableVersion& executable) const override {
    std::lock_guard lock(mutex_);
    for (const auto& [pid, program] : programs_) {
      const std::optional<CodeIdentitySource::RunningProgram> running = identities_->runningProgram(pid);
      if (running && running->executable == executable) return program;
    }
    return std::nullopt;
  }
  std::uint64_t epoch() const override { return epoch_.load(); }
  bool remember(const std::string& program, const Destination& destination, bool allowed,
                std::chrono::nanoseconds lifetime, std::uint64_t judgedAt) override {
    std::lock_guard lock(mutex_);
    remembered_.push_back({program, destination, allowed, lifetime, judgedAt});
    return true;
  }
  void forgetAll() override {
    ++epoch_;
    ++forgets_;
  }
  void onReport(std::function<void(const Report&)> report) override {
    std::lock_guard lock(mutex_);
    report_ = std::move(report);
  }
  // As the kernel reports an answered flow, on the caller's thread: a pass of the reader that
  // found that one report.
  void report(const Report& flow) {
    if (auto report = underLock(report_)) report(flow);
    ++passes_;
  }
  void onOpening(std::function<void(const Opening&)> opening) override {
    std::lock_guard lock(mutex_);
    opening_ = std::move(opening);
  }
  // As the kernel reports a reported socket's SYN, in the same pass as its report.
  void open(const Opening& opening) {
    if (auto call = underLock(opening_)) call(opening);
  }
  std::uint64_t readPasses() const override { return passes_.load(); }
  // Passes of the reader that found no report: every report made before is in.
  void readAll() { passes_ += 2; }
  std::vector<Remembered> remembered() const { return underLock(remembered_); }
  int forgets() const { return forgets_.load(); }

 private:
  // A copy of a member, so a callback is called without the lock held.
  template <typename T>
  T underLock(const T& member) const {
    std::lock_guard lock(mutex_);
    return member;
  }
  const std::shared_ptr<SimulatedCodeIdentitySource> identities_;
  mutable std::mutex mutex_;
  std::map<pid_t, std::string> programs_;
  std::vector<Remembered> remembered_;
  std::function<void(const Report&)> report_;
  std::function<void(const Opening&)> opening_;
  std::atomic<std::uint64_t> epoch_{0};
  std::atomic<int> forgets_{0};
  std::atomic<std::uint64_t> passes_{0};
};

// Owners by the local port of the packet's socket.
class FakeSocketOwners final : public SocketOwnerSource {
 public:
  void set(std::uint16_t localPort, pid_t pid) {
    std::lock_guard lock(mutex_);
    pids_[localPort] = pid;
  }
  // The owner of the socket on that port is found at once too.
  void setAtOnce(std::uint16_t localPort) {
    std::lock_guard lock(mutex_);
    atOnce_.insert(localPort);
  }
  std::uint64_t ticket() override { return ++tickets_; }
  std::optional<pid_t> ownerPID(const QueuedPacket& packet, std::uint64_t) override {
    std::lock_guard lock(mutex_);
    ++asked_[localPort(packet)];
    auto found = pids_.find(localPort(packet));
    if (found == pids_.end()) return std::nullopt;
    return found->second;
  }
  std::optional<pid_t> ownerPIDAtOnce(const QueuedPacket& packet) override {
    {
      std::lock_guard lock(mutex_);
      if (!atOnce_.contains(localPort(packet))) {
        ++asked_[localPort(packet)];
        return std::nullopt;
      }
    }
    return ownerPID(packet, 0);
  }
  // How many times the owner of the socket on that port was asked for, either way.
  int asked(std::uint16_t localPort) {
    std::lock_guard lock(mutex_);
    return asked_[localPort];
  }

 private:
  static std::uint16_t localPort(const QueuedPacket& packet) {
    return packet.hook == QueuedPacket::Hook::output ? packet.connection.sourcePort : packet.connection.destinationPort;
  }

  std::set<std::uint16_t> atOnce_;
  std::mutex mutex_;
  std::map<std::uint16_t, pid_t> pids_;
  std::map<std::uint16_t, int> asked_;
  std::atomic<std::uint64_t> tickets_{0};
};

// The kernel's record of each connection's opening, set by hand; counts the lookups.
class FakeConnectingTasks final : public ConnectingTasks {
 public:
  void set(const ConnectionTuple& connection, Opening opening) {
    std::lock_guard lock(mutex_);
    openings_[connection] = std::move(opening);
  }
  bool opening(const ConnectionTuple& connection, std::optional<std::uint32_t>, Opening& into) override {
    std::lock_guard lock(mutex_);
    ++lookups_;
    auto found = openings_.find(connection);
    if (found == openings_.end()) return false;
    into = found->second;
    return true;
  }
  void setDatagram(const ConnectionTuple& connection, Task sender) {
    std::lock_guard lock(mutex_);
    datagrams_[connection] = std::move(sender);
  }
  bool datagramSender(const ConnectionTuple& connection, std::optional<std::uint32_t>, Task& into) override {
    std::lock_guard lock(mutex_);
    auto found = datagrams_.find(connection);
    if (found == datagrams_.end()) return false;
    into = found->second;
    datagrams_.erase(found);
    return true;
  }
  int lookups() const {
    std::lock_guard lock(mutex_);
    return lookups_;
  }

 private:
  mutable std::mutex mutex_;
  std::map<ConnectionTuple, Opening> openings_;
  std::map<ConnectionTuple, Task> datagrams_;
  int lookups_ = 0;
};

ConnectingTasks::Task recordedTask(const AuditToken& token) {
  ConnectingTasks::Task task;
  task.pid = token.pid;
  task.startTime = token.startTime;
  task.executable = {token.executableDevice, token.executableInode, 0};
  return task;
}

// An opening whose connect() and SYN one task made.
ConnectingTasks::Opening recordedOpening(const AuditToken& token) {
  ConnectingTasks::Opening opening;
  opening.connector = recordedTask(token);
  opening.sender = recordedTask(token);
  return opening;
}

std::vector<std::uint8_t> bytesOf(const AuditToken& token) {
  const AuditToken::Bytes bytes = token.bytes();
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

ConnectionTuple tuple(int family, int protocol, const char* source, std::uint16_t sourcePort, const char* destination,
                      std::uint16_t destinationPort) {
  ConnectionTuple connection;
  connection.family = static_cast<std::uint8_t>(family);
  connection.protocol = static_cast<std::uint8_t>(protocol);
  EXPECT_EQ(::inet_pton(family, source, connection.source.data()), 1);
  EXPECT_EQ(::inet_pton(family, destination, connection.destination.data()), 1);
  connection.sourcePort = sourcePort;
  connection.destinationPort = destinationPort;
  return connection;
}

ConnectionTuple tcp(std::uint16_t sourcePort, std::uint16_t destinationPort = 443) {
  return tuple(AF_INET, IPPROTO_TCP, "10.0.0.2", sourcePort, "93.184.216.34", destinationPort);
}
ConnectionTuple udp(std::uint16_t sourcePort, std::uint16_t destinationPort = 53) {
  return tuple(AF_INET, IPPROTO_UDP, "10.0.0.2", sourcePort, "9.9.9.9", destinationPort);
}

QueuedPacket packet(std::uint32_t id, const ConnectionTuple& connection, std::vector<std::uint8_t> payload = {},
                    QueuedPacket::Hook hook = QueuedPacket::Hook::output) {
  QueuedPacket p;
  p.packetId = id;
  p.hook = hook;
  p.connection = connection;
  p.uid = 1000;
  p.payload = std::move(payload);
  // A TCP packet is its connection's SYN, carrying its payload as Fast Open does.
  if (connection.protocol == IPPROTO_TCP) p.tcp = TCPSegmentHeader{1000, true, false, false};
  return p;
}

// The answer of a provider that watches a flow's bytes and byte counts.
NewFlowVerdict watchEverything(const NewFlow&) { return NewFlowVerdict::filterData(true, 1 << 16, true, 1 << 16); }

const FakeNetfilterKernel::Verdict accepted(std::uint32_t id) {
  return {id, PacketVerdict::accept, netfilter_marks::allowed};
}
const FakeNetfilterKernel::Verdict rejected(std::uint32_t id) {
  return {id, PacketVerdict::reject, netfilter_marks::denied};
}
const FakeNetfilterKernel::Verdict droppedDenied(std::uint32_t id) {
  return {id, PacketVerdict::drop, netfilter_marks::denied};
}
const FakeNetfilterKernel::Verdict droppedUnjudged(std::uint32_t id) { return {id, PacketVerdict::drop, std::nullopt}; }

// A verdict the kernel fast path may keep for `lifetime`.
NewFlowVerdict lasting(NewFlowVerdict verdict, std::chrono::nanoseconds lifetime) {
  verdict.kernelLifetime = lifetime;
  return verdict;
}

class NetfilterFilterHostTest : public ::testing::Test {
 protected:
  NetfilterFilterHostTest() {
    settings.clock = clock;
    settings.scheduler = scheduler;
    browser = identities->start(4242, "/usr/bin/browser", 1, 777);
    owners->set(50000, 4242);
  }

  // Starts the host; the delegate's answers must be set before.
  NetfilterFilterHost& start() {
    host = std::make_unique<NetfilterFilterHost>(kernel, identities, owners, settings);
    EXPECT_TRUE(host->start(delegate).has_value());
    return *host;
  }
  // Hands a packet in and waits for the host to finish with it.
  void queue(QueuedPacket p) {
    kernel->queue(std::move(p));
    host->waitUntilIdle();
  }
  void pollAndWait() {
    host->poll();
    host->waitUntilIdle();
  }
  Uuid onlyFlow() const {
    const std::vector<NewFlow> flows = delegate->fake.flows();
    EXPECT_EQ(flows.size(), 1u);
    return flows.empty() ? Uuid{} : flows.front().identifier;
  }
  std::vector<FakeFilterHostDelegate::Completion> completionsOf(const Uuid& flow) const {
    std::vector<FakeFilterHostDelegate::Completion> found;
    for (const auto& completion : delegate->fake.completions()) {
      if (completion.flow == flow) found.push_back(completion);
    }
    return found;
  }
  // A fast path in the host's settings that knows pid 4242 as "browser-v1".
  std::shared_ptr<FakeFastPath> browserFastPath() {
    auto fastPath = std::make_shared<FakeFastPath>(identities);
    fastPath->setProgram(4242, "browser-v1");
    settings.fastPath = fastPath;
    return fastPath;
  }
  // Every new flow allowed with its data watched, for 30 s.
  void allowEveryFlow() {
    delegate->fake.onNewFlow = [](const NewFlow&) {
      return lasting(NewFlowVerdict::filterData(true, 1 << 16, true, 1 << 16), 30s);
    };
  }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{1000});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  std::shared_ptr<FakeNetfilterKernel> kernel = std::make_shared<FakeNetfilterKernel>();
  std::shared_ptr<SimulatedCodeIdentitySource> identities = std::make_shared<SimulatedCodeIdentitySource>();
  std::shared_ptr<FakeSocketOwners> owners = std::make_shared<FakeSocketOwners>();
  std::shared_ptr<CountingDelegate> delegate = std::make_shared<CountingDelegate>();
  NetfilterFilterHost::Settings settings;
  AuditToken browser;
  std::unique_ptr<NetfilterFilterHost> host;
};

TEST_F(NetfilterFilterHostTest, IsNotMadeWithoutItsClockOrItsScheduler) {
  NetfilterFilterHost::Settings noClock = settings;
  noClock.clock.reset();
  EXPECT_THROW(NetfilterFilterHost(kernel, identities, owners, noClock), std::invalid_argument);
  NetfilterFilterHost::Settings noScheduler = settings;
  noScheduler.scheduler.reset();
  EXPECT_THROW(NetfilterFilterHost(kernel, identities, owners, noScheduler), std::invalid_argument);
  EXPECT_NO_THROW(NetfilterFilterHost(kernel, identities, owners, settings));
}

TEST_F(NetfilterFilterHostTest, AllowedFlowIsDescribedMarkedAllowedAndAccepted) {
  struct Case {
    const char* name;
    QueuedPacket packet;
    NewFlow expected;
  };
  const AuditToken::Bytes bytes = browser.bytes();
  const std::vector<std::uint8_t> token(bytes.begin(), bytes.end());
  NewFlow outbound;
  outbound.sourceAppAuditToken = outbound.sourceProcessAuditToken = token;
  outbound.remoteEndpoint = FilterEndpoint{"93.184.216.34", 443};
  outbound.localEndpoint = FilterEndpoint{"10.0.0.2", 50000};
  outbound.socketProtocol = IPPROTO_TCP;
  outbound.direction = FilterFlowDirection::outbound;
  // The socket's uid, as the queue gave it with the packet.
  outbound.uid = 1000;
  NewFlow inbound;
  inbound.sourceAppAuditToken = inbound.sourceProcessAuditToken = token;
  inbound.remoteEndpoint = FilterEndpoint{"2001:db8::9", 40000};
  inbound.localEndpoint = FilterEndpoint{"2001:db8::1", 50000};
  inbound.socketProtocol = IPPROTO_UDP;
  inbound.direction = FilterFlowDirection::inbound;
  inbound.uid = 1000;
  // A socket's own mark (a relay's SO_MARK) is how the filter knows its own connections.
  QueuedPacket markedPacket = packet(3, tcp(50001));
  markedPacket.packetMark = 0x63770000;
  NewFlow marked = outbound;
  marked.localEndpoint = FilterEndpoint{"10.0.0.2", 50001};
  marked.packetMark = 0x63770000;
  // Addresses with parts of one, two and three digits and with zeros, each written as inet_ntop would.
  NewFlow digits = outbound;
  digits.remoteEndpoint = FilterEndpoint{"255.9.0.100", 8080};
  digits.localEndpoint = FilterEndpoint{"0.10.200.7", 50002};
  const std::vector<Case> cases = {
      {"outbound TCP v4", packet(1, tcp(50000)), outbound},
      {"outbound TCP v4, parts of every width",
       packet(4, tuple(AF_INET, IPPROTO_TCP, "0.10.200.7", 50002, "255.9.0.100", 8080)), digits},
      {"inbound UDP v6",
       packet(2, tuple(AF_INET6, IPPROTO_UDP, "2001:db8::9", 40000, "2001:db8::1", 50000), {},
              QueuedPacket::Hook::input),
       inbound},
      {"outbound TCP of a marked socket", markedPacket, marked},
  };
  owners->set(50001, 4242);
  owners->set(50002, 4242);
  start();
  for (const Case& c : cases) queue(c.packet);

  const std::vector<NewFlow> flows = delegate->fake.flows();
  ASSERT_EQ(flows.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    NewFlow expected = cases[i].expected;
    expected.identifier = flows[i].identifier;
    // The host runs a verdict's bookkeeping once the verdict is sent.
    expected.answersFirst = true;
    EXPECT_EQ(flows[i], expected) << cases[i].name;
    EXPECT_EQ(kernel->verdictsOf(cases[i].packet.packetId), std::vector{accepted(cases[i].packet.packetId)})
        << cases[i].name;
  }
  EXPECT_NE(flows[0].identifier, flows[1].identifier);
  EXPECT_EQ(flows[0].packetMark, 0u);
}

// A verdict's bookkeeping (its afterAnswer) runs once, after the held packet's verdict went to the
// kernel, but before the delegate reads any of the flow's bytes and before the verdict is given to
// the kernel fast path.
TEST_F(NetfilterFilterHostTest, AVerdictsBookkeepingRunsOnceAfterItsAnswerAndBeforeWhatFollowsIt) {
  struct Case {
    const char* name;
    NewFlowVerdict verdict;
    std::vector<std::uint8_t> payload;
    // Sent when the bookkeeping ran, and in the end.
    std::vector<FakeNetfilterKernel::Verdict> sentBefore, sent;
  };
  const NewFlowVerdict watched = NewFlowVerdict::filterData(true, 1 << 16, true, 1 << 16);
  const std::vector<Case> cases{
      {"allowed", lasting(NewFlowVerdict::allow(), 30s), {}, {accepted(1)}, {accepted(1)}},
      {"denied", lasting(NewFlowVerdict::drop(), 30s), {}, {rejected(1)}, {rejected(1)}},
      {"allowed with bytes in its SYN", lasting(watched, 30s), {1, 2, 3}, {}, {accepted(1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kernel = std::make_shared<FakeNetfilterKernel>();
    delegate = std::make_shared<CountingDelegate>();
    const std::shared_ptr<FakeFastPath> fastPath = browserFastPath();
    std::atomic<int> kept{0};
    std::vector<FakeNetfilterKernel::Verdict> sentBefore;
    std::size_t chunksBefore = 99, rememberedBefore = 99;
    delegate->fake.onNewFlow = [&](const NewFlow& flow) {
      EXPECT_TRUE(flow.answersFirst);
      NewFlowVerdict verdict = c.verdict;
      verdict.afterAnswer = [&] {
        ++kept;
        sentBefore = kernel->verdictsOf(1);
        chunksBefore = delegate->fake.chunks().size();
        rememberedBefore = fastPath->remembered().size();
      };
      return verdict;
    };
    start();
    queue(packet(1, tcp(50000), c.payload));
    EXPECT_EQ(kept.load(), 1);
    EXPECT_EQ(sentBefore, c.sentBefore);
    EXPECT_EQ(chunksBefore, 0u);
    EXPECT_EQ(rememberedBefore, 0u);
    EXPECT_EQ(kernel->verdictsOf(1), c.sent);
    EXPECT_EQ(delegate->fake.chunks().size(), c.payload.empty() ? 0u : 1u);
    host->stop();
    host.reset();
  }
}

// The reader judges a flow itself only when its owner is found at once and the delegate answers
// at once; otherwise a worker asks handleNewFlow, with the same description. A delegate that
// throws refuses the flow.
TEST_F(NetfilterFilterHostTest, FlowsWhoseAnswersAreAtHandAreJudgedOnTheReaderTheOthersOnAWorker) {
  struct Case {
    const char* name;
    bool ownerAtOnce;
    // What the delegate answers at once: allow, drop, none, or a throw (nullptr).
    std::optional<std::optional<NewFlowVerdict>> atOnce;
    bool offeredAtOnce;
    bool askedOnWorker;
    FakeNetfilterKernel::Verdict verdict;
  };
  const std::vector<Case> cases = {
      {"allowed at once", true, NewFlowVerdict::allow(), true, false, accepted(1)},
      {"refused at once", true, NewFlowVerdict::drop(), true, false, rejected(1)},
      {"not at hand for the delegate", true, std::optional<NewFlowVerdict>(), true, true, accepted(1)},
      {"owner not found at once", false, NewFlowVerdict::drop(), false, true, accepted(1)},
      {"delegate throws", true, std::nullopt, true, false, rejected(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedLogCapture logs;
    kernel = std::make_shared<FakeNetfilterKernel>();
    delegate = std::make_shared<CountingDelegate>();
    owners = std::make_shared<FakeSocketOwners>();
    owners->set(50000, 4242);
    // Found at once: the kernel recorded who connected.
    auto record = std::make_shared<FakeConnectingTasks>();
    if (c.ownerAtOnce) record->set(tcp(50000), recordedOpening(browser));
    settings.connectingTasks = record;
    delegate->onNewFlowAtOnce = [&](const NewFlow&) -> std::optional<NewFlowVerdict> {
      if (!c.atOnce) throw std::runtime_error("broken provider");
      return *c.atOnce;
    };
    start();
    queue(packet(1, tcp(50000)));

    const auto offered = delegate->atOnce();
    ASSERT_EQ(offered.size(), c.offeredAtOnce ? 1u : 0u);
    const std::vector<NewFlow> asked = delegate->fake.flows();
    ASSERT_EQ(asked.size(), c.askedOnWorker ? 1u : 0u);
    if (!offered.empty()) {
      EXPECT_EQ(offered[0].second, std::this_thread::get_id()) << "offered on the kernel's thread";
      const AuditToken::Bytes token = browser.bytes();
      EXPECT_EQ(offered[0].first.sourceAppAuditToken, std::vector<std::uint8_t>(token.begin(), token.end()));
      if (!asked.empty()) {
        EXPECT_EQ(asked[0], offered[0].first);
      }
    }
    EXPECT_EQ(kernel->verdictsOf(1), std::vector{c.verdict});
    EXPECT_EQ(logs.sink().contains("provider failed on a new flow, which is dropped"), !c.atOnce.has_value());
    host->stop();
  }
}

TEST_F(NetfilterFilterHostTest, AFlowPausedAtOnceIsHeldUntilResumedAndNoWorkerJudgesIt) {
  auto record = std::make_shared<FakeConnectingTasks>();
  record->set(tcp(50000), recordedOpening(browser));
  settings.connectingTasks = record;
  delegate->onNewFlowAtOnce = [](const NewFlow&) { return std::optional(NewFlowVerdict::pause()); };
  start();
  queue(packet(1, tcp(50000)));
  queue(packet(2, tcp(50000)));  // its retransmit waits with it
  EXPECT_TRUE(kernel->verdicts().empty());
  ASSERT_EQ(delegate->atOnce().size(), 1u);
  host->resumeFlow(delegate->atOnce()[0].first.identifier, NewFlowVerdict::allow());
  host->waitUntilIdle();
  EXPECT_EQ(kernel->verdicts(), (std::vector{accepted(1), accepted(2)}));
  EXPECT_TRUE(delegate->fake.flows().empty());
}

// A packet with others queued behind it, or a host told not to judge on the reader, goes to a
// worker even when its answers are at hand, so verdicts under load are given side by side.
TEST_F(NetfilterFilterHostTest, AFlowWithPacketsWaitingBehindItOrAHostNotJudgingOnTheReaderGoesToAWorker) {
  struct Case {
    const char* name;
    bool judgeOnReader;
    bool moreWaiting;
  };
  for (const Case& c : {Case{"packets waiting", true, true}, Case{"not judging on the reader", false, false}}) {
    SCOPED_TRACE(c.name);
    kernel = std::make_shared<FakeNetfilterKernel>();
    delegate = std::make_shared<CountingDelegate>();
    settings.judgeOnReader = c.judgeOnReader;
    auto record = std::make_shared<FakeConnectingTasks>();
    record->set(tcp(50000), recordedOpening(browser));
    settings.connectingTasks = record;
    delegate->onNewFlowAtOnce = [](const NewFlow&) { return std::optional(NewFlowVerdict::drop()); };
    start();
    QueuedPacket first = packet(1, tcp(50000));
    first.moreWaiting = c.moreWaiting;
    queue(first);
    EXPECT_TRUE(delegate->atOnce().empty());
    EXPECT_EQ(delegate->fake.flows().size(), 1u);
    EXPECT_EQ(kernel->verdictsOf(1), std::vector{accepted(1)});
    host->stop();
  }
}

// Where the redirect's owners are shared: the owner found for a connection the redirect takes is
// left for the proxy host; the loopback leg to a proxy listener is judged at once with no owner
// asked for (the proxy host finds it by the original destination); anything else is not kept.
TEST_F(NetfilterFilterHostTest, OwnersOfRedirectedConnectionsAreLeftForTheProxyAndItsListenerLegIsNotLookedUp) {
  constexpr std::uint16_t listener = 40123;
  auto redirected =
      std::make_shared<RedirectedFlowOwners>(RedirectedFlowOwners::Settings{.clock = std::make_shared<SystemClock>()});
  const std::vector<std::uint16_t> ports{443};
  const std::vector<std::uint16_t> listeners{listener, 40124};
  redirected->watch(ports, 1000, 0x63770000, listeners);
  settings.redirectedOwners = redirected;
  auto record = std::make_shared<FakeConnectingTasks>();
  settings.connectingTasks = record;
  for (const std::uint16_t port : {50000, 50001, 50002}) {
    owners->set(port, 4242);
    record->set(tuple(AF_INET, IPPROTO_TCP, "10.0.0.2", port, port == 50001 ? "127.0.0.1" : "93.184.216.34",
                      port == 50001   ? listener
                      : port == 50000 ? 443
                                      : 8443),
                recordedOpening(browser));
  }
  delegate->onNewFlowAtOnce = [](const NewFlow&) { return std::optional(NewFlowVerdict::allow()); };
  start();
  queue(packet(1, tcp(50000)));
  queue(packet(2, tuple(AF_INET, IPPROTO_TCP, "10.0.0.2", 50001, "127.0.0.1", listener)));
  queue(packet(3, tcp(50002, 8443)));

  EXPECT_EQ(redirected->take(tcp(50000)), (RedirectedFlowOwners::Owner{4242, 1000}));
  EXPECT_EQ(owners->asked(50000), 0) << "named by the kernel's record";
  EXPECT_EQ(owners->asked(50001), 0) << "the listener leg's owner was looked up";
  EXPECT_EQ(record->lookups(), 2) << "the listener leg's record was looked up";
  EXPECT_FALSE(redirected->take(tcp(50002, 8443)).has_value()) << "kept for a port the redirect leaves alone";
  const std::vector<std::pair<NewFlow, std::thread::id>> offered = delegate->atOnce();
  ASSERT_EQ(offered.size(), 3u);
  EXPECT_TRUE(offered[1].first.sourceAppAuditToken.empty());
  EXPECT_EQ(offered[1].first.remoteEndpoint, (FilterEndpoint{"127.0.0.1", listener}));
  EXPECT_TRUE(delegate->fake.flows().empty()) << "judged on a worker";
  for (const std::uint32_t id : {1u, 2u, 3u}) EXPECT_EQ(kernel->verdictsOf(id), std::vector{accepted(id)});
}

TEST_F(NetfilterFilterHostTest, FlowWithoutAKnownProcessHasEmptyTokens) {
  owners->set(50001, 9999);  // a pid the identity source does not know
  start();
  queue(packet(1, tcp(50001)));
  queue(packet(2, tcp(50002)));  // no process holds the socket
  const std::vector<NewFlow> flows = delegate->fake.flows();
  ASSERT_EQ(flows.size(), 2u);
  for (const NewFlow& flow : flows) {
    EXPECT_TRUE(flow.sourceAppAuditToken.empty());
    EXPECT_TRUE(flow.sourceProcessAuditToken.empty());
  }
}

TEST_F(NetfilterFilterHostTest, DenialRejectsTCPAndDropsUDPWhoseNextDatagramsAreRefusedUnasked) {
  delegate->fake.onNewFlow = [](const NewFlow&) { return NewFlowVerdict::drop(); };
  start();
  queue(packet(1, tcp(50000)));
  queue(packet(2, udp(50001)));
  queue(packet(3, udp(50001)));  // the next datagram of the refused socket
  queue(packet(4, udp(50001)));
  EXPECT_EQ(delegate->fake.flows().size(), 2u);
  EXPECT_EQ(kernel->verdicts(), (std::vector{rejected(1), droppedDenied(2), droppedDenied(3), droppedDenied(4)}));
  // The reset TCP connection is not remembered: nothing of it can reach the queue again.
  EXPECT_EQ(host->flowCount(), 1u);
}

// Once judged, a connection's packets no longer reach the queue: one that does on the same
// addresses and ports is a new connection (the ports were freed and taken again), judged as
// itself, while the old flow ends for the delegate if it was let through.
TEST_F(NetfilterFilterHostTest, APacketOnTheTupleOfAJudgedFlowOpensANewFlowJudgedAsItself) {
  struct Case {
    const char* name;
    ConnectionTuple connection;
    NewFlowVerdict first, second;
    FakeNetfilterKernel::Verdict expected;
    std::size_t firstCompletions;
  };
  const std::vector<Case> cases = {
      {"allowed TCP, then a refused program", tcp(50000), NewFlowVerdict::allow(), NewFlowVerdict::drop(), rejected(2),
       2},
      {"watched TCP, then a refused program", tcp(50000), NewFlowVerdict::filterData(true, 100, true, 100),
       NewFlowVerdict::drop(), rejected(2), 2},
      {"refused TCP, then an allowed program", tcp(50000), NewFlowVerdict::drop(), NewFlowVerdict::allow(), accepted(2),
       0},
      {"allowed UDP, then a refused program", udp(50000), NewFlowVerdict::allow(), NewFlowVerdict::drop(),
       droppedDenied(2), 2},
  };
  for (const Case& c : cases) {
    kernel = std::make_shared<FakeNetfilterKernel>();
    delegate = std::make_shared<CountingDelegate>();
    int asked = 0;
    delegate->fake.onNewFlow = [&](const NewFlow&) { return ++asked == 1 ? c.first : c.second; };
    start();
    queue(packet(1, c.connection));
    owners->set(50000, 4343);  // another program took the freed port
    queue(packet(2, c.connection));
    owners->set(50000, 4242);
    const std::vector<NewFlow> flows = delegate->fake.flows();
    ASSERT_EQ(flows.size(), 2u) << c.name;
    EXPECT_NE(flows[0].identifier, flows[1].identifier) << c.name;
    EXPECT_EQ(kernel->verdictsOf(2), std::vector{c.expected}) << c.name;
    EXPECT_EQ(completionsOf(flows[0].identifier).size(), c.firstCompletions) << c.name;
    EXPECT_TRUE(completionsOf(flows[1].identifier).empty()) << c.name;
    host->stop();
  }
}

// The refused answer of a datagram flow lasts deniedLifetime from its last datagram, whether or
// not the timer ran meanwhile; after it the next datagram is asked about again.
TEST_F(NetfilterFilterHostTest, ARefusedDatagramFlowKeepsItsAnswerForItsLifetimeAfterItsLastDatagram) {
  settings.deniedLifetime = 30s;
  delegate->fake.onNewFlow = [](const NewFlow&) { return NewFlowVerdict::drop(); };
  start();
  queue(packet(1, udp(50000)));
  clock->advance(20s);
  queue(packet(2, udp(50000)));
  clock->advance(20s);
  pollAndWait();
  queue(packet(3, udp(50000)));
  EXPECT_EQ(delegate->fake.flows().size(), 1u);
  clock->advance(31s);
  queue(packet(4, udp(50000)));
  EXPECT_EQ(delegate->fake.flows().size(), 2u);
  EXPECT_EQ(kernel->verdicts(), (std::vector{droppedDenied(1), droppedDenied(2), droppedDenied(3), droppedDenied(4)}));
}

// A packet the kernel queued before its connection's verdict but handed over after it is still
// that connection's: it takes the verdict, and the connection is not judged twice.
TEST_F(NetfilterFilterHostTest, APacketQueuedBeforeTheVerdictReachesTheHostAfterItTakesTheVerdict) {
  kernel->onVerdict = [this](const FakeNetfilterKernel::Verdict& verdict) {
    if (verdict.packetId == 1) kernel->queue(packet(2, tcp(50000)));
  };
  start();
  queue(packet(1, tcp(50000)));
  EXPECT_EQ(delegate->fake.flows().size(), 1u);
  EXPECT_EQ(kernel->verdicts(), (std::vector{accepted(1), accepted(2)}));
}

// The end of a connection on a tuple a newer flow has taken is the old connection's: a held
// connection has no conntrack entry yet, and a flow that took an open connection's tuple first
// hears that connection's end.
TEST_F(NetfilterFilterHostTest, TheEndOfAnEarlierConnectionOnTheSameTupleLeavesTheNewFlowOpen) {
  std::atomic<bool> pausing = false;
  delegate->fake.onNewFlow = [&](const NewFlow&) {
    return pausing.load() ? NewFlowVerdict::pause() : NewFlowVerdict::allow();
  };
  start();
  queue(packet(1, tcp(50000)));
  pausing = true;
  queue(packet(2, tcp(50000)));  // a new connection, held
  kernel->gone(tcp(50000));      // the first one's end
  host->waitUntilIdle();
  std::vector<NewFlow> flows = delegate->fake.flows();
  ASSERT_EQ(flows.size(), 2u);
  host->resumeFlow(flows[1].identifier, NewFlowVerdict::allow());
  host->waitUntilIdle();
  EXPECT_EQ(kernel->verdictsOf(2), std::vector{accepted(2)});

  pausing = false;
  queue(packet(3, tcp(50000)));  // a third connection, allowed at once
  kernel->gone(tcp(50000));      // the second one's end, reported late
  host->waitUntilIdle();
  flows = delegate->fake.flows();
  ASSERT_EQ(flows.size(), 3u);
  EXPECT_EQ(host->flowCount(), 1u);
  EXPECT_TRUE(completionsOf(flows[2].identifier).empty());
  kernel->gone(tcp(50000));  // its own end
  host->waitUntilIdle();
  EXPECT_EQ(host->flowCount(), 0u);
  for (const NewFlow& flow : flows) EXPECT_EQ(completionsOf(flow.identifier).size(), 2u);
}

TEST_F(NetfilterFilterHostTest, RetransmitJoinsThePausedFlowAndBothTakeTheResumeOnce) {
  delegate->fake.onNewFlow = [](const NewFlow&) { return NewFlowVerdict::pause(); };
  start();
  queue(packet(1, tcp(50000)));
  queue(packet(2, tcp(50000)));
  const Uuid flow = onlyFlow();
  EXPECT_TRUE(kernel->verdicts().empty());

  ScopedLogCapture log;
  host->resumeFlow(flow, NewFlowVerdict::pause());
  host->waitUntilIdle();
  EXPECT_TRUE(kernel->verdicts().empty());
  host->resumeFlow(flow, NewFlowVerdict::allow());
  host->resumeFlow(flow, NewFlowVerdict::drop());
  host->resumeFlow(Uuid::random(), NewFlowVerdict::allow());
  host->waitUntilIdle();
  EXPECT_EQ(kernel->verdicts(), (std::vector{accepted(1), accepted(2)}));
  EXPECT_TRUE(log.sink().contains("pause is no answer to a held flow"));
  EXPECT_TRUE(log.sink().contains("it was resumed already"));
  EXPECT_TRUE(log.sink().contains("no such flow is held"));

  // After the verdict nothing of that connection reaches the queue: this is a new one, held.
  queue(packet(3, tcp(50000)));
  EXPECT_TRUE(kernel->verdictsOf(3).empty());
  EXPECT_EQ(delegate->fake.flows().size(), 2u);
}

TEST_F(NetfilterFilterHostTest, HeldListIsBoundedByDroppingTheNewest) {
  settings.heldPacketCapacity = 3;
  delegate->fake.onNewFlow = [](const NewFlow&) { return NewFlowVerdict::pause(); };
  start();
  for (std::uint32_t id = 1; id <= 5; ++id) queue(packet(id, udp(50000)));
  EXPECT_EQ(kernel->verdicts(), (std::vector{droppedUnjudged(4), droppedUnjudged(5)}));
  host->resumeFlow(onlyFlow(), NewFlowVerdict::drop());
  host->waitUntilIdle();
  EXPECT_EQ(kernel->verdicts(), (std::vector{droppedUnjudged(4), droppedUnjudged(5), droppedDenied(1), droppedDenied(2),
                                             droppedDenied(3)}));
}

TEST_F(NetfilterFilterHostTest, ResumeDuringHandleNewFlowTakesEffectWhenItPauses) {
  struct Case {
    const char* name;
    NewFlowVerdict answer;
    NewFlowVerdict resume;
    FakeNetfilterKernel::Verdict expected;
  };
  const std::vector<Case> cases = {
      {"paused, then resumed with drop", NewFlowVerdict::pause(), NewFlowVerdict::drop(), rejected(1)},
      {"paused, then resumed with allow", NewFlowVerdict::pause(), NewFlowVerdict::allow(), accepted(1)},
      {"allowed: the resume is ignored", NewFlowVerdict::allow(), NewFlowVerdict::drop(), accepted(1)},
  };
  for (const Case& c : cases) {
    kernel = std::make_shared<FakeNetfilterKernel>();
    delegate = std::make_shared<CountingDelegate>();
    delegate->fake.onNewFlow = [this, &c](const NewFlow& flow) {
      host->resumeFlow(flow.identifier, c.resume);
      return c.answer;
    };
    start();
    queue(packet(1, tcp(50000)));
    EXPECT_EQ(kernel->verdicts(), std::vector{c.expected}) << c.name;
    // The resume counted: a second one changes nothing.
    host->resumeFlow(onlyFlow(), NewFlowVerdict::allow());
    host->waitUntilIdle();
    EXPECT_EQ(kernel->verdicts(), std::vector{c.expected}) << c.name;
    host->stop();
  }
}

TEST_F(NetfilterFilterHostTest, DNSAnswersGoToFlowsThatAskedForInboundBytesWithOffsets) {
  const ConnectionTuple watched = udp(50000);
  const ConnectionTuple plain = udp(50001);
  delegate->fake.onNewFlow = [&](const NewFlow& flow) {
    return flow.localEndpoint->port == 50000 ? NewFlowVerdict::filterData(true, 65535, true, 65535)
                                             : NewFlowVerdict::allow();
  };
  int answers = 0;
  delegate->fake.onData = [&](const FakeFilterHostDelegate::Chunk& chunk) {
    if (chunk.direction == FilterFlowDirection::inbound && ++answers == 3) return DataVerdict::drop();
    return DataVerdict::passAndPeek(chunk.bytes.size(), 65535);
  };
  start();
  queue(packet(1, watched, {0x12, 0x34, 1}));  // the query
  queue(packet(2, plain, {9}));
  const std::vector<NewFlow> flows = delegate->fake.flows();
  ASSERT_EQ(flows.size(), 2u);
  const Uuid id = flows[0].identifier;

  // No waiting for the workers: the kernel lets an answer go on as its handler returns, and by
  // then the delegate must have read it, or a program's next connection misses its name.
  auto answer = [&](const ConnectionTuple& connection, std::vector<std::uint8_t> bytes) {
    kernel->copyDNS(DNSPacketCopy{connection, true, std::move(bytes)});
  };
  answer(watched, {1, 2, 3, 4});
  answer(plain, {7, 7});
  answer(watched, {5, 6});
  answer(watched, {8});  // dropped: the flow is cut
  answer(watched, {9});  // no longer known

  using Chunk = FakeFilterHostDelegate::Chunk;
  EXPECT_EQ(delegate->fake.chunks(), (std::vector<Chunk>{{id, FilterFlowDirection::outbound, 0, {0x12, 0x34, 1}},
                                                         {id, FilterFlowDirection::inbound, 0, {1, 2, 3, 4}},
                                                         {id, FilterFlowDirection::inbound, 4, {5, 6}},
                                                         {id, FilterFlowDirection::inbound, 6, {8}}}));
  EXPECT_EQ(kernel->marks(), (std::vector<FakeNetfilterKernel::Mark>{{watched, netfilter_marks::cut}}));
  EXPECT_EQ(kernel->removals(), std::vector{watched});
  EXPECT_EQ(completionsOf(id).size(), 2u);
  EXPECT_EQ(host->flowCount(), 1u);
}

// A TCP flow's bytes reach the delegate as its program reads them: a SYN sent again with its Fast
// Open bytes while the flow was held gives them once, a resend of the same bytes nothing, and
// after a gap nothing more of that way, though the other way reads on. Each chunk at its place.
TEST_F(NetfilterFilterHostTest, ATCPFlowsBytesReachTheDelegateOnceInOrderAndNotPastAGap) {
  const ConnectionTuple connection = tcp(50000, 53);
  delegate->fake.onNewFlow = [](const NewFlow&) { return NewFlowVerdict::pause(); };
  delegate->fake.onData = [](const FakeFilterHostDelegate::Chunk& chunk) {
    return DataVerdict::passAndPeek(chunk.bytes.size(), 65535);
  };
  start();
  queue(packet(1, connection, {1, 2, 3}));
  queue(packet(2, connection, {1, 2, 3}));
  const Uuid id = onlyFlow();
  host->resumeFlow(id, NewFlowVerdict::filterData(true, 65535, true, 65535));
  host->waitUntilIdle();
  EXPECT_EQ(kernel->verdicts(), (std::vector{accepted(1), accepted(2)}));

  const auto copy = [&](bool reply, std::uint32_t sequence, std::vector<std::uint8_t> bytes, bool syn = false) {
    kernel->copyDNS(DNSPacketCopy{connection, reply, std::move(bytes), TCPSegmentHeader{sequence, syn, false, false}});
  };
  copy(true, 7000, {}, true);  // the SYN-ACK
  copy(true, 7001, {9, 9});
  copy(true, 7001, {9, 9});  // the same again
  copy(true, 7003, {8});
  copy(false, 1004, {4});  // the query's next bytes, after those of the SYN
  copy(true, 7010, {5});   // a gap
  copy(true, 7004, {6});   // the missing byte, too late
  copy(false, 1005, {7});

  using Chunk = FakeFilterHostDelegate::Chunk;
  EXPECT_EQ(delegate->fake.chunks(), (std::vector<Chunk>{{id, FilterFlowDirection::outbound, 0, {1, 2, 3}},
                                                         {id, FilterFlowDirection::inbound, 0, {9, 9}},
                                                         {id, FilterFlowDirection::inbound, 2, {8}},
                                                         {id, FilterFlowDirection::outbound, 3, {4}},
                                                         {id, FilterFlowDirection::outbound, 4, {7}}}));
}

// A resolver nearby answers as soon as the query is let through, before the host has finished
// with the flow: the answer still reaches the delegate, or the flows after it go unnamed.
TEST_F(NetfilterFilterHostTest, ADNSAnswerThatComesAsTheQueryIsLetThroughReachesTheDelegate) {
  const ConnectionTuple query = udp(50000);
  delegate->fake.onNewFlow = [](const NewFlow&) { return NewFlowVerdict::filterData(true, 65535, true, 65535); };
  delegate->fake.onData = [](const FakeFilterHostDelegate::Chunk& chunk) {
    return DataVerdict::passAndPeek(chunk.bytes.size(), 65535);
  };
  bool answered = false;
  kernel->onVerdict = [&](const FakeNetfilterKernel::Verdict& verdict) {
    if (verdict.packetId != 1 || answered) return;
    answered = true;
    kernel->copyDNS(DNSPacketCopy{query, true, {1, 2, 3, 4}});
  };
  start();
  queue(packet(1, query, {0x12, 0x34, 1}));
  host->waitUntilIdle();
  ASSERT_TRUE(answered);
  const std::vector<NewFlow> flows = delegate->fake.flows();
  ASSERT_EQ(flows.size(), 1u);
  using Chunk = FakeFilterHostDelegate::Chunk;
  EXPECT_EQ(delegate->fake.chunks(),
            (std::vector<Chunk>{{flows[0].identifier, FilterFlowDirection::outbound, 0, {0x12, 0x34, 1}},
                                {flows[0].identifier, FilterFlowDirection::inbound, 0, {1, 2, 3, 4}}}));
}

// A connection on loopback can close as soon as it is let through, before the host has finished
// with its flow: the close still ends the flow and gives its place back, or a table of closed
// connections fills and every later connection waits minutes for room. A removal of the entry
// at that moment is an earlier connection's on the same ports and leaves the flow open.
TEST_F(NetfilterFilterHostTest, AConnectionThatClosesAsItIsLetThroughEndsItsFlow) {
  for (const bool removal : {false, true}) {
    SCOPED_TRACE(removal ? "the entry removed" : "the connection closed");
    kernel = std::make_shared<FakeNetfilterKernel>();
    delegate = std::make_shared<CountingDelegate>();
    const ConnectionTuple connection = tcp(50000);
    bool ended = false;
    kernel->onVerdict = [&](const FakeNetfilterKernel::Verdict& verdict) {
      if (verdict.packetId != 1 || ended) return;
      ended = true;
      ConnectionEntry entry{connection, 1, netfilter_marks::allowed, 0, 0};
      entry.closed = !removal;
      entry.destroyed = removal;
      kernel->ended(entry);
    };
    start();
    queue(packet(1, connection));
    host->waitUntilIdle();
    ASSERT_TRUE(ended);
    EXPECT_EQ(host->flowCount(), removal ? 1u : 0u);
    EXPECT_EQ(completionsOf(onlyFlow()).size(), removal ? 0u : 2u);
    host->stop();
  }
}

// A refused query's flow takes no answers, however late one comes.
TEST_F(NetfilterFilterHostTest, ARefusedQueryTakesNoDNSAnswer) {
  const ConnectionTuple query = udp(50000);
  delegate->fake.onNewFlow = [](const NewFlow&) { return NewFlowVerdict::drop(); };
  bool answered = false;
  kernel->onVerdict = [&](const FakeNetfilterKernel::Verdict& verdict) {
    if (verdict.packetId != 1 || answered) return;
    answered = true;
    kernel->copyDNS(DNSPacketCopy{query, true, {1, 2, 3, 4}});
  };
  start();
  queue(packet(1, query, {0x12, 0x34, 1}));
  host->waitUntilIdle();
  kernel->copyDNS(DNSPacketCopy{query, true, {5, 6}});
  host->waitUntilIdle();
  ASSERT_TRUE(answered);
  EXPECT_TRUE(delegate->fake.chunks().empty());
}

TEST_F(NetfilterFilterHostTest, FirstBytesThatTheDelegateDropsRefuseTheFlow) {
  delegate->fake.onNewFlow = [](const NewFlow&) { return NewFlowVerdict::filterData(true, 1 << 20, true, 1 << 20); };
  delegate->fake.onData = [](const FakeFilterHostDelegate::Chunk&) { return DataVerdict::drop(); };
  start();
  queue(packet(1, udp(50000), {1, 2, 3}));
  queue(packet(2, udp(50000), {4}));
  EXPECT_EQ(kernel->verdicts(), (std::vector{droppedDenied(1), droppedDenied(2)}));
  EXPECT_EQ(delegate->fake.chunks().size(), 1u);
  EXPECT_EQ(completionsOf(onlyFlow()).size(), 2u);
}

TEST_F(NetfilterFilterHostTest, ByteCountsReportTheGrowthEachWay) {
  delegate->fake.onNewFlow = watchEverything;
  start();
  const ConnectionTuple outbound = tcp(50000);
  const ConnectionTuple inbound = tuple(AF_INET, IPPROTO_TCP, "192.0.2.7", 41000, "10.0.0.2", 22);
  const ConnectionTuple unknown = tcp(50009);
  queue(packet(1, outbound));
  queue(packet(2, inbound, {}, QueuedPacket::Hook::input));
  const std::vector<NewFlow> flows = delegate->fake.flows();
  ASSERT_EQ(flows.size(), 2u);
  const Uuid out = flows[0].identifier;
  const Uuid in = flows[1].identifier;

  kernel->setConnections({{outbound, 1, netfilter_marks::allowed, 100, 300},
                          {inbound, 2, netfilter_marks::allowed, 50, 2000},
                          {unknown, 3, 0, 5, 5}});
  pollAndWait();
  kernel->setConnections(
      {{outbound, 1, netfilter_marks::allowed, 160, 300}, {inbound, 2, netfilter_marks::allowed, 50, 2000}});
  pollAndWait();
  using Counts = CountingDelegate::Counts;
  std::vector<Counts> counts = delegate->counts();
  std::sort(counts.begin(), counts.end(), [&](const Counts& a, const Counts& b) {
    return std::tie(a.sent, a.received) < std::tie(b.sent, b.received);
  });
  // Sent is the opener's direction for an outbound flow and the reply's for an inbound one;
  // the second turn reports only what grew.
  EXPECT_EQ(counts, (std::vector<Counts>{{out, 60, 0}, {out, 100, 300}, {in, 2000, 50}}));
}

TEST_F(NetfilterFilterHostTest, TheTimerPollsAtItsPeriod) {
  settings.pollInterval = 2s;
  delegate->fake.onNewFlow = watchEverything;
  start();
  queue(packet(1, tcp(50000)));
  kernel->setConnections({{tcp(50000), 1, netfilter_marks::allowed, 10, 20}});
  scheduler->advance(1s);
  host->waitUntilIdle();
  EXPECT_TRUE(delegate->counts().empty());
  scheduler->advance(1s);
  host->waitUntilIdle();
  EXPECT_EQ(delegate->counts(), (std::vector<CountingDelegate::Counts>{{onlyFlow(), 10, 20}}));
}

TEST_F(NetfilterFilterHostTest, FlowsTheDelegateCutsAreMarkedCutAndEndOnce) {
  const ConnectionTuple stream = tcp(50000);
  const ConnectionTuple datagrams = udp(50001);
  delegate->fake.onNewFlow = watchEverything;
  start();
  queue(packet(1, stream));
  queue(packet(2, datagrams));
  queue(packet(3, tcp(50002)));
  const std::vector<NewFlow> flows = delegate->fake.flows();
  ASSERT_EQ(flows.size(), 3u);
  const std::set<Uuid> cut = {flows[0].identifier, flows[1].identifier};
  std::atomic<bool> cutting = false;
  delegate->onShouldCut = [&](const Uuid& flow) { return cutting.load() && cut.contains(flow); };
  pollAndWait();
  EXPECT_TRUE(kernel->marks().empty());
  EXPECT_EQ(delegate->cutQuestions().size(), 3u);

  cutting = true;
  pollAndWait();
  pollAndWait();
  std::set<ConnectionTuple> marked;
  for (const auto& mark : kernel->marks()) {
    EXPECT_EQ(mark.mark, netfilter_marks::cut);
    marked.insert(mark.connection);
  }
  EXPECT_EQ(kernel->marks().size(), 2u);
  EXPECT_EQ(marked, (std::set{stream, datagrams}));
  // Only the datagram flow's entry goes, so its next datagram is judged anew.
  EXPECT_EQ(kernel->removals(), std::vector{datagrams});
  for (const Uuid& flow : cut) EXPECT_EQ(completionsOf(flow).size(), 2u);
  EXPECT_TRUE(completionsOf(flows[2].identifier).empty());
  EXPECT_EQ(host->flowCount(), 1u);
  // 3 questions, then 3, then only the one left open.
  EXPECT_EQ(delegate->cutQuestions().size(), 7u);
}

TEST_F(NetfilterFilterHostTest, EveryOpenFlowIsAskedEachTurnHowFullTheQueuesAre) {
  settings.workerQueueCapacity = 2;
  delegate->fake.onNewFlow = watchEverything;
  start();
  for (std::uint16_t port = 1; port <= 50; ++port) queue(packet(port, tcp(port)));
  ASSERT_EQ(delegate->fake.flows().size(), 50u);
  pollAndWait();
  pollAndWait();
  const std::vector<Uuid> asked = delegate->cutQuestions();
  EXPECT_EQ(asked.size(), 100u);
  EXPECT_EQ(std::set(asked.begin(), asked.end()).size(), 50u);
}

// A flow let through with plain allow is unwatched: neither counted nor asked whether to cut it.
TEST_F(NetfilterFilterHostTest, OnlyWatchedFlowsAreCountedAndAskedWhetherToCut) {
  delegate->fake.onNewFlow = [](const NewFlow& flow) {
    return flow.localEndpoint->port == 50000 ? watchEverything(flow) : NewFlowVerdict::allow();
  };
  delegate->onShouldCut = [](const Uuid&) { return true; };
  start();
  queue(packet(1, tcp(50000)));
  queue(packet(2, tcp(50001)));
  const std::vector<NewFlow> flows = delegate->fake.flows();
  ASSERT_EQ(flows.size(), 2u);
  kernel->setConnections(
      {{tcp(50000), 1, netfilter_marks::allowed, 10, 20}, {tcp(50001), 2, netfilter_marks::allowed, 30, 40}});
  pollAndWait();
  pollAndWait();
  EXPECT_EQ(delegate->counts(), (std::vector<CountingDelegate::Counts>{{flows[0].identifier, 10, 20}}));
  EXPECT_EQ(delegate->cutQuestions(), std::vector{flows[0].identifier});
  EXPECT_EQ(kernel->marks(), (std::vector<FakeNetfilterKernel::Mark>{{tcp(50000), netfilter_marks::cut}}));
  EXPECT_TRUE(completionsOf(flows[1].identifier).empty());
  EXPECT_EQ(host->flowCount(), 1u);
}

TEST_F(NetfilterFilterHostTest, EndOfAConnectionCompletesItsFlowOnce) {
  delegate->fake.onNewFlow = [](const NewFlow& flow) {
    return flow.localEndpoint->port == 50000 ? NewFlowVerdict::allow() : NewFlowVerdict::drop();
  };
  start();
  queue(packet(1, tcp(50000)));
  queue(packet(2, tcp(50001)));
  const std::vector<NewFlow> flows = delegate->fake.flows();
  ASSERT_EQ(flows.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    kernel->gone(tcp(50000));
    kernel->gone(tcp(50001));
    host->waitUntilIdle();
  }
  using Completion = FakeFilterHostDelegate::Completion;
  EXPECT_EQ(delegate->fake.completions(),
            (std::vector<Completion>{{flows[0].identifier, FilterFlowDirection::outbound},
                                     {flows[0].identifier, FilterFlowDirection::inbound}}));
  EXPECT_EQ(host->flowCount(), 0u);
  // Forgotten: the same tuple opens a new flow.
  queue(packet(3, tcp(50000)));
  EXPECT_EQ(delegate->fake.flows().size(), 3u);
}

// A flow's end leaves its sleeping worker asleep (a wake-up per ended connection costs the reader
// more than the end itself), but reaches the delegate by the timer's next turn, or as soon as
// enough ends wait on one worker, with no one waiting for the workers.
TEST_F(NetfilterFilterHostTest, EndsReachTheDelegateByTheTimersNextTurnOrOnceManyWait) {
  using corvane::testing::eventually;
  start();
  const auto completed = [&] { return delegate->fake.completions().size(); };
  // One flow per worker: each end waits alone.
  const std::size_t workers = settings.workerCount;
  for (std::size_t i = 0; i < workers; ++i) queue(packet(static_cast<std::uint32_t>(1 + i), tcp(51000 + i)));
  for (std::size_t i = 0; i < workers; ++i) kernel->gone(tcp(51000 + i));
  scheduler->advance(settings.pollInterval);
  EXPECT_TRUE(eventually([&] { return completed() == 2 * workers; })) << completed();

  // 64 ends on every worker, and no timer turn: each backlog wakes its worker.
  const std::size_t many = 64 * workers;
  for (std::size_t i = 0; i < many; ++i) queue(packet(static_cast<std::uint32_t>(100 + i), tcp(52000 + i)));
  for (std::size_t i = 0; i < many; ++i) kernel->gone(tcp(52000 + i));
  EXPECT_TRUE(eventually([&] { return completed() == 2 * (workers + many); })) << completed();
  EXPECT_EQ(host->flowCount(), 0u);
}

TEST_F(NetfilterFilterHostTest, FlowsNeverHeardOfAgainExpire) {
  settings.idleLifetime = 60s;
  settings.deniedLifetime = 30s;
  delegate->fake.onNewFlow = [](const NewFlow& flow) {
    switch (flow.localEndpoint->port) {
      case 50000: return NewFlowVerdict::allow();  // stays in conntrack's table
      case 50001: return NewFlowVerdict::allow();  // left it without word
      case 50002: return NewFlowVerdict::pause();
      default: return NewFlowVerdict::drop();
    }
  };
  start();
  for (std::uint16_t port = 50000; port <= 50002; ++port) queue(packet(port, tcp(port)));
  queue(packet(50003, udp(50003)));
  const std::vector<NewFlow> flows = delegate->fake.flows();
  ASSERT_EQ(flows.size(), 4u);
  kernel->setConnections({{tcp(50000), 1, netfilter_marks::allowed, 0, 0}});

  clock->advance(31s);
  pollAndWait();
  EXPECT_EQ(host->flowCount(), 3u);  // the denied one
  clock->advance(30s);
  pollAndWait();
  EXPECT_EQ(host->flowCount(), 1u);
  // The held packet is refused, the silent allowed flow ends for the delegate.
  EXPECT_EQ(kernel->verdictsOf(50002), std::vector{rejected(50002)});
  EXPECT_EQ(completionsOf(flows[1].identifier).size(), 2u);
  EXPECT_TRUE(completionsOf(flows[0].identifier).empty());
  // A denied tuple forgotten is asked about again.
  queue(packet(7, udp(50003)));
  EXPECT_EQ(delegate->fake.flows().size(), 5u);
}

TEST_F(NetfilterFilterHostTest, StopDropsHeldFlowsAndReportsOnce) {
  delegate->fake.onNewFlow = [](const NewFlow&) { return NewFlowVerdict::pause(); };
  start();
  queue(packet(1, tcp(50000)));
  const Uuid flow = onlyFlow();
  host->stop();
  host->stop();
  EXPECT_FALSE(kernel->running());
  EXPECT_EQ(kernel->stops(), 1);
  EXPECT_EQ(delegate->fake.stops(), std::vector{FilterStopReason::userInitiated});
  host->resumeFlow(flow, NewFlowVerdict::allow());
  host->poll();
  host->waitUntilIdle();
  EXPECT_TRUE(kernel->verdicts().empty());
  EXPECT_EQ(kernel->callsWhileStopped(), 0);

  // A new run knows nothing of the old one.
  EXPECT_TRUE(host->start(delegate).has_value());
  EXPECT_EQ(host->flowCount(), 0u);
}

// The stop runs from the host's destructor too: a provider that throws on hearing of it is logged,
// and the stop still finishes.
TEST_F(NetfilterFilterHostTest, AProviderThatThrowsOnTheStopIsLoggedAndTheStopFinishes) {
  delegate->fake.onStopped = [](FilterStopReason) { throw std::runtime_error("stopped badly"); };
  start();
  ScopedLogCapture capture;
  host->stop();
  EXPECT_FALSE(kernel->running());
  EXPECT_EQ(delegate->fake.stops(), std::vector{FilterStopReason::userInitiated});
  EXPECT_TRUE(capture.sink().contains("The provider failed on the host's stop: stopped badly."));
  EXPECT_TRUE(host->start(delegate).has_value());
}

TEST_F(NetfilterFilterHostTest, StartFailsWhenRunningOrRefused) {
  kernel->refusal = FilterHostError{"The kernel has no queue."};
  host = std::make_unique<NetfilterFilterHost>(kernel, identities, owners, settings);
  EXPECT_EQ(host->start(delegate), std::unexpected(FilterHostError{"The kernel has no queue."}));
  kernel->refusal.reset();
  EXPECT_TRUE(host->start(delegate).has_value());
  EXPECT_FALSE(host->start(delegate).has_value());
  host->stop();
  EXPECT_EQ(delegate->fake.stops().size(), 1u);
}

// Each call the host makes of its provider about a flow, made to throw: the flow ends dropped
// (refused, or cut once let through), the failure is logged, and the host judges the next flow.
TEST_F(NetfilterFilterHostTest, AProviderThatThrowsOnAnyCallAboutAFlowLeavesThatFlowDropped) {
  using Verdicts = std::vector<FakeNetfilterKernel::Verdict>;
  struct Case {
    const char* name;
    ConnectionTuple connection;
    // Makes one handler throw for the flow on port 50000, and brings that flow to it.
    std::function<void()> failAndDrive;
    Verdicts verdicts;
    // Let through before the failure: the kernel is told to cut it.
    bool cut = false;
    // How often the delegate hears of the flow's end (each way once, even when the first throws).
    std::size_t completions = 0;
  };
  auto first = [this](const Uuid& flow) {
    const std::vector<NewFlow> flows = delegate->fake.flows();
    return !flows.empty() && flows.front().identifier == flow;
  };
  const std::vector<Case> cases = {
      {"a new flow", tcp(50000),
       [&] {
         delegate->fake.onNewFlow = [](const NewFlow& flow) {
           if (flow.localEndpoint->port == 50000) throw std::runtime_error("new flow");
           return NewFlowVerdict::allow();
         };
         start();
         queue(packet(1, tcp(50000)));
       },
       Verdicts{rejected(1)}},
      {"its first bytes", tcp(50000),
       [&] {
         delegate->fake.onNewFlow = watchEverything;
         delegate->fake.onData = [&](const FakeFilterHostDelegate::Chunk& chunk) -> DataVerdict {
           if (first(chunk.flow)) throw std::runtime_error("bytes");
           return DataVerdict::allow();
         };
         start();
         queue(packet(1, tcp(50000), {1, 2, 3}));
       },
       Verdicts{rejected(1)}, false, 2},
      {"a DNS answer", udp(50000),
       [&] {
         delegate->fake.onNewFlow = watchEverything;
         delegate->fake.onData = [](const FakeFilterHostDelegate::Chunk& chunk) -> DataVerdict {
           if (chunk.direction == FilterFlowDirection::inbound) throw std::runtime_error("answer");
           return DataVerdict::passAndPeek(chunk.bytes.size(), 65535);
         };
         start();
         queue(packet(1, udp(50000), {0x12, 0x34}));
         kernel->copyDNS(DNSPacketCopy{udp(50000), true, {5, 6}});
         host->waitUntilIdle();
       },
       Verdicts{accepted(1)}, true, 2},
      {"its byte counts", tcp(50000),
       [&] {
         delegate->fake.onNewFlow = watchEverything;
         // Not even an exception: whatever is thrown counts.
         delegate->onCounts = [&](const CountingDelegate::Counts& counts) {
           if (first(counts.flow)) throw 7;
         };
         start();
         queue(packet(1, tcp(50000)));
         kernel->setConnections({{tcp(50000), 1, netfilter_marks::allowed, 10, 20}});
         pollAndWait();
       },
       Verdicts{accepted(1)}, true, 2},
      {"whether to cut it", tcp(50000),
       [&] {
         delegate->fake.onNewFlow = watchEverything;
         delegate->onShouldCut = [&](const Uuid& flow) -> bool {
           if (first(flow)) throw std::runtime_error("cut?");
           return false;
         };
         start();
         queue(packet(1, tcp(50000)));
         pollAndWait();
       },
       Verdicts{accepted(1)}, true, 2},
      {"its end", tcp(50000),
       [&] {
         delegate->fake.onComplete = [&](const FakeFilterHostDelegate::Completion& completion) -> DataVerdict {
           if (first(completion.flow)) throw std::runtime_error("end");
           return DataVerdict::allow();
         };
         start();
         queue(packet(1, tcp(50000)));
         kernel->gone(tcp(50000));
         host->waitUntilIdle();
       },
       Verdicts{accepted(1)}, false, 2},
  };
  // One worker, so the flow after the failure runs on the worker that met it.
  settings.workerCount = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.reset();
    kernel = std::make_shared<FakeNetfilterKernel>();
    delegate = std::make_shared<CountingDelegate>();
    ScopedLogCapture capture;
    c.failAndDrive();
    EXPECT_EQ(kernel->verdictsOf(1), c.verdicts);
    std::vector<FakeNetfilterKernel::Mark> marks;
    if (c.cut) marks.push_back({c.connection, netfilter_marks::cut});
    EXPECT_EQ(kernel->marks(), marks);
    EXPECT_EQ(host->flowCount(), 0u);
    EXPECT_EQ(completionsOf(onlyFlow()).size(), c.completions);
    EXPECT_TRUE(capture.sink().contains(std::string("The provider failed on "))) << "nothing logged";

    // The worker that met the failure judges the next flow.
    queue(packet(9, tcp(50009)));
    EXPECT_EQ(kernel->verdictsOf(9), std::vector{accepted(9)});
  }
}

TEST_F(NetfilterFilterHostTest, FullFlowTableDropsNewConnectionsUnjudged) {
  settings.flowCapacity = 2;
  start();
  for (std::uint32_t id = 1; id <= 3; ++id) queue(packet(id, tcp(static_cast<std::uint16_t>(50000 + id))));
  EXPECT_EQ(delegate->fake.flows().size(), 2u);
  EXPECT_EQ(kernel->verdictsOf(3), std::vector{droppedUnjudged(3)});
  EXPECT_EQ(host->overflowDrops(), 1u);
}

// A uid's new flows beyond its share of the table, or beyond its rate, are dropped unjudged (the
// client's stack sends them again); every other uid's, and those of privileged sockets, are judged.
TEST_F(NetfilterFilterHostTest, AUidOverItsShareOrRateHasOnlyItsOwnNewFlowsDroppedUnjudged) {
  struct Case {
    const char* name;
    std::size_t share;
    double perSecond;
    double burst;
  };
  const Case cases[] = {
      {"share", 3, 1000, 1000},
      {"rate", 1000, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings.flowCapacity = 100;
    settings.perUidFlowCapacity = c.share;
    settings.newFlowsPerSecondPerUid = c.perSecond;
    settings.newFlowBurstPerUid = c.burst;
    kernel = std::make_shared<FakeNetfilterKernel>();
    delegate = std::make_shared<CountingDelegate>();
    start();
    for (std::uint32_t id = 1; id <= 4; ++id) queue(packet(id, tcp(static_cast<std::uint16_t>(50000 + id))));
    EXPECT_EQ(kernel->verdictsOf(4), std::vector{droppedUnjudged(4)});
    QueuedPacket otherUid = packet(5, tcp(51000));
    otherUid.uid = 1001;
    QueuedPacket unnamed = packet(6, tcp(51001));
    unnamed.uid.reset();
    QueuedPacket relay = packet(7, tcp(51002));
    relay.uid = 1000;
    relay.packetMark = 0x63770000;
    for (const QueuedPacket& p : {otherUid, unnamed, relay}) queue(p);
    for (std::uint32_t id : {1, 2, 3, 5, 6, 7}) EXPECT_EQ(kernel->verdictsOf(id), std::vector{accepted(id)}) << id;
    EXPECT_EQ(host->shareDrops(), 1u);
    EXPECT_EQ(host->overflowDrops(), 1u);
    host->stop();
  }
}

// Another user's flows whose judging is slow (a huge program to hash, here a delegate that waits
// for the test) wait on that user's own lanes: root's and the owner's flows are judged meanwhile,
// and the slow user never holds more than the workers left once one is kept for each of them.
TEST_F(NetfilterFilterHostTest, AUidsSlowFlowsNeverHoldRootsOrTheOwnersVerdicts) {
  static constexpr std::uint32_t slowUid = 2000;
  static constexpr std::uint32_t ownerUid = 1000;
  settings.workerCount = 4;
  settings.owner = [] { return std::optional<std::uint32_t>(ownerUid); };
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  int waiting = 0;
  int mostWaiting = 0;
  delegate->fake.onNewFlow = [&](const NewFlow& flow) {
    if (flow.uid == slowUid) {
      std::unique_lock lock(mutex);
      mostWaiting = std::max(mostWaiting, ++waiting);
      changed.notify_all();
      changed.wait(lock, [&] { return released; });
      --waiting;
    }
    return NewFlowVerdict::allow();
  };
  start();
  const auto release = [&] {
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  };
  for (std::uint32_t id = 1; id <= 8; ++id) {
    QueuedPacket slow = packet(id, tcp(static_cast<std::uint16_t>(52000 + id)));
    slow.uid = slowUid;
    kernel->queue(slow);
  }
  ASSERT_TRUE(testing::eventually(mutex, changed, [&] { return waiting == 2; }))
      << "the slow user's flows did not start";
  QueuedPacket owners = packet(20, tcp(53000));
  owners.uid = ownerUid;
  QueuedPacket roots = packet(21, tcp(53001));
  roots.uid = 0;
  kernel->queue(owners);
  kernel->queue(roots);
  const bool judged = testing::eventually([&] {
    return kernel->verdictsOf(20) == std::vector{accepted(20)} && kernel->verdictsOf(21) == std::vector{accepted(21)};
  });
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(mostWaiting, 2) << "the slow user took the workers kept for root and the owner";
  }
  for (std::uint32_t id = 1; id <= 8; ++id) EXPECT_TRUE(kernel->verdictsOf(id).empty()) << id;
  release();
  EXPECT_TRUE(judged) << "root's and the owner's flows waited for another user's";
  host->waitUntilIdle();
  for (std::uint32_t id = 1; id <= 8; ++id) EXPECT_EQ(kernel->verdictsOf(id), std::vector{accepted(id)}) << id;
}

// With one worker there is nothing to keep: it serves every uid in turn.
TEST_F(NetfilterFilterHostTest, ASingleWorkerServesEveryUid) {
  settings.workerCount = 1;
  settings.owner = [] { return std::optional<std::uint32_t>(1000); };
  start();
  for (std::uint32_t id = 1; id <= 6; ++id) {
    QueuedPacket p = packet(id, tcp(static_cast<std::uint16_t>(54000 + id)));
    p.uid = id % 3 == 0 ? 0 : (id % 3 == 1 ? 1000 : 2000);
    kernel->queue(p);
  }
  host->waitUntilIdle();
  for (std::uint32_t id = 1; id <= 6; ++id) EXPECT_EQ(kernel->verdictsOf(id), std::vector{accepted(id)}) << id;
}

TEST_F(NetfilterFilterHostTest, AFlowThatEndsGivesItsUidsSlotBackAndTimeRefillsItsRate) {
  settings.perUidFlowCapacity = 2;
  settings.newFlowsPerSecondPerUid = 1;
  settings.newFlowBurstPerUid = 2;
  start();
  queue(packet(1, tcp(50001)));
  queue(packet(2, tcp(50002)));
  kernel->gone(tcp(50001));
  host->waitUntilIdle();
  // A slot is free, but the rate is used up until a second has passed.
  queue(packet(3, tcp(50003)));
  EXPECT_EQ(kernel->verdictsOf(3), std::vector{droppedUnjudged(3)});
  clock->advance(1s);
  queue(packet(4, tcp(50003)));
  EXPECT_EQ(kernel->verdictsOf(4), std::vector{accepted(4)});
  // Both slots held again.
  clock->advance(10s);
  queue(packet(5, tcp(50004)));
  EXPECT_EQ(kernel->verdictsOf(5), std::vector{droppedUnjudged(5)});
}

// Lost ends leave flows whose connections are gone; the next turn reads conntrack's table and
// ends every let-through flow missing from it, not only after the idle lifetime.
TEST_F(NetfilterFilterHostTest, LostEndsMakeTheNextTurnEndTheLetThroughFlowsConntrackNoLongerHas) {
  delegate->fake.onNewFlow = [](const NewFlow& flow) {
    switch (flow.localEndpoint->port) {
      case 50002: return NewFlowVerdict::pause();
      case 50003: return NewFlowVerdict::drop();
      default: return NewFlowVerdict::allow();
    }
  };
  start();
  queue(packet(1, tcp(50000)));
  queue(packet(2, tcp(50001)));
  queue(packet(3, tcp(50002)));
  queue(packet(4, udp(50003)));
  const std::vector<NewFlow> flows = delegate->fake.flows();
  ASSERT_EQ(flows.size(), 4u);
  kernel->setConnections({{tcp(50000), 1, netfilter_marks::allowed, 0, 0}});
  // Missing from the table without word of its end: kept, until word of lost ends comes.
  pollAndWait();
  EXPECT_EQ(host->flowCount(), 4u);
  kernel->lost();
  pollAndWait();
  EXPECT_EQ(completionsOf(flows[1].identifier).size(), 2u);
  EXPECT_TRUE(completionsOf(flows[0].identifier).empty());
  // The held and the refused flow have no entry to look for: they stay.
  EXPECT_EQ(host->flowCount(), 3u);
  // Once only.
  pollAndWait();
  EXPECT_EQ(host->flowCount(), 3u);
}

// Ends come as events, so the table is read each turn only for watched flows' byte counts, and
// then without its closed connections; the whole of it after lost ends, and otherwise once a fifth
// of the idle lifetime, for the expiry.
TEST_F(NetfilterFilterHostTest, TheWholeTableIsReadEachTurnOnlyWhileAFlowIsWatchedOrEndsWereLost) {
  settings.idleLifetime = 50s;
  delegate->fake.onNewFlow = [](const NewFlow& flow) {
    return flow.localEndpoint->port == 50001 ? watchEverything(flow) : NewFlowVerdict::allow();
  };
  start();
  queue(packet(1, tcp(50000)));
  pollAndWait();
  pollAndWait();
  EXPECT_EQ(kernel->dumps(), 1);
  clock->advance(10s);
  pollAndWait();
  EXPECT_EQ(kernel->dumps(), 2);
  kernel->lost();
  pollAndWait();
  EXPECT_EQ(kernel->dumps(), 3);
  EXPECT_EQ(kernel->unclosedDumps(), 0);
  queue(packet(2, tcp(50001)));
  pollAndWait();
  pollAndWait();
  EXPECT_EQ(kernel->dumps(), 3);
  EXPECT_EQ(kernel->unclosedDumps(), 2);
  clock->advance(10s);
  pollAndWait();
  EXPECT_EQ(kernel->dumps(), 4);
  EXPECT_EQ(kernel->unclosedDumps(), 2);
}

// A stream of short connections leaves tens of thousands of closed ones in the table for minutes:
// a few watched flows beside them are looked up by their ends each turn, not found by a read that
// walks the table; once they are a large share of the table, it is read.
TEST_F(NetfilterFilterHostTest, FewWatchedFlowsBesideALargeTableAreLookedUpByTheirEnds) {
  settings.idleLifetime = 50s;
  delegate->fake.onNewFlow = [](const NewFlow& flow) { return watchEverything(flow); };
  start();
  std::vector<ConnectionEntry> table;
  for (std::uint16_t port = 40000; port < 40020; ++port) {
    ConnectionEntry closed{tcp(port), port, netfilter_marks::allowed, 1, 1};
    closed.closed = true;
    table.push_back(closed);
  }
  kernel->setConnections(table);
  pollAndWait();
  ASSERT_EQ(kernel->dumps(), 1);
  queue(packet(1, tcp(50000)));
  const Uuid id = onlyFlow();
  table.push_back({tcp(50000), 7, netfilter_marks::allowed, 300, 500});
  kernel->setConnections(table);
  const int batches = kernel->batchReads();
  pollAndWait();
  EXPECT_EQ(kernel->dumps(), 1);
  EXPECT_EQ(kernel->unclosedDumps(), 0);
  EXPECT_EQ(kernel->batchReads(), batches + 1);
  EXPECT_EQ(delegate->counts(), (std::vector<CountingDelegate::Counts>{{id, 300, 500}}));

  for (std::uint16_t i = 1; i <= 5; ++i) queue(packet(1 + i, tcp(static_cast<std::uint16_t>(50000 + i))));
  ASSERT_EQ(host->flowCount(), 6u);
  pollAndWait();
  EXPECT_EQ(kernel->unclosedDumps(), 1);
}

TEST_F(NetfilterFilterHostTest, BurstOfTenThousandFlowsIsJudgedWholeAndNothingPassesUnjudged) {
  constexpr int flowCount = 10000;
  constexpr int threads = 8;
  settings.workerQueueCapacity = 32;
  // Even source ports are allowed, odd ones denied.
  delegate->fake.onNewFlow = [](const NewFlow& flow) {
    return flow.localEndpoint->port % 2 == 0 ? NewFlowVerdict::allow() : NewFlowVerdict::drop();
  };
  start();
  auto portOf = [](int i) { return static_cast<std::uint16_t>(1024 + i); };
  std::atomic<std::uint32_t> nextPacket{1};
  std::mutex sentMutex;
  std::map<std::uint32_t, std::uint16_t> sent;  // packet id -> source port

  std::vector<int> waiting(flowCount);
  for (int i = 0; i < flowCount; ++i) waiting[i] = i;
  int rounds = 0;
  while (!waiting.empty()) {
    ASSERT_LT(++rounds, 1000);
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t) {
      senders.emplace_back([&, t] {
        for (std::size_t k = t; k < waiting.size(); k += threads) {
          const std::uint16_t port = portOf(waiting[k]);
          const std::uint32_t id = nextPacket++;
          {
            std::lock_guard lock(sentMutex);
            sent[id] = port;
          }
          kernel->queue(packet(id, tcp(port)));
        }
      });
    }
    for (std::thread& sender : senders) sender.join();
    host->waitUntilIdle();
    // Those dropped unjudged come again, as the client's stack would send them.
    std::vector<int> again;
    for (const auto& verdict : kernel->verdicts()) {
      if (verdict.verdict == PacketVerdict::drop && !verdict.mark && sent[verdict.packetId] != 0) {
        again.push_back(sent[verdict.packetId] - 1024);
        sent[verdict.packetId] = 0;
      }
    }
    waiting = std::move(again);
  }

  std::map<std::uint16_t, NewFlowVerdict::Kind> judged;
  for (const NewFlow& flow : delegate->fake.flows()) {
    EXPECT_TRUE(
        judged.emplace(flow.localEndpoint->port, flow.localEndpoint->port % 2 == 0 ? Kind::allow : Kind::drop).second);
  }
  EXPECT_EQ(judged.size(), static_cast<std::size_t>(flowCount));
  std::set<std::uint32_t> answered;
  int accepts = 0;
  for (const auto& verdict : kernel->verdicts()) {
    EXPECT_TRUE(answered.insert(verdict.packetId).second) << "packet " << verdict.packetId << " answered twice";
    if (verdict.verdict != PacketVerdict::accept) continue;
    ++accepts;
    auto found = judged.find(sent.at(verdict.packetId));
    ASSERT_NE(found, judged.end());
    EXPECT_EQ(found->second, Kind::allow);
  }
  EXPECT_EQ(answered.size(), sent.size());
  EXPECT_EQ(accepts, flowCount / 2);
}

// A loopback listener of this process; its port.
std::pair<int, std::uint16_t> listenOnLoopback() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return {-1, 0};
  }
  return {fd, ntohs(address.sin_port)};
}

// A child process that connects to the port; its pid and connect()'s errno (0 when it connected).
std::pair<pid_t, int> connectFromChild(std::uint16_t port) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const int result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
    std::_Exit(result);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {pid, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The whole road on this kernel, in a namespace of the test's own: the held SYN's socket is found
// in the namespace's /proc/net/tcp, its process by its fd, and the verdict reaches connect().
TEST(NetfilterFilterHostSystemTest, JudgesRealConnectionsWithTheirProcesses) {
  if (const auto reason = testing::networkNamespacesUnavailable()) GTEST_SKIP() << "Skipped: " << *reason << ".";
  testing::NetworkNamespace space;
  ASSERT_TRUE(space.valid()) << space.error();
  const std::optional<std::string> report = space.run([] {
    if (!LinuxNetfilterKernel::available(LinuxNetfilterKernel::Settings{})) return std::string("unavailable");
    const auto [allowedListener, allowedPort] = listenOnLoopback();
    const auto [refusedListener, refusedPort] = listenOnLoopback();
    if (allowedListener < 0 || refusedListener < 0) return std::string("no listener");
    auto delegate = std::make_shared<CountingDelegate>();
    delegate->fake.onNewFlow = [refused = refusedPort](const NewFlow& flow) {
      return flow.remoteEndpoint->port == refused ? NewFlowVerdict::drop() : watchEverything(flow);
    };
    NetfilterFilterHost::Settings settings;
    settings.clock = std::make_shared<SystemClock>();
    settings.scheduler = std::make_shared<ThreadScheduler>("netfilter counts");
    NetfilterFilterHost host(std::make_shared<LinuxNetfilterKernel>(LinuxNetfilterKernel::Settings{}),
                             std::make_shared<ProcCodeIdentitySource>(), nullptr, std::move(settings));
    if (!host.start(delegate)) return std::string("start failed");
    const auto [allowedPID, allowedResult] = connectFromChild(allowedPort);
    const auto [refusedPID, refusedResult] = connectFromChild(refusedPort);

    // A connection of this process that stays open: its bytes are counted.
    const int own = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    target.sin_port = htons(allowedPort);
    const std::vector<char> bytes(1000, 'x');
    const bool sent = ::connect(own, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0 &&
                      ::send(own, bytes.data(), bytes.size(), MSG_NOSIGNAL) == 1000;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(own, reinterpret_cast<sockaddr*>(&local), &length);
    const std::uint16_t ownPort = ntohs(local.sin_port);
    host.poll();
    host.waitUntilIdle();
    std::uint64_t counted = 0;
    for (const CountingDelegate::Counts& counts : delegate->counts()) counted += counts.sent;
    ::close(own);
    host.stop();
    std::string text = "allowed=" + std::to_string(allowedResult) + " refused=" + std::to_string(refusedResult) +
                       " counted=" + std::to_string(sent && counted >= 1000);
    for (const NewFlow& flow : delegate->fake.flows()) {
      const std::optional<AuditToken> token = AuditToken::fromBytes(flow.sourceAppAuditToken);
      if (flow.localEndpoint->port == ownPort) {
        text += std::string(" this:") + (token && token->pid == ::getpid() ? "own pid" : "other pid");
        continue;
      }
      const pid_t expected = flow.remoteEndpoint->port == allowedPort ? allowedPID : refusedPID;
      text += " " + std::to_string(flow.remoteEndpoint->port == allowedPort) + ":" +
              (token && token->pid == expected ? "own pid" : "other pid");
    }
    return text;
  });
  ASSERT_TRUE(report) << "the child in the namespace crashed or took too long";
  if (*report == "unavailable") GTEST_SKIP() << "Skipped: the kernel lacks what the netfilter filter host needs.";
  EXPECT_EQ(*report,
            "allowed=0 refused=" + std::to_string(ECONNREFUSED) + " counted=1 1:own pid 0:own pid this:own pid");
}

// --- The kernel fast path

// A relay's upstream connection carries the relays' mark: it is this process's, named without a
// search of every holder (which on a desktop reads every root process's descriptors) and handed on
// as marked, for the filter to judge as the program the relay named.
TEST_F(NetfilterFilterHostTest, ARelaysUpstreamConnectionIsNamedWithoutASearch) {
  settings.relayMark = 0x63770000;
  QueuedPacket relay = packet(1, tcp(51100));
  relay.uid = 0;
  relay.packetMark = 0x63770000;
  QueuedPacket otherMark = packet(2, tcp(51101));
  otherMark.packetMark = 0x1;
  owners->set(51100, 4242);
  owners->set(51101, 4242);
  start();
  queue(relay);
  queue(otherMark);
  EXPECT_EQ(kernel->verdictsOf(1), std::vector{accepted(1)});
  EXPECT_EQ(owners->asked(51100), 0) << "the relay's own socket was searched for";
  EXPECT_GT(owners->asked(51101), 0) << "another mark's socket is its holders' to name";
  const std::vector<NewFlow> flows = delegate->fake.flows();
  ASSERT_EQ(flows.size(), 2u);
  EXPECT_EQ(flows[0].packetMark, 0x63770000u);
}

// Only outbound verdicts that say they last are given to the kernel: with the program read before
// the verdict and the epoch read before it too, so a change while judging makes them too old.
// Datagram allows, sockets with marks of their own and inbound flows stay with the queue.
TEST_F(NetfilterFilterHostTest, VerdictsThatLastAreGivenToTheKernelWithTheProgramPinnedBeforeThem) {
  auto fastPath = browserFastPath();
  struct Case {
    const char* name;
    QueuedPacket packet;
    NewFlowVerdict verdict;
    std::optional<FakeFastPath::Remembered> remembered;
  };
  QueuedPacket marked = packet(6, tcp(50006));
  marked.packetMark = 0x63770000;
  const NewFlowVerdict watched = NewFlowVerdict::filterData(true, 1 << 16, true, 1 << 16);
  const std::vector<Case> cases = {
      {"a TCP allow", packet(1, tcp(50001)), lasting(watched, 30s),
       FakeFastPath::Remembered{"browser-v1", {"93.184.216.34", 443, IPPROTO_TCP}, true, 30s, 0}},
      {"a TCP refusal", packet(2, tcp(50002, 8443)), lasting(NewFlowVerdict::drop(), 5s),
       FakeFastPath::Remembered{"browser-v1", {"93.184.216.34", 8443, IPPROTO_TCP}, false, 5s, 1}},
      {"a datagram refusal", packet(3, udp(50003)), lasting(NewFlowVerdict::drop(), 5s),
       FakeFastPath::Remembered{"browser-v1", {"9.9.9.9", 53, IPPROTO_UDP}, false, 5s, 2}},
      {"a datagram allow", packet(4, udp(50004)), lasting(watched, 5s), std::nullopt},
      {"a verdict that does not last", packet(5, tcp(50005)), watched, std::nullopt},
      {"a socket with a mark of its own", marked, lasting(watched, 5s), std::nullopt},
      {"an inbound flow",
       packet(7, tuple(AF_INET, IPPROTO_TCP, "192.0.2.7", 41000, "10.0.0.2", 50007), {}, QueuedPacket::Hook::input),
       lasting(watched, 5s), std::nullopt},
  };
  std::map<std::uint16_t, NewFlowVerdict> verdicts;
  for (const Case& c : cases) {
    const std::uint16_t local = c.packet.hook == QueuedPacket::Hook::output ? c.packet.connection.sourcePort
                                                                            : c.packet.connection.destinationPort;
    owners->set(local, 4242);
    verdicts[local] = c.verdict;
  }
  // Every flow is judged while the rules change: its verdict is older than the epoch after it.
  delegate->fake.onNewFlow = [&](const NewFlow& flow) {
    fastPath->forgetAll();
    return verdicts.at(flow.localEndpoint->port);
  };
  start();
  std::vector<FakeFastPath::Remembered> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = fastPath->remembered().size();
    queue(c.packet);
    const std::vector<FakeFastPath::Remembered> now = fastPath->remembered();
    ASSERT_EQ(now.size(), before + (c.remembered ? 1 : 0));
    if (c.remembered) {
      EXPECT_EQ(now.back(), *c.remembered);
    }
  }
  // The host's stop forgets what it gave.
  const int forgets = fastPath->forgets();
  host->stop();
  EXPECT_EQ(fastPath->forgets(), forgets + 1);
}

// A flow the kernel answered reaches the delegate as a decided flow, with the program version the
// kernel answered for and the process's tokens while it still runs that version (once it is gone,
// the pid the kernel saw: the delegate names it by what it decided for that version). An
// allowed one is taken into the table from conntrack once the process that reported it holds its
// socket, and is then counted and cut like any; a closed entry to the same place is not it, and
// a report whose connection never shows ends after the window.
TEST_F(NetfilterFilterHostTest, AFlowTheKernelAnsweredIsPublishedTakenInCountedAndCut) {
  auto fastPath = browserFastPath();
  allowEveryFlow();
  start();
  queue(packet(1, tcp(50000)));
  ASSERT_EQ(fastPath->remembered().size(), 1u);
  // The judged flow carries the version its verdict is remembered for.
  ASSERT_EQ(delegate->fake.flows().size(), 1u);
  EXPECT_EQ(delegate->fake.flows()[0].programVersion, "browser-v1");
  const AuditToken::Bytes bytes = browser.bytes();
  const std::vector<std::uint8_t> token(bytes.begin(), bytes.end());

  const DecidedFlowPath::Destination web{"93.184.216.34", 443, IPPROTO_TCP};
  fastPath->report({4242, 1000, "browser-v1", web, true});
  // A process gone by the time its report is read: no tokens, which another process may hold by now.
  fastPath->report({9999, 1000, "browser-v1", web, true});
  fastPath->report({4242, 1000, "browser-v1", {"93.184.216.34", 8443, IPPROTO_TCP}, false});
  const auto decided = delegate->decided();
  ASSERT_EQ(decided.size(), 3u);
  EXPECT_EQ(decided[0].first.sourceAppAuditToken, token);
  EXPECT_TRUE(decided[1].first.sourceAppAuditToken.empty());
  EXPECT_EQ(decided[1].first.decidedPID, 9999);
  EXPECT_EQ(decided[2].first.sourceAppAuditToken, token);
  for (const auto& [flow, allowed] : decided) {
    EXPECT_EQ(flow.programVersion, "browser-v1");
    EXPECT_EQ(flow.direction, FilterFlowDirection::outbound);
    EXPECT_EQ(flow.socketProtocol, IPPROTO_TCP);
  }
  EXPECT_EQ(decided[0].first.remoteEndpoint, (FilterEndpoint{"93.184.216.34", 443}));
  EXPECT_TRUE(decided[0].second);
  EXPECT_FALSE(decided[2].second);
  EXPECT_EQ(host->fastPathPendingCount(), 2u);

  const ConnectionTuple open = tcp(50010);
  const ConnectionTuple closed = tcp(50011);
  owners->set(50010, 4242);
  owners->set(50011, 4242);
  ConnectionEntry closedEntry{closed, 11, netfilter_marks::allowed, 900, 900};
  closedEntry.closed = true;
  kernel->setConnections(
      {{tcp(50000), 1, netfilter_marks::allowed, 10, 10}, closedEntry, {open, 10, netfilter_marks::allowed, 100, 300}});
  pollAndWait();
  EXPECT_EQ(host->fastPathFlowCount(), 1u);
  EXPECT_EQ(host->fastPathPendingCount(), 1u);
  const Uuid taken = decided[0].first.identifier;
  const auto counts = delegate->counts();
  EXPECT_NE(std::find(counts.begin(), counts.end(), CountingDelegate::Counts{taken, 100, 300}), counts.end());

  delegate->onShouldCut = [&](const Uuid& flow) { return flow == taken; };
  pollAndWait();
  const auto marks = kernel->marks();
  EXPECT_NE(std::find(marks.begin(), marks.end(), FakeNetfilterKernel::Mark{open, netfilter_marks::cut}), marks.end());
  EXPECT_EQ(completionsOf(taken).size(), 2u);

  // The second report's connection never showed: it ends once the window has passed.
  const Uuid unseen = decided[1].first.identifier;
  EXPECT_TRUE(completionsOf(unseen).empty());
  clock->advance(6s);
  pollAndWait();
  EXPECT_EQ(host->fastPathPendingCount(), 0u);
  EXPECT_EQ(completionsOf(unseen).size(), 2u);
}

// A report whose opening follows is taken in by the opening's ends at once: no read of the table
// waits for it, and one that closed before its opening came is counted from its entry and ends.
// A report with no opening (the kernel had no room) is still found by the table's read.
TEST_F(NetfilterFilterHostTest, AReportedConnectionIsTakenInByItsOpeningWithoutReadingTheTable) {
  auto fastPath = browserFastPath();
  allowEveryFlow();
  start();
  pollAndWait();  // the first turn reads the whole table
  const auto tableReads = [&] { return kernel->dumps() + kernel->unclosedDumps(); };
  const int reads = tableReads();
  const DecidedFlowPath::Destination web{"93.184.216.34", 443, IPPROTO_TCP};
  DecidedFlowPath::Report reported{4242, 1000, "browser-v1", web, true};

  // Closed before its opening was read, as short connections are; conntrack keeps its entry a
  // while, and the timer's turn counts it from there with one look-up, not a read of the table.
  reported.socket = 12;
  fastPath->report(reported);
  const ConnectionTuple shortOne = tcp(50011);
  ConnectionEntry closedEntry{shortOne, 21, netfilter_marks::allowed, 5000, 700};
  closedEntry.closed = true;
  kernel->setConnections({closedEntry});
  ConnectionEntry closing{shortOne, 21, netfilter_marks::allowed, 0, 0};
  closing.closed = true;
  kernel->ended(closing);
  fastPath->open({12, shortOne});
  EXPECT_EQ(host->fastPathPendingCount(), 0u);
  pollAndWait();
  ASSERT_EQ(delegate->decided().size(), 1u);
  const Uuid shortFlow = delegate->decided()[0].first.identifier;
  const auto counts = delegate->counts();
  EXPECT_NE(std::find(counts.begin(), counts.end(), CountingDelegate::Counts{shortFlow, 5000, 700}), counts.end());
  EXPECT_EQ(completionsOf(shortFlow).size(), 2u);
  EXPECT_EQ(tableReads(), reads);

  // An open one: nothing reads the table for it while its opening is due, and the opening takes
  // it in at once, to be counted and cut like any flow of the table.
  reported.socket = 11;
  fastPath->report(reported);
  pollAndWait();
  EXPECT_EQ(tableReads(), reads) << "a read of the table while an opening is due";
  const ConnectionTuple open = tcp(50010);
  fastPath->open({11, open});
  EXPECT_EQ(host->fastPathFlowCount(), 1u);
  EXPECT_EQ(host->fastPathPendingCount(), 0u);
  ASSERT_EQ(delegate->decided().size(), 2u);
  const Uuid openFlow = delegate->decided()[1].first.identifier;
  kernel->setConnections({{open, 20, netfilter_marks::allowed, 100, 300}});
  pollAndWait();
  const auto later = delegate->counts();
  EXPECT_NE(std::find(later.begin(), later.end(), CountingDelegate::Counts{openFlow, 100, 300}), later.end());
  delegate->onShouldCut = [&](const Uuid& flow) { return flow == openFlow; };
  pollAndWait();
  const auto marks = kernel->marks();
  EXPECT_NE(std::find(marks.begin(), marks.end(), FakeNetfilterKernel::Mark{open, netfilter_marks::cut}), marks.end());
  EXPECT_EQ(completionsOf(openFlow).size(), 2u);

  // No opening will come for this one: the table's read finds it, by its holder.
  fastPath->report({4242, 1000, "browser-v1", web, true});
  const ConnectionTuple unnamed = tcp(50012);
  owners->set(50012, 4242);
  kernel->setConnections({{unnamed, 22, netfilter_marks::allowed, 10, 10}});
  const int before = tableReads();
  pollAndWait();
  EXPECT_GT(tableReads(), before);
  EXPECT_EQ(host->fastPathFlowCount(), 1u);
  EXPECT_EQ(host->fastPathPendingCount(), 0u);
}

// Connections the fast path let through that were taken in by their openings close by the
// thousand a second: their last bytes are read at the timer's turn, together, not one read each
// as they close; each ends after its count, and an entry a new connection on the same ends has
// taken since gives the closed one nothing.
TEST_F(NetfilterFilterHostTest, ClosesOfTakenInConnectionsAreReadTogetherAtTheTimersTurn) {
  auto fastPath = browserFastPath();
  allowEveryFlow();
  start();
  pollAndWait();
  const DecidedFlowPath::Destination web{"93.184.216.34", 443, IPPROTO_TCP};
  const std::vector<ConnectionTuple> ends{tcp(50020), tcp(50021), tcp(50022)};
  for (std::size_t i = 0; i < ends.size(); ++i) {
    DecidedFlowPath::Report reported{4242, 1000, "browser-v1", web, true};
    reported.socket = 30 + i;
    fastPath->report(reported);
    fastPath->open({30 + i, ends[i]});
  }
  ASSERT_EQ(host->fastPathFlowCount(), ends.size());
  const auto decided = delegate->decided();
  ASSERT_EQ(decided.size(), ends.size());
  // The first turn counts what each had sent by then.
  kernel->setConnections({{ends[0], 40, netfilter_marks::allowed, 100, 200},
                          {ends[1], 41, netfilter_marks::allowed, 10, 20},
                          {ends[2], 42, netfilter_marks::allowed, 1, 2}});
  pollAndWait();
  const int lookups = kernel->lookups();
  const int batches = kernel->batchReads();

  std::vector<ConnectionEntry> kept;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    ConnectionEntry closing{ends[i], static_cast<std::uint32_t>(40 + i), netfilter_marks::allowed, 0, 0};
    closing.closed = true;
    kernel->ended(closing);
  }
  host->waitUntilIdle();
  EXPECT_EQ(kernel->lookups(), lookups) << "a close read on its own";
  EXPECT_EQ(host->fastPathFlowCount(), 0u);
  for (const auto& [flow, allowed] : decided) EXPECT_TRUE(completionsOf(flow.identifier).empty());

  ConnectionEntry first{ends[0], 40, netfilter_marks::allowed, 1500, 9000};
  ConnectionEntry second{ends[1], 41, netfilter_marks::allowed, 10, 20};
  first.closed = second.closed = true;
  // The third's ends carry a new connection by the turn.
  kernel->setConnections({first, second, {ends[2], 77, netfilter_marks::allowed, 5, 5}});
  pollAndWait();
  EXPECT_EQ(kernel->batchReads(), batches + 1);
  const auto counts = delegate->counts();
  const auto countsOf = [&](const Uuid& flow) {
    std::vector<CountingDelegate::Counts> found;
    for (const CountingDelegate::Counts& each : counts)
      if (each.flow == flow) found.push_back(each);
    return found;
  };
  const Uuid a = decided[0].first.identifier, b = decided[1].first.identifier, c = decided[2].first.identifier;
  EXPECT_EQ(countsOf(a), (std::vector<CountingDelegate::Counts>{{a, 100, 200}, {a, 1400, 8800}}));
  EXPECT_EQ(countsOf(b), (std::vector<CountingDelegate::Counts>{{b, 10, 20}}));
  EXPECT_EQ(countsOf(c), (std::vector<CountingDelegate::Counts>{{c, 1, 2}}));
  for (const auto& [flow, allowed] : decided) EXPECT_EQ(completionsOf(flow.identifier).size(), 2u);
}

// A burst can overrun conntrack's events and lose a close: a connection the fast path let through
// whose entry is read closed counts its last bytes from it and ends, rather than being looked for
// each turn until it idles out. Closes since the table's last whole read count to its size, so the
// few flows left are looked up and the table is not walked.
TEST_F(NetfilterFilterHostTest, ATakenInConnectionWhoseCloseWasLostEndsWhenItsEntryIsReadClosed) {
  auto fastPath = browserFastPath();
  allowEveryFlow();
  start();
  pollAndWait();
  DecidedFlowPath::Report reported{4242, 1000, "browser-v1", {"93.184.216.34", 443, IPPROTO_TCP}, true};
  reported.socket = 50;
  fastPath->report(reported);
  const ConnectionTuple lost = tcp(50030);
  fastPath->open({50, lost});
  ASSERT_EQ(host->fastPathFlowCount(), 1u);
  const Uuid id = delegate->decided().at(0).first.identifier;
  // Other programs' connections closing since the empty table was read.
  for (std::uint16_t port = 40000; port < 40008; ++port) {
    ConnectionEntry closing{tcp(port), port, 0, 0, 0};
    closing.closed = true;
    kernel->ended(closing);
  }
  ConnectionEntry kept{lost, 60, netfilter_marks::allowed, 700, 900};
  kept.closed = true;
  kernel->setConnections({kept});
  const int unclosed = kernel->unclosedDumps();
  const int batches = kernel->batchReads();
  pollAndWait();
  EXPECT_EQ(kernel->unclosedDumps(), unclosed);
  EXPECT_EQ(kernel->batchReads(), batches + 1);
  EXPECT_EQ(host->fastPathFlowCount(), 0u);
  EXPECT_EQ(delegate->counts(), (std::vector<CountingDelegate::Counts>{{id, 700, 900}}));
  EXPECT_EQ(completionsOf(id).size(), 2u);
}

// A report that carries the process's start and executable as the kernel read them at connect
// time is named by exactly those, whatever the pid runs by the time it is read (another program
// after an exec) and whether or not it still runs; its parent, when the kernel read it, too.
TEST_F(NetfilterFilterHostTest, AKernelReportIsNamedByWhatTheKernelReadAtConnectTime) {
  auto fastPath = browserFastPath();
  start();
  const DecidedFlowPath::Destination web{"93.184.216.34", 443, IPPROTO_TCP};
  // 4242 runs the browser now; the kernel saw it start at tick 777 running another file.
  fastPath->report({4242, 1000, "mail-v3", web, true, 777, 8, 99, 4000, 700, 8, 55});
  fastPath->report({9999, 1000, "browser-v1", web, false, 555, 8, 1234});
  const auto decided = delegate->decided();
  ASSERT_EQ(decided.size(), 2u);
  const auto tokenOf = [](const AuditToken& token) {
    const AuditToken::Bytes bytes = token.bytes();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  };
  EXPECT_EQ(decided[0].first.sourceAppAuditToken, tokenOf(AuditToken{4242, 777, 8, 99}));
  EXPECT_NE(decided[0].first.sourceAppAuditToken, tokenOf(browser));
  EXPECT_EQ(decided[0].first.programVersion, "mail-v3");
  EXPECT_EQ(decided[0].first.decidedParentAuditToken, tokenOf(AuditToken{4000, 700, 8, 55}));
  EXPECT_TRUE(decided[1].first.decidedParentAuditToken.empty()) << "the kernel read no parent";
  EXPECT_EQ(decided[1].first.sourceAppAuditToken, tokenOf(AuditToken{9999, 555, 8, 1234}));
  EXPECT_EQ(decided[1].first.decidedPID, 9999);
  EXPECT_FALSE(decided[1].second);
}

// A watched flow whose connection closes hears the bytes since the timer's last read before its
// end: the close carries no counters, so the entry conntrack keeps after it is read for them, and
// the entry's removal minutes later counts nothing again.
TEST_F(NetfilterFilterHostTest, AWatchedFlowThatClosesIsCountedFromTheEntryConntrackKeeps) {
  delegate->fake.onNewFlow = [](const NewFlow&) { return NewFlowVerdict::filterData(true, 1 << 16, true, 1 << 16); };
  start();
  queue(packet(1, tcp(50000)));
  const Uuid id = onlyFlow();
  auto countsOfFlow = [&] {
    std::vector<CountingDelegate::Counts> found;
    for (const CountingDelegate::Counts& each : delegate->counts())
      if (each.flow == id) found.push_back(each);
    return found;
  };
  kernel->setConnections({{tcp(50000), 7, netfilter_marks::allowed, 100, 200}});
  pollAndWait();
  ASSERT_EQ(countsOfFlow(), (std::vector<CountingDelegate::Counts>{{id, 100, 200}}));

  ConnectionEntry kept{tcp(50000), 7, netfilter_marks::allowed, 1500, 9000};
  kept.closed = true;
  kernel->setConnections({kept});
  ConnectionEntry closing{tcp(50000), 7, netfilter_marks::allowed, 0, 0};
  closing.closed = true;
  kernel->ended(closing);
  host->waitUntilIdle();
  EXPECT_EQ(countsOfFlow(), (std::vector<CountingDelegate::Counts>{{id, 100, 200}, {id, 1400, 8800}}));
  EXPECT_EQ(completionsOf(id).size(), 2u);
  EXPECT_EQ(host->flowCount(), 0u);

  kept.destroyed = true;
  kernel->ended(kept);
  host->waitUntilIdle();
  EXPECT_EQ(countsOfFlow().size(), 2u);
  EXPECT_EQ(completionsOf(id).size(), 2u);
}

// Conntrack's end events count what the timer's reads would miss: a connection the kernel let
// through that closed before it was taken in is counted to a report of its program to that place,
// from the timer's next read of the table, and its flow then ends (once: the entry's removal later
// is no second close; also when the close comes first), never where reports of several programs
// wait there; and a watched flow's last bytes, which a removal carries, go to it before its end.
TEST_F(NetfilterFilterHostTest, EndEventsCountTheBytesOfConnectionsThatClosedBeforeTheTableWasRead) {
  auto fastPath = browserFastPath();
  allowEveryFlow();
  start();
  queue(packet(1, tcp(50000)));
  ASSERT_EQ(delegate->fake.flows().size(), 1u);
  const Uuid judged = delegate->fake.flows()[0].identifier;
  const DecidedFlowPath::Destination web{"93.184.216.34", 443, IPPROTO_TCP};
  fastPath->report({4242, 1000, "browser-v1", web, true});
  fastPath->report({4242, 1000, "browser-v1", web, true});
  const auto decided = delegate->decided();
  ASSERT_EQ(decided.size(), 2u);
  const Uuid first = decided[0].first.identifier;
  const Uuid second = decided[1].first.identifier;

  auto closed = [](ConnectionTuple connection, std::uint64_t sent, std::uint64_t received) {
    ConnectionEntry entry{connection, 7, netfilter_marks::allowed, sent, received};
    entry.closed = true;
    return entry;
  };
  // The close carries no counters: the entry conntrack keeps after it has them, at the next read.
  kernel->setConnections({closed(tcp(50020), 5000, 700)});
  ConnectionEntry closing = closed(tcp(50020), 0, 0);
  kernel->ended(closing);
  fastPath->readAll();
  pollAndWait();
  auto countsOf = [&](const Uuid& flow) {
    std::vector<CountingDelegate::Counts> found;
    for (const CountingDelegate::Counts& each : delegate->counts())
      if (each.flow == flow) found.push_back(each);
    return found;
  };
  EXPECT_EQ(countsOf(first), (std::vector<CountingDelegate::Counts>{{first, 5000, 700}}));
  EXPECT_TRUE(countsOf(second).empty());
  // Its flow has ended with it; the other report still waits.
  EXPECT_EQ(completionsOf(first).size(), 2u);
  EXPECT_EQ(host->fastPathPendingCount(), 1u);
  // Its removal minutes later, with the final counters, is not counted again.
  ConnectionEntry removed = closed(tcp(50020), 5000, 700);
  removed.destroyed = true;
  kernel->ended(removed);
  pollAndWait();
  EXPECT_EQ(countsOf(first).size(), 1u);
  EXPECT_TRUE(countsOf(second).empty());

  // The judged flow's last bytes, from its removal, then its end.
  ConnectionEntry judgedGone = closed(tcp(50000), 300, 400);
  judgedGone.destroyed = true;
  kernel->ended(judgedGone);
  host->waitUntilIdle();
  EXPECT_EQ(countsOf(judged), (std::vector<CountingDelegate::Counts>{{judged, 300, 400}}));
  EXPECT_EQ(completionsOf(judged).size(), 2u);

  // Reports of another program to the same place: whose bytes these are cannot be told.
  fastPath->report({4343, 1001, "mail-v3", web, true});
  kernel->setConnections({closed(tcp(50021), 900, 900)});
  kernel->ended(closed(tcp(50021), 0, 0));
  fastPath->readAll();
  pollAndWait();
  EXPECT_TRUE(countsOf(second).empty());
  ASSERT_EQ(delegate->decided().size(), 3u);
  EXPECT_TRUE(countsOf(delegate->decided()[2].first.identifier).empty());

  // A close that comes before its report (the ring buffer is read on a thread of its own) waits
  // until every report made before it has been read.
  kernel->setConnections({closed(tcp(50022, 8443), 1200, 80)});
  kernel->ended(closed(tcp(50022, 8443), 0, 0));
  host->waitUntilIdle();
  fastPath->report({4242, 1000, "browser-v1", {"93.184.216.34", 8443, IPPROTO_TCP}, true});
  pollAndWait();
  ASSERT_EQ(delegate->decided().size(), 4u);
  const Uuid late = delegate->decided()[3].first.identifier;
  EXPECT_TRUE(countsOf(late).empty());
  fastPath->readAll();
  pollAndWait();
  EXPECT_EQ(countsOf(late), (std::vector<CountingDelegate::Counts>{{late, 1200, 80}}));
  EXPECT_EQ(completionsOf(late).size(), 2u);
  EXPECT_EQ(host->fastPathPendingCount(), 2u);
}

// A close that comes before its own report, while another program's report to the same place
// waits for its open connection: the open connection takes its own report, even when a process
// other than the one that connected holds it, and the close's bytes go to the report of the
// program that made it, never to the other; the open connection is then cut like any other.
TEST_F(NetfilterFilterHostTest, ACloseBeforeItsReportIsNeverCountedToAnotherProgramsWaitingReport) {
  auto fastPath = std::make_shared<FakeFastPath>(identities);
  fastPath->setProgram(4242, "browser-v1");
  identities->start(4343, "/usr/bin/mail", 1, 801);
  identities->start(4344, "/usr/bin/mail", 4343, 802);
  fastPath->setProgram(4343, "mail-v3");
  // The mail program's child, which holds the socket its parent connected.
  fastPath->setProgram(4344, "mail-v3");
  settings.fastPath = fastPath;
  start();
  const DecidedFlowPath::Destination web{"93.184.216.34", 443, IPPROTO_TCP};
  auto countsOf = [&](const Uuid& flow) {
    std::vector<CountingDelegate::Counts> found;
    for (const CountingDelegate::Counts& each : delegate->counts())
      if (each.flow == flow) found.push_back(each);
    return found;
  };
  fastPath->report({4343, 1001, "mail-v3", web, true});
  ASSERT_EQ(delegate->decided().size(), 1u);
  const Uuid mail = delegate->decided()[0].first.identifier;

  const ConnectionTuple open = tcp(50030);
  owners->set(50030, 4344);
  ConnectionEntry closedEntry{tcp(50031), 12, netfilter_marks::allowed, 2000, 300};
  closedEntry.closed = true;
  kernel->setConnections({{open, 11, netfilter_marks::allowed, 100, 100}, closedEntry});
  ConnectionEntry closing = closedEntry;
  closing.originalBytes = closing.replyBytes = 0;
  kernel->ended(closing);
  host->waitUntilIdle();
  fastPath->report({4242, 1000, "browser-v1", web, true});
  ASSERT_EQ(delegate->decided().size(), 2u);
  const Uuid browser = delegate->decided()[1].first.identifier;
  fastPath->readAll();
  pollAndWait();

  EXPECT_EQ(host->fastPathFlowCount(), 1u);
  EXPECT_EQ(host->fastPathPendingCount(), 0u);
  EXPECT_EQ(countsOf(browser), (std::vector<CountingDelegate::Counts>{{browser, 2000, 300}}));
  EXPECT_EQ(completionsOf(browser).size(), 2u);
  EXPECT_EQ(countsOf(mail), (std::vector<CountingDelegate::Counts>{{mail, 100, 100}}));
  EXPECT_TRUE(completionsOf(mail).empty());

  delegate->onShouldCut = [&](const Uuid& flow) { return flow == mail; };
  pollAndWait();
  const auto marks = kernel->marks();
  EXPECT_NE(std::find(marks.begin(), marks.end(), FakeNetfilterKernel::Mark{open, netfilter_marks::cut}), marks.end());
  EXPECT_EQ(completionsOf(mail).size(), 2u);
}

// An open connection whose socket a process of another program holds is no report's: it is not
// taken in for the report of the program that connected to the same place, which ends unseen.
TEST_F(NetfilterFilterHostTest, AConnectionHeldByAnotherProgramIsNotTakenInForAReport) {
  auto fastPath = std::make_shared<FakeFastPath>(identities);
  fastPath->setProgram(4242, "browser-v1");
  identities->start(5151, "/usr/bin/editor", 1, 803);
  fastPath->setProgram(5151, "editor-v2");
  settings.fastPath = fastPath;
  start();
  fastPath->report({4242, 1000, "browser-v1", {"93.184.216.34", 443, IPPROTO_TCP}, true});
  owners->set(50040, 5151);
  kernel->setConnections({{tcp(50040), 13, netfilter_marks::allowed, 100, 100}});
  pollAndWait();
  EXPECT_EQ(host->fastPathFlowCount(), 0u);
  EXPECT_EQ(host->fastPathPendingCount(), 1u);
  clock->advance(6s);
  pollAndWait();
  EXPECT_EQ(host->fastPathPendingCount(), 0u);
}

// A queued TCP connect the kernel recorded is named by the task that called connect(), as the
// kernel read it then, with no search for the socket's holders and the version the kernel read:
// whatever that process did since (ran another program, ended, its pid given again) and whoever
// holds the socket now, and with the parent the kernel read with it. Where another task sent the
// SYN, the flow is offered for both and never given to the kernel. Without a record, or a record
// without the caller, the socket's holders are searched (and the parent is the resolver's to find
// by pid); marked sockets and inbound flows never use a record, and a datagram is named by the
// sender the kernel recorded for it, whoever holds its socket, never by a TCP opening.
TEST_F(NetfilterFilterHostTest, AQueuedConnectIsNamedByTheTaskThatCalledConnectAsTheKernelRecordedIt) {
  auto fastPath = std::make_shared<FakeFastPath>(identities);
  auto record = std::make_shared<FakeConnectingTasks>();
  settings.fastPath = fastPath;
  settings.connectingTasks = record;
  fastPath->setProgram(4242, "browser-v1");
  const AuditToken execed = identities->start(5001, "/usr/bin/mail", 1, 900);
  const AuditToken afterExec = identities->exec(5001, "/usr/bin/curl");
  const AuditToken reused = identities->start(5003, "/usr/bin/editor", 1, 950);
  const AuditToken gone{5002, 800, browser.executableDevice, browser.executableInode};
  const AuditToken shell{4000, 700, 8, 55};
  const auto opening = [&](const AuditToken& connector, std::optional<AuditToken> sender = std::nullopt) {
    ConnectingTasks::Opening made;
    made.connector = recordedTask(connector);
    made.connector->parentPID = shell.pid;
    made.connector->parentStartTime = shell.startTime;
    made.connector->parentDevice = shell.executableDevice;
    made.connector->parentInode = shell.executableInode;
    made.sender = recordedTask(sender.value_or(connector));
    return made;
  };
  ConnectingTasks::Opening noCaller;
  noCaller.sender = recordedTask(reused);

  struct Case {
    const char* name;
    QueuedPacket packet;
    std::optional<ConnectingTasks::Opening> record;
    pid_t holder = 0;
    bool searched = false;
    AuditToken token;
    std::vector<AuditToken> others;
    std::optional<std::string> version;
    // Named with the connecting task's parent as the kernel read it.
    bool kernelParent = false;
    // The datagram's sender as the kernel recorded it.
    std::optional<ConnectingTasks::Task> sender;
  };
  QueuedPacket marked = packet(8, tcp(51008));
  marked.packetMark = 0x63770000;
  const std::vector<Case> cases = {
      {"recorded, the process still runs that code",
       packet(1, tcp(51001)),
       opening(browser),
       0,
       false,
       browser,
       {},
       "browser-v1",
       true},
      {"the process ran another program since",
       packet(2, tcp(51002)),
       opening(execed),
       5001,
       false,
       execed,
       {},
       std::nullopt,
       true},
      {"the process ended, another holds the socket",
       packet(3, tcp(51003)),
       opening(gone),
       4242,
       false,
       gone,
       {},
       "browser-v1",
       true},
      {"the SYN sent by another task",
       packet(4, tcp(51004)),
       opening(reused, browser),
       4242,
       false,
       reused,
       {browser},
       std::nullopt,
       true},
      {"a record without the caller", packet(5, tcp(51005)), noCaller, 4242, true, browser, {reused}, std::nullopt},
      {"no record", packet(6, tcp(51006)), std::nullopt, 4242, true, browser, {}, "browser-v1"},
      {"a socket with a mark of its own", marked, opening(reused), 4242, true, browser, {}, "browser-v1"},
      {"a datagram", packet(9, udp(51009)), opening(reused), 4242, true, browser, {}, "browser-v1"},
      {"a datagram the kernel recorded another holder sending",
       packet(10, udp(51010)),
       std::nullopt,
       4242,
       false,
       reused,
       {},
       std::nullopt,
       false,
       recordedTask(reused)},
  };
  for (const Case& c : cases) {
    if (c.record) record->set(c.packet.connection, *c.record);
    if (c.sender) record->setDatagram(c.packet.connection, *c.sender);
    if (c.holder != 0) owners->set(c.packet.connection.sourcePort, c.holder);
  }
  delegate->fake.onNewFlow = [](const NewFlow& flow) { return lasting(watchEverything(flow), 30s); };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint16_t port = c.packet.connection.sourcePort;
    queue(c.packet);
    const std::vector<NewFlow> flows = delegate->fake.flows();
    ASSERT_FALSE(flows.empty());
    const NewFlow& flow = flows.back();
    ASSERT_EQ(flow.localEndpoint->port, port);
    EXPECT_EQ(flow.sourceAppAuditToken, bytesOf(c.token));
    EXPECT_EQ(flow.sourceProcessAuditToken, bytesOf(c.token));
    std::vector<std::vector<std::uint8_t>> others;
    for (const AuditToken& other : c.others) others.push_back(bytesOf(other));
    EXPECT_EQ(flow.otherProgramAuditTokens, others);
    EXPECT_EQ(flow.programVersion, c.version);
    EXPECT_EQ(owners->asked(port) > 0, c.searched);
    EXPECT_EQ(flow.decidedParentAuditToken, c.kernelParent ? bytesOf(shell) : std::vector<std::uint8_t>{});
  }
  EXPECT_NE(afterExec, execed);
  // Several programs' verdict is never the kernel's to give again, nor is one with no version.
  std::vector<std::string> remembered;
  for (const FakeFastPath::Remembered& each : fastPath->remembered()) remembered.push_back(each.program);
  EXPECT_EQ(remembered, (std::vector<std::string>(3, "browser-v1")));
}

// A process that runs another program right after the host's first look at it (an exec racing the
// judgement): what the host reads afterwards is the other program's.
class ExecAfterOneLook final : public CodeIdentitySource {
 public:
  ExecAfterOneLook(std::shared_ptr<SimulatedCodeIdentitySource> inner, std::int32_t pid, std::string path)
      : inner_(std::move(inner)), pid_(pid), path_(std::move(path)) {}

  std::optional<AuditToken> auditToken(std::int32_t pid) const override { return looked(pid, inner_->auditToken(pid)); }
  std::optional<RunningProgram> runningProgram(std::int32_t pid) const override {
    return looked(pid, inner_->runningProgram(pid));
  }
  std::optional<std::string> executablePath(std::int32_t pid) const override { return inner_->executablePath(pid); }
  std::optional<std::int32_t> parentPID(std::int32_t pid) const override { return inner_->parentPID(pid); }
  std::optional<std::uint32_t> userID(std::int32_t pid) const override { return inner_->userID(pid); }
  std::optional<CodeIdentity> identityOfFile(const std::filesystem::path& path) const override {
    return inner_->identityOfFile(path);
  }
  std::optional<CodeIdentity> identityOfProcess(const AuditToken& token) const override {
    return inner_->identityOfProcess(token);
  }

 private:
  template <class T>
  T looked(std::int32_t pid, T found) const {
    if (pid == pid_ && !execed_.exchange(true)) inner_->exec(pid_, path_);
    return found;
  }

  const std::shared_ptr<SimulatedCodeIdentitySource> inner_;
  const std::int32_t pid_;
  const std::string path_;
  mutable std::atomic<bool> execed_{false};
};

// A path that keys a version by its inode, whatever runs it.
class InodeVersions final : public DecidedFlowPath {
 public:
  std::optional<std::string> program(const ExecutableVersion& executable) const override {
    return std::to_string(executable.inode);
  }
  std::uint64_t epoch() const override { return 0; }
  bool remember(const std::string& program, const Destination&, bool, std::chrono::nanoseconds,
                std::uint64_t) override {
    std::lock_guard lock(mutex_);
    remembered_.push_back(program);
    return true;
  }
  void forgetAll() override {}
  void onReport(std::function<void(const Report&)>) override {}
  std::uint64_t readPasses() const override { return 0; }
  std::vector<std::string> remembered() const {
    std::lock_guard lock(mutex_);
    return remembered_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> remembered_;
};

// A flow's program version and its identity come from one look at its process: an exec right after
// that look cannot pair one program's token with another's version, so the verdict the kernel is
// given for a version is always that version's program's.
TEST_F(NetfilterFilterHostTest, AFlowsVersionAndTokenComeFromOneLookAtItsProcess) {
  const AuditToken mail = identities->start(4343, "/usr/bin/mail", 1, 778);
  ASSERT_NE(mail.executableInode, browser.executableInode);
  const auto racing = std::make_shared<ExecAfterOneLook>(identities, 4242, "/usr/bin/mail");
  auto versions = std::make_shared<InodeVersions>();
  settings.fastPath = versions;
  delegate->fake.onNewFlow = [](const NewFlow& flow) { return lasting(watchEverything(flow), 30s); };
  host = std::make_unique<NetfilterFilterHost>(kernel, racing, owners, settings);
  ASSERT_TRUE(host->start(delegate).has_value());
  queue(packet(1, udp(50000)));
  const std::vector<NewFlow> flows = delegate->fake.flows();
  ASSERT_EQ(flows.size(), 1u);
  const std::optional<AuditToken> token = AuditToken::fromBytes(flows[0].sourceAppAuditToken);
  ASSERT_TRUE(token.has_value());
  ASSERT_TRUE(flows[0].programVersion.has_value());
  EXPECT_EQ(*flows[0].programVersion, std::to_string(token->executableInode))
      << "the version of one program, the token of another";
  EXPECT_EQ(*token, browser) << "named as it ran at the look";
  EXPECT_EQ(identities->auditToken(4242)->executableInode, mail.executableInode) << "it ran mail right after";
}

}  // namespace
}  // namespace corvane
