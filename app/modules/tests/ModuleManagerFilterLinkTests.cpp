// The module manager on the filter link: the flows and DNS answers a fake filter service pushes
// reach its centres, and its state goes to the filter when it is handed to the link and after each
// registration.

#include <gtest/gtest.h>

#include "EventTestSupport.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/modules/ModuleManager.hpp"
#include "corvane/platform/SystemResolverSource.hpp"
#include "corvane/platform/sim/FixedSystemResolverSource.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::loggedPorts;
using testing::udpFlow;

struct Harness : testing::EventHarness {
  InboundBlockStore inboundBlocks() const { return InboundBlockStore(folder.path() / "inbound-blocks.json", clock); }
  // The modules as the application makes them, over this harness's rules.
  std::unique_ptr<ModuleManager> makeModules() {
    return std::make_unique<ModuleManager>(
        &rules->filterSettings(),
        ModuleManager::Parts{clock,
                             std::make_shared<SystemResolvers>(std::make_shared<FixedSystemResolverSource>()),
                             inboundBlocks(),
                             ModuleActivationsStore(folder.path() / "modules.json", clock),
                             {},
                             {},
                             folder.path() / "GeoIP",
                             false,
                             {}});
  }
};

TEST(ModuleManagerFilterLink, FlowsAndDNSAnswersAlsoReachTheModulesOnceTheyAreHandedOver) {
  Harness h;
  ASSERT_TRUE(h.connectAndSettle());
  const DNSActivity activity = testing::dnsAnswer("example.com");
  // Before the module manager exists: the connection log only, nothing for DNS.
  h.pushAndWait("flowEvent:", json::to(udpFlow(53)));
  h.pushAndWait("dnsActivity:", json::to(activity));

  const std::unique_ptr<ModuleManager> modules = h.makeModules();
  h.client->attach(modules.get());
  modules->dns().setActive(true);
  modules->throttle().setActive(true);
  modules->throttle().setLimit("/usr/bin/curl", "curl", 8'000'000);

  h.pushAndWait("flowEvent:", json::to(udpFlow(53)));
  h.pushAndWait("dnsActivity:", json::to(activity));
  EXPECT_EQ(loggedPorts(h.log), (std::vector<int>{53, 53}));
  // Plain DNS to port 53 is no encrypted-DNS bypass: the answer alone is logged.
  ASSERT_EQ(modules->dns().log().records().size(), 1u);
  EXPECT_EQ(modules->dns().log().records().front().name, "example.com");
  EXPECT_EQ(modules->throttle().endpoints().at("/usr/bin/curl").size(), 1u);

  // The DNS module off: its answers are dropped there.
  modules->dns().setActive(false);
  h.pushAndWait("dnsActivity:", json::to(activity));
  EXPECT_TRUE(modules->dns().log().records().empty());
}

TEST(ModuleManagerFilterLink, AttachingTheModulesWhileRegisteredSendsTheirStateAtOnce) {
  Harness h;
  ASSERT_TRUE(h.connectAndSettle());
  const std::vector<InboundBlockList::Entry> blocks{{22, TransportProtocol::tcp, std::nullopt}};
  ASSERT_TRUE(h.inboundBlocks().save(blocks));
  const std::unique_ptr<ModuleManager> modules = h.makeModules();
  modules->blocklist().setTrackerDomains({"tracker.example"});
  h.client->attach(modules.get());
  ASSERT_TRUE(h.pump([&] {
    return h.server->count("updateTrackerList:withReply:") == 1 &&
           h.server->count("updateInboundBlocks:withReply:") == 1;
  }));
  EXPECT_EQ(h.server->lastArgs("updateTrackerList:withReply:")->at(0), json::Value::array({"tracker.example"}));
  EXPECT_EQ(h.server->lastArgs("updateInboundBlocks:withReply:")->at(0),
            json::writeRecords(blocks, json::DateForm::referenceSeconds));
  EXPECT_EQ(modules->blocklist().rebuildRequests(), 1u) << "nothing merged yet: a rebuild is asked for";

  // And after every registration, in the order the link sends them.
  h.server->dropConnections();
  ASSERT_TRUE(h.pump([&] { return h.client->isReconnectPending(); }));
  h.scheduler->advance(1s);
  ASSERT_TRUE(h.pump([&] { return h.server->count("updateInboundBlocks:withReply:") == 2; }));
  EXPECT_EQ(h.server->count("updateTrackerList:withReply:"), 2u);
}

}  // namespace
}  // namespace corvane
