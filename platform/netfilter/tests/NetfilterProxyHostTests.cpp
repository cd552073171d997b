// The Linux transparent proxy host in network namespaces of its own: a program's connection to a
// watched port is handed to the delegate with its real destination and its process, a declined
// one reaches the real server unchanged, and stopping removes the table. A process that only the
// slow look-up finds is found off the event loop.

#include "corvane/platform/netfilter/NetfilterProxyHost.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <dirent.h>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include <cerrno>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "Eventually.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/linux/RelayLoops.hpp"
#include "corvane/platform/linux/SocketAppProxyTCPFlow.hpp"
#include "corvane/platform/linux/Subprocess.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "corvane/testsupport/NamespaceSockets.hpp"
#include "corvane/testsupport/NetworkNamespace.hpp"

namespace corvane {
namespace {

using testing::connectTo;
using testing::LinkedNamespaces;
using testing::NetworkNamespace;
using testing::receiveAll;

constexpr const char* clientAddress = "10.201.8.1";
constexpr const char* serverAddress = "10.201.8.2";
constexpr std::uint16_t takenPort = 4721;
constexpr std::uint16_t declinedPort = 4722;

// Takes the flows to one port and declines the rest.
class TakingDelegate final : public ProxyHostDelegate {
 public:
  bool handleNewFlow(const AppProxyTCPFlowPtr& flow) override {
    std::lock_guard lock(mutex);
    if (flow->remoteEndpoint().port != takenPort) return false;
    taken.push_back(flow);
    return true;
  }
  std::mutex mutex;
  std::vector<AppProxyTCPFlowPtr> taken;
};

// A host started on a loop thread of its own, taking the flows of this test's user (root, the owner
// here) that `rules` match, and stopped on that loop (its table removed) before the loop ends.
class RunningHost {
 public:
  // An error sentence when the host could not start.
  std::optional<std::string> start(SocketOwnerSourcePtr owners, std::vector<ProxyNetworkRule> rules,
                                   std::optional<RelayCaps> caps = std::nullopt,
                                   std::function<void(std::optional<std::string>)> settled = nullptr,
                                   RedirectedFlowOwnersPtr redirected = nullptr) {
    host = std::make_shared<NetfilterProxyHost>(io.get_executor(), ProxyRedirectTable{}, std::move(owners),
                                                std::make_shared<SystemClock>(), caps, std::move(redirected));
    if (relayQueues) host->setRelayQueues(relayQueues);
    host->setTunnelNetworkSettings({"127.0.0.1", std::move(rules), ::getuid()}, std::move(settled));
    if (auto started = host->start(delegate); !started) return started.error();
    loop = std::thread([this] {
      loopThread = std::this_thread::get_id();
      io.run();
    });
    return std::nullopt;
  }

  void stop() {
    if (!loop.joinable()) return;
    asio::post(io, [this] {
      host->stop();
      work.reset();
    });
    loop.join();
  }

  ~RunningHost() { stop(); }

  std::size_t taken() {
    std::lock_guard lock(delegate.mutex);
    return delegate.taken.size();
  }

  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  TakingDelegate delegate;
  std::shared_ptr<NetfilterProxyHost> host;
  std::thread loop;
  std::thread::id loopThread;
  // Where accepted connections are to live; the host's loop when empty.
  std::function<asio::any_io_executor()> relayQueues;
};

TEST(NetfilterProxyHost, TakesWatchedFlowsWithTheirDestinationAndProgramAndCarriesDeclinedOnes) {
  if (const auto reason = testing::networkNamespacesUnavailable()) GTEST_SKIP() << "Skipped: " << *reason << ".";
  LinkedNamespaces namespaces(clientAddress, serverAddress);
  ASSERT_TRUE(namespaces.ok()) << namespaces.error();
  NetworkNamespace& client = namespaces.client;
  NetworkNamespace& server = namespaces.server;

  // The real server of the declined port answers with what it read, once the program's end came.
  auto serverSide = server.spawn([] {
    FileDescriptor fd = testing::listenOnPort(declinedPort);
    if (!fd) return std::string();
    testing::NamespaceChild::signalReady();
    FileDescriptor accepted(::accept4(fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
    const std::string request = receiveAll(accepted.get());
    const std::string answer = "server read " + request;
    ::send(accepted.get(), answer.data(), answer.size(), MSG_NOSIGNAL);
    return request;
  });
  ASSERT_TRUE(serverSide.waitReady());

  const auto result = client.run([] {
    std::ostringstream out;
    RunningHost running;
    std::promise<std::optional<std::string>> settled;
    if (auto failed =
            running.start(std::make_shared<SocketOwnerLookup>(), {{"0.0.0.0", takenPort}, {"0.0.0.0", declinedPort}},
                          std::nullopt, [&](std::optional<std::string> error) { settled.set_value(error); })) {
      return *failed;
    }
    TakingDelegate& delegate = running.delegate;
    asio::io_context& io = running.io;

    FileDescriptor program = connectTo(serverAddress, takenPort);
    const bool handed = testing::eventually([&] {
      std::lock_guard lock(delegate.mutex);
      return !delegate.taken.empty();
    });
    out << "taken " << handed << "\n";
    if (handed) {
      const AppProxyTCPFlowPtr flow = delegate.taken.front();
      out << "destination " << flow->remoteEndpoint().address << " " << flow->remoteEndpoint().port << "\n";
      out << "own process " << (flow->sourcePID() == ::getpid()) << "\n";
      out << "own uid " << (flow->sourceUID() == ::getuid()) << "\n";
      // Bytes both ways through the flow.
      ::send(program.get(), "hello", 5, MSG_NOSIGNAL);
      std::promise<std::string> read;
      asio::post(io, [&] {
        flow->readData([&](std::optional<AppProxyTCPFlow::Bytes> bytes, std::optional<NetworkError>) {
          read.set_value(bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(end)"));
          flow->write({'w', 'o', 'r', 'l', 'd'}, [flow](std::optional<NetworkError>) { flow->closeWrite(); });
        });
      });
      out << "flow read " << read.get_future().get() << "\n";
      out << "program read " << receiveAll(program.get()) << "\n";
    }

    FileDescriptor declined = connectTo(serverAddress, declinedPort);
    ::send(declined.get(), "ping", 4, MSG_NOSIGNAL);
    ::shutdown(declined.get(), SHUT_WR);
    out << "declined read " << receiveAll(declined.get()) << "\n";

    running.stop();
    const auto tables = Subprocess::run("/usr/sbin/nft", {"list", "tables"});
    out << "table after stop "
        << (tables && tables->output.find("corvane_proxy") == std::string::npos ? "gone" : "left") << "\n";
    return out.str();
  });
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, std::string("taken 1\ndestination ") + serverAddress +
                         " 4721\nown process 1\nown uid 1\nflow read hello\nprogram read world\n"
                         "declined read server read ping\ntable after stop gone\n");
  const auto served = serverSide.wait();
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(*served, "ping");
}

TEST(NetfilterProxyHost, ConnectionsAreAcceptedOntoTheRelayLoopsInTurnAndADeclinedOneIsCarriedOnItsLoop) {
  if (const auto reason = testing::networkNamespacesUnavailable()) GTEST_SKIP() << "Skipped: " << *reason << ".";
  LinkedNamespaces namespaces(clientAddress, serverAddress);
  ASSERT_TRUE(namespaces.ok()) << namespaces.error();
  auto serverSide = namespaces.server.spawn([] {
    FileDescriptor fd = testing::listenOnPort(declinedPort);
    if (!fd) return std::string();
    testing::NamespaceChild::signalReady();
    FileDescriptor accepted(::accept4(fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
    const std::string request = receiveAll(accepted.get());
    const std::string answer = "server read " + request;
    ::send(accepted.get(), answer.data(), answer.size(), MSG_NOSIGNAL);
    return request;
  });
  ASSERT_TRUE(serverSide.waitReady());

  const auto result = namespaces.client.run([] {
    std::ostringstream out;
    RelayLoops loops(2, "test.relay");
    std::vector<std::thread::id> loopThreads;
    for (std::size_t index = 0; index < loops.size(); ++index) {
      std::promise<std::thread::id> where;
      asio::post(loops.executor(index), [&] { where.set_value(std::this_thread::get_id()); });
      loopThreads.push_back(where.get_future().get());
    }
    RunningHost running;
    running.relayQueues = [&loops] { return loops.next(); };
    if (auto failed =
            running.start(std::make_shared<SocketOwnerLookup>(), {{"0.0.0.0", takenPort}, {"0.0.0.0", declinedPort}})) {
      return *failed;
    }
    // One connection at a time, so the n-th accepted is the n-th made.
    std::vector<FileDescriptor> programs;
    for (std::size_t n = 0; n < 4; ++n) {
      programs.push_back(connectTo(serverAddress, takenPort));
      if (!testing::eventually([&] { return running.taken() == n + 1; })) return std::string("not taken");
    }
    for (std::size_t n = 0; n < 4; ++n) {
      const AppProxyTCPFlowPtr flow = running.delegate.taken[n];
      const std::size_t loop = n % loops.size();
      out << "flow " << n << " queue is loop " << (flow->queue() == loops.executor(loop) ? loop + 1 : 0);
      // The flow's completions run on its loop's thread, never the host's.
      ::send(programs[n].get(), "x", 1, MSG_NOSIGNAL);
      std::promise<std::thread::id> readOn;
      asio::post(*flow->queue(), [&] {
        flow->readData([&](std::optional<AppProxyTCPFlow::Bytes>, std::optional<NetworkError>) {
          readOn.set_value(std::this_thread::get_id());
        });
      });
      const std::thread::id where = readOn.get_future().get();
      out << ", read on "
          << (where == loopThreads[loop]    ? "its loop"
              : where == running.loopThread ? "the host"
                                            : "?")
          << "\n";
    }
    FileDescriptor declined = connectTo(serverAddress, declinedPort);
    ::send(declined.get(), "ping", 4, MSG_NOSIGNAL);
    ::shutdown(declined.get(), SHUT_WR);
    out << "declined read " << receiveAll(declined.get()) << "\n";
    running.stop();
    return out.str();
  });
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result,
            "flow 0 queue is loop 1, read on its loop\nflow 1 queue is loop 2, read on its loop\n"
            "flow 2 queue is loop 1, read on its loop\nflow 3 queue is loop 2, read on its loop\n"
            "declined read server read ping\n");
  const auto served = serverSide.wait();
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(*served, "ping");
}

// Owners that sock_diag cannot name at once: the full look-up runs on a thread of its own, never
// on the loop, and its answer still reaches the flow.
class SlowOwners final : public SocketOwnerSource {
 public:
  std::uint64_t ticket() override { return 1; }
  std::optional<pid_t> ownerPID(const QueuedPacket& packet, std::uint64_t) override {
    std::lock_guard lock(mutex);
    lookedUpOn = std::this_thread::get_id();
    port = packet.connection.destinationPort;
    return 4242;
  }
  std::optional<std::uint32_t> socketUID(const QueuedPacket&, std::uint64_t) override { return 4243; }
  std::mutex mutex;
  std::thread::id lookedUpOn;
  std::uint16_t port = 0;
};

TEST(NetfilterProxyHost, AnOwnerFoundOnlyByTheFullLookUpIsFoundOffTheLoop) {
  if (const auto reason = testing::networkNamespacesUnavailable()) GTEST_SKIP() << "Skipped: " << *reason << ".";
  LinkedNamespaces namespaces(clientAddress, serverAddress);
  ASSERT_TRUE(namespaces.ok()) << namespaces.error();
  NetworkNamespace& client = namespaces.client;

  const auto result = client.run([] {
    std::ostringstream out;
    auto owners = std::make_shared<SlowOwners>();
    RunningHost running;
    if (auto failed = running.start(owners, {{"0.0.0.0", takenPort}})) return *failed;
    TakingDelegate& delegate = running.delegate;

    FileDescriptor program = connectTo(serverAddress, takenPort);
    const bool handed = testing::eventually([&] {
      std::lock_guard lock(delegate.mutex);
      return !delegate.taken.empty();
    });
    out << "taken " << handed << "\n";
    if (handed) {
      out << "pid " << delegate.taken.front()->sourcePID().value_or(0) << " uid "
          << delegate.taken.front()->sourceUID().value_or(0) << "\n";
    }
    {
      std::lock_guard lock(owners->mutex);
      out << "looked up port " << owners->port << " off the loop " << (owners->lookedUpOn != running.loopThread)
          << "\n";
    }
    running.stop();
    return out.str();
  });
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, "taken 1\npid 4242 uid 4243\nlooked up port 4721 off the loop 1\n");
}

// Owners named in one look-up per connection: at once for source ports below 41000, else only by
// the full look-up. The separate questions are counted so that a second look-up shows.
class OneLookOwners final : public SocketOwnerSource {
 public:
  struct Asked {
    int atOnce = 0;
    int full = 0;
    int separately = 0;
  };
  std::uint64_t ticket() override { return 1; }
  std::optional<pid_t> ownerPID(const QueuedPacket& packet, std::uint64_t) override { return separate(packet); }
  std::optional<pid_t> ownerPIDAtOnce(const QueuedPacket& packet) override { return separate(packet); }
  std::optional<std::uint32_t> socketUID(const QueuedPacket& packet, std::uint64_t) override {
    separate(packet);
    return std::nullopt;
  }
  SocketOwner socketOwner(const QueuedPacket& packet, std::uint64_t, bool atOnce) override {
    std::lock_guard lock(mutex);
    Asked& asked = byPort[packet.connection.sourcePort];
    ++(atOnce ? asked.atOnce : asked.full);
    if (atOnce && packet.connection.sourcePort >= 41000) return {};
    return {atOnce ? 77 : 88, atOnce ? 78u : 89u};
  }
  std::optional<pid_t> separate(const QueuedPacket& packet) {
    std::lock_guard lock(mutex);
    ++byPort[packet.connection.sourcePort].separately;
    return std::nullopt;
  }
  std::mutex mutex;
  std::map<std::uint16_t, Asked> byPort;
};

TEST(NetfilterProxyHost, TheOwnerOfAConnectionIsLookedUpOnce) {
  if (const auto reason = testing::networkNamespacesUnavailable()) GTEST_SKIP() << "Skipped: " << *reason << ".";
  LinkedNamespaces namespaces(clientAddress, serverAddress);
  ASSERT_TRUE(namespaces.ok()) << namespaces.error();

  const auto result = namespaces.client.run([] {
    std::ostringstream out;
    auto owners = std::make_shared<OneLookOwners>();
    RunningHost running;
    if (auto failed = running.start(owners, {{"0.0.0.0", takenPort}})) return *failed;
    TakingDelegate& delegate = running.delegate;
    std::vector<FileDescriptor> programs;
    for (const std::uint16_t sourcePort : {std::uint16_t{40500}, std::uint16_t{41500}}) {
      const std::size_t before = [&] {
        std::lock_guard lock(delegate.mutex);
        return delegate.taken.size();
      }();
      programs.push_back(testing::connectAny(serverAddress, takenPort, sourcePort));
      const bool handed = testing::eventually([&] {
        std::lock_guard lock(delegate.mutex);
        return delegate.taken.size() > before;
      });
      out << sourcePort << " taken " << handed;
      if (handed) {
        std::lock_guard lock(delegate.mutex);
        out << " pid " << delegate.taken.back()->sourcePID().value_or(0) << " uid "
            << delegate.taken.back()->sourceUID().value_or(0);
      }
      std::lock_guard lock(owners->mutex);
      const OneLookOwners::Asked asked = owners->byPort[sourcePort];
      out << " asked at once " << asked.atOnce << " in full " << asked.full << " separately " << asked.separately
          << "\n";
    }
    running.stop();
    return out.str();
  });
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result,
            "40500 taken 1 pid 77 uid 78 asked at once 1 in full 0 separately 0\n"
            "41500 taken 1 pid 88 uid 89 asked at once 1 in full 1 separately 0\n");
}

// The owner the filter host left for a redirected connection is the one the host hands on, and the
// socket is not looked up again; a connection with none left is looked up once, as before. Once
// running, the record is told which ports and listeners the redirect takes.
TEST(NetfilterProxyHost, TheOwnerTheFilterHostRecordedIsTakenAndTheSocketNotLookedUpAgain) {
  if (const auto reason = testing::networkNamespacesUnavailable()) GTEST_SKIP() << "Skipped: " << *reason << ".";
  LinkedNamespaces namespaces(clientAddress, serverAddress);
  ASSERT_TRUE(namespaces.ok()) << namespaces.error();

  const auto result = namespaces.client.run([] {
    std::ostringstream out;
    auto owners = std::make_shared<OneLookOwners>();
    auto redirected = std::make_shared<RedirectedFlowOwners>(
        RedirectedFlowOwners::Settings{.clock = std::make_shared<SystemClock>()});
    RunningHost running;
    if (auto failed = running.start(owners, {{"0.0.0.0", takenPort}}, std::nullopt, nullptr, redirected))
      return *failed;
    const ProxyRedirectTable::ListenerPorts listeners = running.host->listenerPorts();
    ConnectionTuple toListener;
    toListener.family = AF_INET;
    toListener.protocol = IPPROTO_TCP;
    ::inet_pton(AF_INET, "127.0.0.1", toListener.destination.data());
    toListener.destinationPort = listeners.ipv4;
    out << "listener leg known " << redirected->toListener(toListener) << "\n";
    // As the filter host records it while judging the first packet, by the original tuple.
    ConnectionTuple recorded;
    recorded.family = AF_INET;
    recorded.protocol = IPPROTO_TCP;
    ::inet_pton(AF_INET, clientAddress, recorded.source.data());
    ::inet_pton(AF_INET, serverAddress, recorded.destination.data());
    recorded.sourcePort = 40600;
    recorded.destinationPort = takenPort;
    redirected->record(recorded, 0, 5150, ::getuid());
    TakingDelegate& delegate = running.delegate;
    std::vector<FileDescriptor> programs;
    for (const std::uint16_t sourcePort : {std::uint16_t{40600}, std::uint16_t{40700}}) {
      const std::size_t before = running.taken();
      programs.push_back(testing::connectAny(serverAddress, takenPort, sourcePort));
      const bool handed = testing::eventually([&] { return running.taken() > before; });
      out << sourcePort << " taken " << handed;
      if (handed) {
        std::lock_guard lock(delegate.mutex);
        out << " pid " << delegate.taken.back()->sourcePID().value_or(0) << " uid "
            << delegate.taken.back()->sourceUID().value_or(12345);
      }
      std::lock_guard lock(owners->mutex);
      const OneLookOwners::Asked asked = owners->byPort[sourcePort];
      out << " looked up " << asked.atOnce + asked.full + asked.separately << "\n";
    }
    running.stop();
    return out.str();
  });
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, "listener leg known 1\n40600 taken 1 pid 5150 uid " + std::to_string(::getuid()) +
                         " looked up 0\n40700 taken 1 pid 77 uid 78 looked up 1\n");
}

// A program already holding a redirected connection from a port opens another from the same port:
// the redirect must move the new one's port (both would reach the same listener from the same
// end), so the accepted peer names a port the program's socket does not have. Its process is
// still the one handed on.
TEST(NetfilterProxyHost, AConnectionWhosePortTheRedirectMovedIsStillNamedByItsProcess) {
  if (const auto reason = testing::networkNamespacesUnavailable()) GTEST_SKIP() << "Skipped: " << *reason << ".";
  LinkedNamespaces namespaces(clientAddress, serverAddress);
  ASSERT_TRUE(namespaces.ok()) << namespaces.error();
  // Holds the first (declined, carried) connection until the program ends it.
  auto serverSide = namespaces.server.spawn([] {
    FileDescriptor fd = testing::listenOnPort(declinedPort);
    if (!fd) return std::string();
    testing::NamespaceChild::signalReady();
    FileDescriptor accepted(::accept4(fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
    return receiveAll(accepted.get());
  });
  ASSERT_TRUE(serverSide.waitReady());

  const auto result = namespaces.client.run([] {
    std::ostringstream out;
    RunningHost running;
    if (auto failed =
            running.start(std::make_shared<SocketOwnerLookup>(), {{"0.0.0.0", takenPort}, {"0.0.0.0", declinedPort}})) {
      return *failed;
    }
    constexpr std::uint16_t sharedPort = 40800;
    FileDescriptor held = testing::connectAny(serverAddress, declinedPort, sharedPort);
    out << "first connected " << static_cast<bool>(held) << "\n";
    FileDescriptor program = testing::connectAny(serverAddress, takenPort, sharedPort);
    out << "second connected " << static_cast<bool>(program) << "\n";
    const bool handed = testing::eventually([&] { return running.taken() > 0; });
    out << "taken " << handed << "\n";
    if (handed) {
      std::lock_guard lock(running.delegate.mutex);
      const AppProxyTCPFlowPtr& flow = running.delegate.taken.front();
      out << "own process " << (flow->sourcePID() == ::getpid()) << "\n";
      out << "own uid " << (flow->sourceUID() == ::getuid()) << "\n";
    }
    program = FileDescriptor();
    held = FileDescriptor();
    running.stop();
    return out.str();
  });
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, "first connected 1\nsecond connected 1\ntaken 1\nown process 1\nown uid 1\n");
  serverSide.wait();
}

// What became of a connection the host was given: "closed" when it ended it (an end or a reset
// before the read's time-out), "open" when it kept it, "failed" when it never connected.
std::string fate(const FileDescriptor& fd) {
  if (!fd) return "failed";
  char byte = 0;
  const auto n = ::recv(fd.get(), &byte, 1, 0);
  if (n == 0 || (n < 0 && errno == ECONNRESET)) return "closed";
  return "open";
}

// Whether the peer still holds the connection: nothing to read yet and no end.
bool stillOpen(const FileDescriptor& fd) {
  if (!fd) return false;
  char byte = 0;
  return ::recv(fd.get(), &byte, 1, MSG_DONTWAIT | MSG_PEEK) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

std::size_t openDescriptors() {
  std::size_t count = 0;
  if (DIR* folder = ::opendir("/proc/self/fd")) {
    while (::readdir(folder) != nullptr) ++count;
    ::closedir(folder);
  }
  return count;
}

// What became of a connection straight to `address`:`port`: as fate() says, or "refused" when
// nothing listens there. The host may accept and reset the connection while connect() has yet to
// return to its caller (the handshake is done in the kernel, the caller's thread runs again only
// later), and connect() then fails with that reset: closed all the same.
std::string fateOfConnectingTo(const std::string& address, std::uint16_t port) {
  int failure = 0;
  const FileDescriptor fd = testing::connectAny(address, port, 0, &failure);
  if (fd) return fate(fd);
  if (failure == ECONNRESET) return "closed";
  if (failure == ECONNREFUSED) return "refused";
  return "failed (" + std::string(std::strerror(failure)) + ")";
}

TEST(NetfilterProxyHost, AConnectionStraightToAListenerIsClosedAtOnceAndNeverCarried) {
  if (const auto reason = testing::networkNamespacesUnavailable()) GTEST_SKIP() << "Skipped: " << *reason << ".";
  LinkedNamespaces namespaces(clientAddress, serverAddress);
  ASSERT_TRUE(namespaces.ok()) << namespaces.error();
  NetworkNamespace& client = namespaces.client;
  const std::string v6Client = "fd00:c7:" + std::to_string(::getpid() % 9000 + 1000) + "::1";
  const std::string v6Server = "fd00:c7:" + std::to_string(::getpid() % 9000 + 1000) + "::2";
  const auto added =
      testing::commandOutput("ip -n " + client.name() + " -6 addr add " + v6Client + "/64 dev cvveth nodad && ip -n " +
                             namespaces.server.name() + " -6 addr add " + v6Server + "/64 dev cvveth nodad && echo ok");
  ASSERT_NE(added.find("ok"), std::string::npos) << added;

  const auto result = client.run([&] {
    std::ostringstream out;
    RunningHost running;
    if (auto failed =
            running.start(std::make_shared<SocketOwnerLookup>(), {{"0.0.0.0", takenPort}, {"::", takenPort}})) {
      return *failed;
    }
    TakingDelegate& delegate = running.delegate;
    const auto ports = running.host->listenerPorts();
    auto taken = [&] { return running.taken(); };

    // The redirect still reaches the loopback listeners, in both families.
    FileDescriptor redirected4 = testing::connectAny(serverAddress, takenPort);
    out << "redirected v4 taken " << testing::eventually([&] { return taken() == 1; }) << "\n";
    FileDescriptor redirected6 = testing::connectAny(v6Server, takenPort);
    out << "redirected v6 taken " << testing::eventually([&] { return taken() == 2; }) << "\n";
    if (taken() == 2) out << "v6 destination " << (delegate.taken.back()->remoteEndpoint().address == v6Server) << "\n";

    // Straight to each listener: closed at once, nothing handed on.
    out << "direct v4 " << fateOfConnectingTo("127.0.0.1", ports.ipv4) << "\n";
    out << "direct v6 " << fateOfConnectingTo("::1", ports.ipv6) << "\n";
    // The link's own address does not reach a listener at all.
    out << "direct on the link " << fateOfConnectingTo(clientAddress, ports.ipv4) << "\n";

    // Many of them cost the host nothing that stays.
    const std::size_t before = openDescriptors();
    std::size_t closed = 0;
    for (int i = 0; i < 200; ++i) {
      const bool v6 = i % 2 == 1;
      if (fateOfConnectingTo(v6 ? "::1" : "127.0.0.1", v6 ? ports.ipv6 : ports.ipv4) == "closed") ++closed;
    }
    out << "closed " << closed << " of 200\n";
    out << "descriptors flat " << testing::eventually([&] { return openDescriptors() <= before; }) << "\n";
    out << "handed on " << taken() << "\n";
    out << "redirected still open " << (stillOpen(redirected4) && stillOpen(redirected6)) << "\n";

    running.stop();
    return out.str();
  });
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result,
            "redirected v4 taken 1\nredirected v6 taken 1\nv6 destination 1\ndirect v4 closed\ndirect v6 closed\n"
            "direct on the link refused\nclosed 200 of 200\ndescriptors flat 1\nhanded on 2\n"
            "redirected still open 1\n");
}

// Owners named by the program's source port: below 41000 one uid, from there another.
class PortOwners final : public SocketOwnerSource {
 public:
  std::uint64_t ticket() override { return 1; }
  std::optional<pid_t> ownerPID(const QueuedPacket&, std::uint64_t) override { return 4242; }
  std::optional<std::uint32_t> socketUID(const QueuedPacket& packet, std::uint64_t) override {
    return packet.connection.sourcePort < 41000 ? 5001 : 5002;
  }
};

TEST(NetfilterProxyHost, AConnectionBeyondItsUidsShareOrTheTotalIsRefusedAtOnceAndOthersGoOn) {
  if (const auto reason = testing::networkNamespacesUnavailable()) GTEST_SKIP() << "Skipped: " << *reason << ".";
  LinkedNamespaces namespaces(clientAddress, serverAddress);
  ASSERT_TRUE(namespaces.ok()) << namespaces.error();

  const auto result = namespaces.client.run([] {
    std::ostringstream out;
    RunningHost running;
    if (auto failed = running.start(std::make_shared<PortOwners>(), {{"0.0.0.0", takenPort}}, RelayCaps{3, 2})) {
      return *failed;
    }
    TakingDelegate& delegate = running.delegate;
    asio::io_context& io = running.io;
    auto taken = [&] { return running.taken(); };
    std::vector<FileDescriptor> programs;
    // Each step: the program's source port (its uid), and what the host does with it.
    auto step = [&](const char* label, std::uint16_t sourcePort, bool kept) {
      const std::size_t before = taken();
      programs.push_back(testing::connectAny(serverAddress, takenPort, sourcePort));
      if (kept) {
        const bool handed = testing::eventually([&] { return taken() == before + 1; });
        out << label << " " << (handed && stillOpen(programs.back()) ? "kept" : fate(programs.back())) << "\n";
      } else {
        out << label << " " << fate(programs.back()) << (taken() == before ? "" : " but handed on") << "\n";
      }
    };
    step("uid 5001 first", 40001, true);
    step("uid 5001 second", 40002, true);
    step("uid 5001 beyond its share", 40003, false);
    step("uid 5002 first", 41001, true);
    step("uid 5002 beyond the total", 41002, false);
    // A relay that ends gives its place back.
    std::promise<void> dropped;
    asio::post(io, [&] {
      std::lock_guard lock(delegate.mutex);
      std::dynamic_pointer_cast<SocketAppProxyTCPFlow>(delegate.taken.front())->close();
      delegate.taken.erase(delegate.taken.begin());
      dropped.set_value();
    });
    dropped.get_future().wait();
    out << "after one ended " << running.host->admission().live(5001) << "\n";
    step("uid 5001 again", 40004, true);

    running.stop();
    return out.str();
  });
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result,
            "uid 5001 first kept\nuid 5001 second kept\nuid 5001 beyond its share closed\nuid 5002 first kept\n"
            "uid 5002 beyond the total closed\nafter one ended 1\nuid 5001 again kept\n");
}

}  // namespace
}  // namespace corvane
