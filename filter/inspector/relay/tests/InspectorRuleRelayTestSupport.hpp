#pragma once
// One rule relay over real loopback sockets: the program's end is a socket the test writes to and
// reads from, accepted by the relay's listener; servers are LoopbackHttpServers. The relay's loop
// and its manual timers run on the test thread, a step at a time, so waits on the clock are exact
// and nothing sleeps.

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "Eventually.hpp"
#include "InspectorTestAuthority.hpp"
#include "TempFolder.hpp"
#include "corvane/filter/inspector/relay/InspectorRuleRelay.hpp"
#include "corvane/filter/inspector/rules/InspectorRuleCenter.hpp"
#include "corvane/filter/inspector/tls/UpstreamTLS.hpp"
#include "corvane/filter/inspector/transport/FlowPipe.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/linux/SocketAppProxyTCPFlow.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"
#include "corvane/testsupport/LoopbackHttpServer.hpp"

namespace corvane::testing {

inline std::string textOf(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
inline std::vector<std::uint8_t> bytesOf(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The session as the owner records it from the hooks.
struct RecordedHooks {
  std::string client;
  std::string server;
  std::vector<std::set<SessionFlag>> flags;
  std::vector<std::optional<std::string>> finished;
};

struct RuleRelayRig {
  RuleRelayRig() {
    acceptor.open(asio::ip::tcp::v4());
    acceptor.bind({asio::ip::address_v4::loopback(), 0});
    acceptor.listen();
    auto parts = FilterRuleRelayServices::Parts{};
    parts.rules = [this] { return rules; };
    parts.registerUpstream = [this](ProxiedFlowRegistry::Entry entry) {
      registered.push_back(entry);
      registry.registerEntry(std::move(entry));
    };
    parts.unregister = [this](const Uuid& id) { registry.unregister(id); };
    parts.budget = budget;
    parts.center = center;
    if (auto tls = UpstreamTLSContext::make({.caFile = authority.rootPEM})) {
      parts.tls = std::make_shared<UpstreamTLSContext>(std::move(*tls));
    }
    services = std::make_shared<FilterRuleRelayServices>(std::move(parts));
  }
  ~RuleRelayRig() {
    if (relay) relay->stop();
    settle();
  }

  // Connects the program and starts the relay on the accepted socket, toward `port` on 127.0.0.1.
  void start(std::uint16_t port, std::optional<std::string> serverName = std::nullopt) {
    startWith(services, port, std::move(serverName));
  }
  void startWith(std::shared_ptr<RuleRelayServices> chosen, std::uint16_t port,
                 std::optional<std::string> serverName = std::nullopt) {
    origin.app.path = "/usr/bin/curl";
    origin.app.signingIdentifier = "deb.curl.curl";
    origin.pid = 4242;
    origin.address = "127.0.0.1";
    origin.hostname = "api.example";
    origin.port = port;
    origin.serverName = std::move(serverName);
    program = FileDescriptor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(acceptor.local_endpoint().port());
    EXPECT_EQ(::connect(program.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    asio::ip::tcp::socket accepted = acceptor.accept();
    flow = std::make_shared<SocketAppProxyTCPFlow>(std::move(accepted), ProxyEndpoint{"127.0.0.1", port},
                                                   origin.hostname, 4242);
    auto pipe = std::make_shared<FlowPipe>(flow, io.get_executor());
    InspectorRuleRelay::Hooks hooks;
    hooks.client = [this](const std::vector<std::uint8_t>& b) { recorded.client += textOf(b); };
    hooks.server = [this](const std::vector<std::uint8_t>& b) { recorded.server += textOf(b); };
    hooks.flags = [this](const std::set<SessionFlag>& f) { recorded.flags.push_back(f); };
    hooks.finished = [this](std::optional<std::string> reason) { recorded.finished.push_back(reason); };
    relay = InspectorRuleRelay::make(pipe, origin, std::move(hooks), io.get_executor(), scheduler, clock, chosen);
    relay->readRequest();
  }

  void send(std::string_view bytes) {
    ASSERT_EQ(::send(program.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  void closeProgramSide() { ::shutdown(program.get(), SHUT_WR); }
  // What the owner does once the relay has ended: closes the program's flow.
  void closeFlow() {
    if (flow) flow->close();
  }

  // One turn of the relay's loop: completions, posted tasks and what the program received.
  void settle() {
    for (int i = 0; i < 4; ++i) {
      io.restart();
      io.poll();
      scheduler->runPending();
    }
    if (!program) return;
    char chunk[65536];
    for (;;) {
      const auto n = ::recv(program.get(), chunk, sizeof chunk, MSG_DONTWAIT);
      if (n > 0) {
        received.append(chunk, static_cast<std::size_t>(n));
        continue;
      }
      if (n == 0) programSawEnd = true;
      break;
    }
  }
  // Turns the loop until `ready` holds (bounded by the tests' patience).
  bool until(const std::function<bool()>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!ready()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      io.restart();
      io.run_for(std::chrono::milliseconds(1));
      settle();
    }
    return true;
  }
  bool finished() const { return !recorded.finished.empty(); }
  void advance(std::chrono::nanoseconds by) {
    scheduler->advance(by);
    settle();
  }

  TempFolder folder;
  TestAuthority authority{folder / "server-ca"};
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor{io};
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{780000000.0});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  std::shared_ptr<InspectorCaptureBudget> budget = std::make_shared<InspectorCaptureBudget>();
  std::shared_ptr<InspectorRuleCenter> center = std::make_shared<InspectorRuleCenter>();
  std::vector<InspectorRule> rules;
  std::vector<ProxiedFlowRegistry::Entry> registered;
  ProxiedFlowRegistry registry;
  std::shared_ptr<FilterRuleRelayServices> services;
  InspectorRuleRelay::Origin origin;
  InspectorRuleRelayPtr relay;
  std::shared_ptr<SocketAppProxyTCPFlow> flow;
  FileDescriptor program;
  std::string received;
  bool programSawEnd = false;
  RecordedHooks recorded;
};

inline InspectorRule rule(std::string title, InspectorRuleAction action, std::string host = "*",
                          std::string path = "*") {
  InspectorRule made;
  made.id = Uuid::random();
  made.title = std::move(title);
  made.match.host = std::move(host);
  made.match.path = std::move(path);
  made.action = std::move(action);
  return made;
}

}  // namespace corvane::testing
