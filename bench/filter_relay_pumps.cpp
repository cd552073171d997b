// Throughput of one relayed connection over loopback: a program's bytes through the proxy's
// accepted socket, an up pump and an upstream connection to a server, one chunk in flight.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <future>
#include <thread>
#include <vector>

#include "corvane/filter/inspector/transport/ConnectionPipe.hpp"
#include "corvane/filter/inspector/transport/FlowPipe.hpp"
#include "corvane/filter/inspector/transport/Pump.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/linux/SocketAppProxyTCPFlow.hpp"
#include "corvane/platform/linux/TCPNetworkConnection.hpp"

namespace {

using namespace corvane;

void relayUpstream(benchmark::State& state) {
  const std::size_t total = static_cast<std::size_t>(state.range(0)) << 20;
  asio::io_context io;
  auto work = asio::make_work_guard(io);
  asio::ip::tcp::acceptor server(io, {asio::ip::address_v4::loopback(), 0});
  asio::ip::tcp::acceptor relay(io, {asio::ip::address_v4::loopback(), 0});
  const std::uint16_t serverPort = server.local_endpoint().port();
  std::vector<PumpPtr> pumps;
  std::function<void()> accept = [&] {
    relay.async_accept([&](const std::error_code& error, asio::ip::tcp::socket socket) {
      if (error) return;
      auto flow = std::make_shared<SocketAppProxyTCPFlow>(std::move(socket), ProxyEndpoint{"127.0.0.1", serverPort},
                                                          std::nullopt, std::nullopt);
      auto upstream = std::make_shared<TCPNetworkConnection>(io.get_executor(), "127.0.0.1", serverPort, 0);
      upstream->setStateHandler([&, flow, upstream](NetworkConnectionState s, std::optional<NetworkError>) {
        if (s != NetworkConnectionState::ready) return;
        auto program = std::make_shared<FlowPipe>(flow, io.get_executor());
        auto sink = std::make_shared<ConnectionPipe>(upstream, io.get_executor());
        pumps.push_back(Pump::make(program, sink, nullptr, nullptr));
        pumps.back()->start();
      });
      upstream->start();
      accept();
    });
  };
  accept();
  std::thread loop([&] { io.run(); });
  const int serverFd = server.native_handle();
  const std::vector<char> chunk(1 << 16, 'x');
  std::vector<char> buffer(1 << 16);
  for (auto _ : state) {
    FileDescriptor program(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(relay.local_endpoint().port());
    ::connect(program.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    auto sender = std::async(std::launch::async, [&] {
      for (std::size_t sent = 0; sent < total; sent += chunk.size())
        ::send(program.get(), chunk.data(), chunk.size(), MSG_NOSIGNAL);
      ::shutdown(program.get(), SHUT_WR);
    });
    FileDescriptor accepted(::accept(serverFd, nullptr, nullptr));
    std::size_t received = 0;
    for (;;) {
      const auto n = ::recv(accepted.get(), buffer.data(), buffer.size(), 0);
      if (n <= 0) break;
      received += static_cast<std::size_t>(n);
    }
    sender.get();
    benchmark::DoNotOptimize(received);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
  asio::post(io, [&] {
    for (auto& pump : pumps) pump->stop();
    relay.close();
    work.reset();
  });
  io.stop();
  loop.join();
}

}  // namespace

BENCHMARK(relayUpstream)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
