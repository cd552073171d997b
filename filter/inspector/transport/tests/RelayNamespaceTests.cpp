// The whole road of a watched connection in network namespaces of its own: the program connects to
// the real server's address, the redirect takes it to the proxy host, a relay of two pumps opens a
// marked upstream connection to the original destination (which the redirect lets by), bytes go
// both ways with each end carried across, and the taps record the conversation as a raw capture.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <future>
#include <sstream>
#include <thread>

#include "Eventually.hpp"
#include "corvane/filter/inspector/transport/ConnectionPipe.hpp"
#include "corvane/filter/inspector/transport/FlowPipe.hpp"
#include "corvane/filter/inspector/transport/Pump.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "corvane/platform/linux/TCPNetworkConnection.hpp"
#include "corvane/platform/netfilter/NetfilterProxyHost.hpp"
#include "corvane/shared/inspector/RawCapture.hpp"
#include "corvane/testsupport/NamespaceSockets.hpp"
#include "corvane/testsupport/NetworkNamespace.hpp"

namespace corvane {
namespace {

using testing::LinkedNamespaces;
using testing::NetworkNamespace;
using testing::receiveAll;

constexpr const char* clientAddress = "10.201.9.1";
constexpr const char* serverAddress = "10.201.9.2";
constexpr std::uint16_t rawPort = 6379;

// Relays every flow it is handed to its original destination, recording both directions.
class RecordingRelay final : public ProxyHostDelegate {
 public:
  RecordingRelay(asio::any_io_executor queue, std::uint32_t mark) : queue_(std::move(queue)), mark_(mark) {}

  bool handleNewFlow(const AppProxyTCPFlowPtr& flow) override {
    auto upstream = std::make_shared<TCPNetworkConnection>(queue_, flow->remoteEndpoint().address,
                                                           flow->remoteEndpoint().port, mark_);
    upstream->setStateHandler([this, flow, upstream](NetworkConnectionState state, std::optional<NetworkError> error) {
      if (state == NetworkConnectionState::failed) {
        failure = error ? error->description : "failed";
        ended.set_value();
      }
      if (state != NetworkConnectionState::ready) return;
      auto program = std::make_shared<FlowPipe>(flow, queue_);
      auto server = std::make_shared<ConnectionPipe>(upstream, queue_);
      auto record = [this](FrameDirection direction) {
        return [this, direction](const RelayPipe::Bytes& chunk) { capture.append(chunk, direction, id, 0); };
      };
      auto done = [this](Pump&, std::optional<NetworkError> error) {
        if (error) failure = error->description;
        if (++endedDirections == 2) ended.set_value();
      };
      up = Pump::make(program, server, record(FrameDirection::sent), done);
      down = Pump::make(server, program, record(FrameDirection::received), done);
      up->start();
      down->start();
    });
    upstream->start();
    return true;
  }

  RawCapture capture;
  Uuid id = Uuid::random();
  PumpPtr up;
  PumpPtr down;
  int endedDirections = 0;
  std::optional<std::string> failure;
  std::promise<void> ended;

 private:
  asio::any_io_executor queue_;
  std::uint32_t mark_;
};

TEST(RelayNamespace, ARedirectedConnectionIsRelayedBothWaysAndRecorded) {
  if (const auto reason = testing::networkNamespacesUnavailable()) GTEST_SKIP() << "Skipped: " << *reason << ".";
  LinkedNamespaces namespaces(clientAddress, serverAddress);
  ASSERT_TRUE(namespaces.ok()) << namespaces.error();
  NetworkNamespace& client = namespaces.client;
  NetworkNamespace& server = namespaces.server;

  // A Redis-like server: reads the request to its end, then answers and closes.
  auto serverSide = server.spawn([] {
    FileDescriptor fd = testing::listenOnPort(rawPort);
    if (!fd) return std::string();
    testing::NamespaceChild::signalReady();
    FileDescriptor accepted(::accept4(fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
    const std::string request = receiveAll(accepted.get());
    ::send(accepted.get(), "+PONG\r\n", 7, MSG_NOSIGNAL);
    return request;
  });
  ASSERT_TRUE(serverSide.waitReady());

  const auto result = client.run([] {
    std::ostringstream out;
    asio::io_context io;
    auto work = asio::make_work_guard(io);
    auto host =
        std::make_shared<NetfilterProxyHost>(io.get_executor(), ProxyRedirectTable{},
                                             std::make_shared<SocketOwnerLookup>(), std::make_shared<SystemClock>());
    RecordingRelay relay(io.get_executor(), host->upstreamMark());
    host->setTunnelNetworkSettings({"127.0.0.1", {{"0.0.0.0", rawPort}}, ::getuid()}, nullptr);
    if (auto started = host->start(relay); !started) return started.error();
    std::thread loop([&] { io.run(); });

    FileDescriptor program = testing::connectTo(serverAddress, rawPort, 10);
    if (!program) return std::string("no connect");
    const std::string request = "*1\r\n$4\r\nPING\r\n";
    ::send(program.get(), request.data(), request.size(), MSG_NOSIGNAL);
    ::shutdown(program.get(), SHUT_WR);
    out << "program read " << receiveAll(program.get()) << "\n";
    const bool ended = relay.ended.get_future().wait_for(testing::patience) == std::future_status::ready;
    std::promise<std::string> report;
    asio::post(io, [&] {
      std::ostringstream text;
      text << "ended " << ended << " failure " << relay.failure.value_or("none") << "\n";
      text << "up " << relay.up->bytes() << " down " << relay.down->bytes() << "\n";
      const auto sent = relay.capture.stream(FrameDirection::sent).data;
      const auto received = relay.capture.stream(FrameDirection::received).data;
      text << "captured sent " << std::string(sent.begin(), sent.end()) << "captured received "
           << std::string(received.begin(), received.end());
      const auto detected = detectRawProtocol(sent, received);
      text << "detected " << (detected ? std::string(corvane::text(*detected)) : std::string("none")) << "\n";
      host->stop();
      work.reset();
      report.set_value(text.str());
    });
    out << report.get_future().get();
    loop.join();
    return out.str();
  });
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result,
            "program read +PONG\r\n\nended 1 failure none\nup 14 down 7\n"
            "captured sent *1\r\n$4\r\nPING\r\ncaptured received +PONG\r\ndetected redis\n");
  const auto served = serverSide.wait();
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(*served, "*1\r\n$4\r\nPING\r\n");
}

}  // namespace
}  // namespace corvane
