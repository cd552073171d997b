#include "corvane/app/throttle/ThrottleCenter.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace corvane {
namespace {

using namespace std::chrono_literals;

FlowEvent flowOf(AppIdentity app, std::string address, std::uint16_t port,
                 FlowDirection direction = FlowDirection::outbound) {
  FlowEvent flow;
  flow.id = Uuid::random();
  flow.app = std::move(app);
  flow.remote.address = std::move(address);
  flow.remote.port = port;
  flow.direction = direction;
  return flow;
}

AppIdentity signedApp(std::string identifier, std::string path) {
  return AppIdentity{std::move(identifier), std::string("QJ2HV6TW3Z"), std::move(path), std::nullopt};
}

AppIdentity unsignedApp(std::string path) {
  return AppIdentity{std::nullopt, std::nullopt, std::move(path), std::nullopt};
}

class ThrottleCenterTest : public ::testing::Test {
 protected:
  ThrottleCenterTest() {
    center.setActive(true);
    center.setLimit("org.example.sync", "Sync", 8'000'000);
    center.setLimit("/usr/bin/rsync", "rsync", 1'000'000);
    QObject::connect(&center, &ThrottleCenter::planChanged, [this] { ++planSignals; });
  }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{760'000'000});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  ThrottleCenter center{{clock, scheduler, std::nullopt, {}}};
  int planSignals = 0;
};

TEST(ThrottleCenterKey, SigningIdentifierElsePath) {
  EXPECT_EQ(ThrottleCenter::programKey(signedApp("org.example.sync", "/opt/sync")), "org.example.sync");
  EXPECT_EQ(ThrottleCenter::programKey(unsignedApp("/usr/bin/rsync")), "/usr/bin/rsync");
  EXPECT_EQ(ThrottleCenter::programKey(signedApp("", "/usr/bin/rsync")), "/usr/bin/rsync");
}

TEST_F(ThrottleCenterTest, ANewEndpointOfALimitedProgramIsRecordedWithTheTimeAndChangesThePlan) {
  center.observeFlow(flowOf(signedApp("org.example.sync", "/opt/sync"), "203.0.113.7", 443));
  const ThrottleCenter::Endpoint endpoint{"203.0.113.7", 443};
  ASSERT_TRUE(center.endpoints().contains("org.example.sync"));
  EXPECT_EQ(center.endpoints().at("org.example.sync").at(endpoint), Date{760'000'000});
  EXPECT_EQ(center.planRevision(), 1u);

  clock->advance(30s);
  center.observeFlow(flowOf(signedApp("org.example.sync", "/opt/sync"), "203.0.113.7", 443));
  EXPECT_EQ(center.endpoints().at("org.example.sync").at(endpoint), Date{760'000'030}) << "seen again: time refreshed";
  EXPECT_EQ(center.planRevision(), 1u) << "a known endpoint leaves the plan as it is";

  center.observeFlow(flowOf(signedApp("org.example.sync", "/opt/sync"), "203.0.113.7", 80));
  center.observeFlow(flowOf(unsignedApp("/usr/bin/rsync"), "::ffff:198.51.100.2", 873));
  EXPECT_EQ(center.planRevision(), 3u);
  EXPECT_EQ(planSignals, 3);
  EXPECT_TRUE(center.endpoints().at("/usr/bin/rsync").contains(ThrottleCenter::Endpoint{"198.51.100.2", 873}))
      << "a mapped address is kept in its IPv4 form";
}

TEST_F(ThrottleCenterTest, FlowsThatDoNotCountAreIgnored) {
  struct Case {
    std::string name;
    FlowEvent flow;
  };
  std::vector<Case> cases{
      {"inbound", flowOf(signedApp("org.example.sync", "/opt/sync"), "203.0.113.7", 443, FlowDirection::inbound)},
      {"a program without a rule", flowOf(signedApp("org.example.other", "/usr/bin/rsync"), "203.0.113.7", 443)},
      {"a signed program matched only by path", flowOf(signedApp("org.example.x", "/usr/bin/rsync"), "192.0.2.1", 1)},
  };
  center.setLimit("org.example.slow", "Slow", 5'000);  // stored as no rate: not in force
  center.setLimit("org.example.off", "Off", 8'000'000);
  center.setLimitEnabled("org.example.off", false);
  cases.push_back({"a limit below the minimum", flowOf(signedApp("org.example.slow", "/opt/slow"), "192.0.2.9", 80)});
  cases.push_back({"a limit switched off", flowOf(signedApp("org.example.off", "/opt/off"), "192.0.2.9", 80)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    center.observeFlow(c.flow);
    EXPECT_TRUE(center.endpoints().empty());
    EXPECT_EQ(center.planRevision(), 0u);
  }
  center.setActive(false);
  center.observeFlow(flowOf(signedApp("org.example.sync", "/opt/sync"), "203.0.113.7", 443));
  EXPECT_TRUE(center.endpoints().empty()) << "module off";
}

TEST_F(ThrottleCenterTest, AProgramKeepsItsMostRecentEndpointsPastTheLimit) {
  const AppIdentity app = signedApp("org.example.sync", "/opt/sync");
  for (std::size_t i = 0; i <= ThrottleCenter::endpointLimit; ++i) {
    center.observeFlow(flowOf(app, "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256), 443));
    clock->advance(1s);
  }
  const auto& seen = center.endpoints().at("org.example.sync");
  EXPECT_EQ(seen.size(), ThrottleCenter::endpointsKeptWhenTrimmed);
  EXPECT_TRUE(seen.contains(ThrottleCenter::Endpoint{"10.0.2.0", 443})) << "the newest (number 512) stays";
  EXPECT_FALSE(seen.contains(ThrottleCenter::Endpoint{"10.0.0.0", 443})) << "the oldest went";
  EXPECT_EQ(center.planRevision(), ThrottleCenter::endpointLimit + 1);
}

TEST_F(ThrottleCenterTest, TheEndpointJustSeenSurvivesATrimAmongEqualDates) {
  const AppIdentity app = signedApp("org.example.sync", "/opt/sync");
  for (std::size_t i = 0; i <= ThrottleCenter::endpointLimit; ++i) {
    center.observeFlow(flowOf(app, "10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256), 443));
  }
  EXPECT_TRUE(center.endpoints().at("org.example.sync").contains(ThrottleCenter::Endpoint{"10.1.2.0", 443}));
}

TEST_F(ThrottleCenterTest, SettersSignalOnlyRealChanges) {
  int active = 0;
  int config = 0;
  QObject::connect(&center, &ThrottleCenter::activeChanged, [&] { ++active; });
  QObject::connect(&center, &ThrottleCenter::configChanged, [&] { ++config; });
  center.setActive(true);
  center.setLimit("org.example.sync", "Sync", 8'000'000);  // as it stands
  center.setLimitEnabled("/usr/bin/rsync", true);
  center.setLimit("org.example.sync", "Sync", 9'000'000);
  center.setLimitEnabled("org.example.unknown", false);
  center.setActive(false);
  EXPECT_EQ(active, 1);
  EXPECT_EQ(config, 1);
}

}  // namespace
}  // namespace corvane
