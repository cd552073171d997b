// The Inspector service as a connection relay's services: the upstream connections it opens,
// the proxied-flow registry, the session log and the capture budget a played relay goes through.

#include <gtest/gtest.h>

#include "ProxyRelayRig.hpp"
#include "corvane/filter/InspectorService.hpp"

namespace corvane {
namespace {

using testing::bytesOf;

class ProxyRelayTest : public ::testing::Test, public testing::ProxyRelayRig {};

TEST_F(ProxyRelayTest, TheInspectorServiceServesTheRelayItsConnectionsRulesAndSessionLog) {
  std::vector<std::string> asked;
  InspectorService::Options options;
  options.authority = InspectorCA::production(std::make_shared<FileKeychain>(folder / "service-keychain"),
                                              folder / "service", "Service Test");
  options.clock = clock;
  options.relayConnections = [&](asio::any_io_executor, const std::string& host, std::uint16_t port,
                                 const std::optional<std::string>& serverName) -> NetworkConnectionPtr {
    asked.push_back(host + ":" + std::to_string(port) + (serverName ? " tls" : ""));
    return upstream;
  };
  auto service = std::make_shared<InspectorService>(std::move(options));
  event.remote.port = 80;
  relay = ProxyRelay::make(
      flow, event, policy, [this](const Uuid& id) { finishedIDs.push_back(id); }, io.get_executor(), scheduler, clock,
      service);
  relay->start();
  settle();
  send(bytesOf("GET /svc HTTP/1.1\r\nHost: shop.example\r\n\r\n"));
  EXPECT_EQ(asked, std::vector<std::string>{"192.0.2.80:80"});
  EXPECT_EQ(service->registryEntry(event.remote), std::nullopt) << "the entry outlived the ready connection";
  upstream->completeReceive(bytesOf("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"), true);
  settle();
  send(std::nullopt);
  ASSERT_EQ(finishedIDs.size(), 1u);
  const InspectorSessionBatch batch = service->sessionBatch(0, 10, true);
  ASSERT_EQ(batch.sessions.size(), 1u);
  EXPECT_EQ(batch.sessions[0].phase, SessionPhase::complete);
  ASSERT_TRUE(batch.sessions[0].request);
  EXPECT_EQ(batch.sessions[0].request->path, "/svc");
  EXPECT_EQ(service->captureBudget().consumers(), 0u);
}

}  // namespace
}  // namespace corvane
