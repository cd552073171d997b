#pragma once
// One connection relay with its played flow and upstream connection, on manual time: the relay's
// tests and the Inspector service's tests of serving it share it.

#include <asio/io_context.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ProxyRelayTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/filter/inspector/relay/ProxyRelay.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"
#include "corvane/platform/sim/SimulatedAppProxyTCPFlow.hpp"
#include "corvane/platform/sim/SimulatedNetworkConnection.hpp"

namespace corvane::testing {

struct ProxyRelayRig {
  ProxyRelayRig() {
    event.pid = 4242;
    event.app.signingIdentifier = "com.example.shop";
    event.app.path = "/usr/bin/shop";
    event.remote = RemoteEndpoint{"192.0.2.80", 443, "shop.example"};
    policy.isBuilt = true;
    policy.settings.enabled = true;
    policy.settings.decryptTLS = true;
    policy.settings.ports = {80, 443};
    services = std::make_shared<testing::RecordingRelayServices>(
        [this](asio::any_io_executor, const std::string&, std::uint16_t, const std::optional<std::string>&) {
          return upstream;
        },
        [this](const std::string& host) { return authority().leaf(host); });
  }

  testing::TestAuthority& authority() {
    if (!inspectorCA) inspectorCA.emplace(folder / "keychain", folder / "inspector", "Relay Test");
    return *inspectorCA;
  }

  void makeRelay() {
    relay = ProxyRelay::make(
        flow, event, policy, [this](const Uuid& id) { finishedIDs.push_back(id); }, io.get_executor(), scheduler, clock,
        services);
  }
  void start() {
    makeRelay();
    relay->start();
    settle();
  }
  void settle() {
    io.restart();
    io.poll();
  }
  void advance(std::chrono::nanoseconds by) {
    scheduler->advance(by);
    settle();
  }
  // The program sends `bytes` (none: ends its stream).
  void send(std::optional<Bytes> bytes) {
    ASSERT_TRUE(flow->completeRead(std::move(bytes))) << "the relay was not reading the program";
    settle();
  }
  // Everything the relay sent upstream, as one text.
  std::string sentUpstream() const {
    std::string all;
    for (const auto& sent : upstream->sends())
      if (sent.content) all += textOf(*sent.content);
    return all;
  }
  // Carries bytes between the in-memory client and the played flow until neither has more.
  void converse(testing::MemoryTLSClient& client) {
    for (int round = 0; round < 50; ++round) {
      settle();
      bool moved = false;
      if (flow->written().size() > delivered) {
        client.input(Bytes(flow->written().begin() + static_cast<std::ptrdiff_t>(delivered), flow->written().end()));
        delivered = flow->written().size();
        moved = true;
      }
      if (Bytes out = client.output(); !out.empty()) {
        pendingToRelay.insert(pendingToRelay.end(), out.begin(), out.end());
      }
      if (!pendingToRelay.empty() && flow->waitingReads() > 0) {
        flow->completeRead(std::move(pendingToRelay));
        pendingToRelay.clear();
        moved = true;
      }
      if (!moved) return;
    }
  }
  std::vector<InspectorSession> sessionsOf(SessionProtocol proto) const {
    std::vector<InspectorSession> found;
    for (const auto& session : services->latest())
      if (session.proto == proto) found.push_back(session);
    return found;
  }

  corvane::testing::TempFolder folder;
  std::optional<testing::TestAuthority> inspectorCA;
  asio::io_context io;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{780000000.0});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  std::shared_ptr<SimulatedAppProxyTCPFlow> flow = std::make_shared<SimulatedAppProxyTCPFlow>(io.get_executor());
  std::shared_ptr<SimulatedNetworkConnection> upstream =
      std::make_shared<SimulatedNetworkConnection>(io.get_executor());
  std::shared_ptr<testing::RecordingRelayServices> services;
  FlowEvent event;
  InterceptPolicy policy;
  ProxyRelayPtr relay;
  std::vector<Uuid> finishedIDs;
  std::size_t delivered = 0;
  Bytes pendingToRelay;
};

}  // namespace corvane::testing
