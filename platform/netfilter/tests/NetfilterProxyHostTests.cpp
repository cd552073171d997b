// The Linux transparent proxy host in network namespaces of its own: a program's connection to a
// watched port is handed to the delegate with its real destination and its process, a declined
// one reaches the real server unchanged, and stopping removes the table. A process that only the
// slow look-up finds is found off the event loop.

#include "corvane/platform/NetfilterProxyHost.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include "Eventually.hpp"
#include "NamespaceSockets.hpp"
#include "NetworkNamespace.hpp"
#include "corvane/platform/FileDescriptor.hpp"
#include "corvane/platform/Subprocess.hpp"

namespace corvane {
namespace {

using testing::NetworkNamespace;
using testing::LinkedNamespaces;
using testing::connectTo;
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
    asio::io_context io;
    auto work = asio::make_work_guard(io);
    auto host = std::make_shared<NetfilterProxyHost>(io.get_executor(), ProxyRedirectTable{},
                                                     std::make_shared<SocketOwnerLookup>());
    TakingDelegate delegate;
    std::promise<std::optional<std::string>> settled;
    // The test runs as root, the owner here.
    host->setTunnelNetworkSettings({"127.0.0.1", {{"0.0.0.0", takenPort}, {"0.0.0.0", declinedPort}}, ::getuid()},
                                   [&](std::optional<std::string> error) { settled.set_value(error); });
    if (auto started = host->start(delegate); !started) return started.error();
    std::thread loop([&] { io.run(); });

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

    asio::post(io, [&] {
      host->stop();
      work.reset();
    });
    loop.join();
    const auto tables = Subprocess::run("/usr/sbin/nft", {"list", "tables"});
    out << "table after stop " << (tables && tables->output.find("corvane_proxy") == std::string::npos ? "gone" : "left")
        << "\n";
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
    asio::io_context io;
    auto work = asio::make_work_guard(io);
    auto owners = std::make_shared<SlowOwners>();
    auto host = std::make_shared<NetfilterProxyHost>(io.get_executor(), ProxyRedirectTable{}, owners);
    TakingDelegate delegate;
    host->setTunnelNetworkSettings({"127.0.0.1", {{"0.0.0.0", takenPort}}, ::getuid()}, nullptr);
    if (auto started = host->start(delegate); !started) return started.error();
    std::thread::id loopThread;
    std::thread loop([&] {
      loopThread = std::this_thread::get_id();
      io.run();
    });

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
      out << "looked up port " << owners->port << " off the loop " << (owners->lookedUpOn != loopThread) << "\n";
    }
    asio::post(io, [&] {
      host->stop();
      work.reset();
    });
    loop.join();
    return out.str();
  });
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, "taken 1\npid 4242 uid 4243\nlooked up port 4721 off the loop 1\n");
}

}  // namespace
}  // namespace corvane
