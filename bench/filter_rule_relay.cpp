// Requests per second of one kept-alive program connection over loopback, each a small GET
// answered by a local server: through the rule relay with ten rules in force (a few of them
// rewriting the request's and the response's headers), against the same requests copied by two
// plain pumps. The rule relay reads every message whole, plans it and writes it again.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "corvane/filter/inspector/relay/InspectorRuleRelay.hpp"
#include "corvane/filter/inspector/rules/InspectorRuleCenter.hpp"
#include "corvane/filter/inspector/transport/ConnectionPipe.hpp"
#include "corvane/filter/inspector/transport/FlowPipe.hpp"
#include "corvane/filter/inspector/transport/Pump.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/linux/AsioScheduler.hpp"
#include "corvane/platform/linux/SocketAppProxyTCPFlow.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "corvane/platform/linux/TCPNetworkConnection.hpp"

namespace {

using namespace corvane;
using Op = RewriteOperation::Op;

const std::string answer =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 17\r\n\r\n{\"status\":\"fine\"}";

// A keep-alive server for one connection at a time: every request head gets the same answer.
class AnsweringServer {
 public:
  AnsweringServer() {
    listener_ = FileDescriptor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_.get(), 8);
    ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~AnsweringServer() {
    ::shutdown(listener_.get(), SHUT_RDWR);
    thread_.join();
  }
  std::uint16_t port() const { return port_; }

 private:
  void serve() {
    for (;;) {
      FileDescriptor client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!client) return;
      std::string buffered;
      char chunk[16384];
      for (;;) {
        const auto end = buffered.find("\r\n\r\n");
        if (end != std::string::npos) {
          buffered.erase(0, end + 4);
          ::send(client.get(), answer.data(), answer.size(), MSG_NOSIGNAL);
          continue;
        }
        const auto n = ::recv(client.get(), chunk, sizeof chunk, 0);
        if (n <= 0) break;
        buffered.append(chunk, static_cast<std::size_t>(n));
      }
    }
  }
  FileDescriptor listener_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

InspectorRule rule(int n, std::string host, std::string path, InspectorRuleAction action) {
  InspectorRule r;
  r.id.bytes[15] = static_cast<std::uint8_t>(n);
  r.title = "Rule " + std::to_string(n);
  r.match.host = std::move(host);
  r.match.path = std::move(path);
  r.action = std::move(action);
  return r;
}

std::vector<InspectorRule> tenRules() {
  return {
      rule(1, "*.tracker.example", "*", InspectorRuleAction::block(403)),
      rule(2, "api.example", "/v1/*",
           InspectorRuleAction::rewrite({{RewriteSide::request, Op::setHeader("X-Debug", "1")}})),
      rule(3, "staging.example.net", "*", InspectorRuleAction::mapRemote({"http", "localhost", 8080})),
      rule(4, "cdn.example.org", "/assets/*.js", InspectorRuleAction::mapLocal({200, {}, {}, std::nullopt})),
      rule(5, "api.example", "/v2/*", InspectorRuleAction::breakpoint({true, true})),
      rule(6, "api.example", "*",
           InspectorRuleAction::rewrite({{RewriteSide::response, Op::setHeader("X-Seen", "1")}})),
      rule(7, "metrics.example.com", "*", InspectorRuleAction::block(204)),
      rule(8, "*", "/health", InspectorRuleAction::slow({1000, 0})),
      rule(9, "api.example", "/v1/items*",
           InspectorRuleAction::rewrite({{RewriteSide::request, Op::removeHeader("Cookie")}})),
      rule(10, "other.example", "*", InspectorRuleAction::breakpoint({false, true})),
  };
}

// The program's side: connects through the relay's listener and times request after request.
void runRequests(benchmark::State& state, bool underRules) {
  AnsweringServer server;
  asio::io_context io;
  auto work = asio::make_work_guard(io);
  asio::ip::tcp::acceptor listener(io, {asio::ip::address_v4::loopback(), 0});
  auto scheduler = std::make_shared<AsioScheduler>(io.get_executor());
  auto center = std::make_shared<InspectorRuleCenter>();
  auto budget = std::make_shared<InspectorCaptureBudget>();
  const auto rules = tenRules();
  auto services = std::make_shared<FilterRuleRelayServices>(FilterRuleRelayServices::Parts{
      [&rules] { return rules; }, [](ProxiedFlowRegistry::Entry) {}, [](const Uuid&) {}, nullptr, 0, center, budget});
  InspectorRuleRelayPtr relay;
  std::vector<PumpPtr> pumps;
  NetworkConnectionPtr upstream;
  listener.async_accept([&](const std::error_code& error, asio::ip::tcp::socket socket) {
    if (error) return;
    auto flow = std::make_shared<SocketAppProxyTCPFlow>(std::move(socket), ProxyEndpoint{"127.0.0.1", server.port()},
                                                        "api.example", std::nullopt);
    auto program = std::make_shared<FlowPipe>(flow, io.get_executor());
    if (underRules) {
      InspectorRuleRelay::Origin origin;
      origin.app.path = "/usr/bin/agent";
      origin.address = "127.0.0.1";
      origin.hostname = "api.example";
      origin.port = server.port();
      relay = InspectorRuleRelay::make(program, origin, {}, io.get_executor(), scheduler,
                                       std::make_shared<SystemClock>(), services);
      relay->readRequest();
      return;
    }
    upstream = std::make_shared<TCPNetworkConnection>(io.get_executor(), "127.0.0.1", server.port(), 0);
    upstream->setStateHandler([&, program](NetworkConnectionState s, std::optional<NetworkError>) {
      if (s != NetworkConnectionState::ready) return;
      auto sink = std::make_shared<ConnectionPipe>(upstream, io.get_executor());
      pumps = {Pump::make(program, sink, nullptr, nullptr), Pump::make(sink, program, nullptr, nullptr)};
      for (auto& pump : pumps) pump->start();
    });
    upstream->start();
  });
  std::thread loop([&] { io.run(); });

  FileDescriptor client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(listener.local_endpoint().port());
  ::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  const std::string request =
      "GET /v1/items?page=1 HTTP/1.1\r\nHost: api.example\r\nAccept: */*\r\nCookie: a=b\r\n\r\n";
  std::string buffered;
  char chunk[16384];
  for (auto _ : state) {
    ::send(client.get(), request.data(), request.size(), MSG_NOSIGNAL);
    // Every answer ends with the same body; the rule relay's carries one more header.
    for (;;) {
      const auto end = buffered.find("{\"status\":\"fine\"}");
      if (end != std::string::npos) {
        buffered.erase(0, end + 17);
        break;
      }
      const auto n = ::recv(client.get(), chunk, sizeof chunk, 0);
      if (n <= 0) {
        state.SkipWithError("the connection ended");
        break;
      }
      buffered.append(chunk, static_cast<std::size_t>(n));
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  client.reset();
  std::promise<void> stopped;
  asio::post(io, [&] {
    if (relay) relay->stop();
    for (auto& pump : pumps) pump->stop();
    if (upstream) upstream->cancel();
    listener.close();
    work.reset();
    stopped.set_value();
  });
  stopped.get_future().wait();
  io.stop();
  loop.join();
}

void requestsThroughTheRuleRelay(benchmark::State& state) { runRequests(state, true); }
void requestsThroughPlainPumps(benchmark::State& state) { runRequests(state, false); }

}  // namespace

BENCHMARK(requestsThroughTheRuleRelay)->UseRealTime();
BENCHMARK(requestsThroughPlainPumps)->UseRealTime();
