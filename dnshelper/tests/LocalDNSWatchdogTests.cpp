// The watchdog's decisions over runs of probes, and a switch whose servers cannot be set.

#include <gtest/gtest.h>

#include "RecordingNetworkDNS.hpp"
#include "corvane/dnshelper/LocalDNSWatchdog.hpp"

namespace corvane {
namespace {

struct StepCase {
  const char* name;
  WatchdogRules rules;
  WatchdogState start;
  // 'a' answered, 'm' missed.
  std::string probes;
  // One letter per probe: '.' no switch, 'F' to fallback, 'L' back to local.
  std::string outcomes;
};

class WatchdogStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(WatchdogStepTest, SwitchesAfterTheMissesInARowAndReturnsAfterTwoAnswers) {
  const StepCase& c = GetParam();
  LocalDNSWatchdog watchdog(c.rules, c.start);
  std::string seen;
  for (char probe : c.probes) {
    switch (watchdog.step(probe == 'a')) {
      case WatchdogOutcome::none: seen += '.'; break;
      case WatchdogOutcome::toFallback: seen += 'F'; break;
      case WatchdogOutcome::toLocal: seen += 'L'; break;
    }
  }
  EXPECT_EQ(seen, c.outcomes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WatchdogStepTest,
    ::testing::Values(
        StepCase{"three_misses_in_a_row_fall_back", {true, 3, true}, WatchdogState::local, "mmamammm", ".......F"},
        StepCase{"two_answers_return_and_a_new_fallback_counts_again",
                 {true, 2, true},
                 WatchdogState::local,
                 "mmamaamamm",
                 ".F...L...F"},
        StepCase{"no_auto_fallback_never_leaves_local", {false, 1, true}, WatchdogState::local, "mmmm", "...."},
        StepCase{"no_return_stays_in_fallback", {true, 1, false}, WatchdogState::fallback, "aaaam", "....."},
        StepCase{"a_saved_fallback_returns_from_the_first_ticks", {true, 3, true}, WatchdogState::fallback, "aa", ".L"},
        StepCase{"one_miss_is_enough_when_set_so", {true, 1, true}, WatchdogState::local, "m", "F"}),
    [](const auto& info) { return std::string(info.param.name); });

const WatchdogServers servers{{"wired", "wifi"}, {"127.0.0.1"}, {"1.1.1.1", "1.0.0.1"}};

TEST(WatchdogCarryOutTest, AFallbackThatCannotBeSetIsNotRecordedAndIsTriedAgainNextTick) {
  testing::RecordingNetworkDNS dns;
  dns.servers = {{"wired", {"127.0.0.1"}}, {"wifi", {"127.0.0.1"}}};
  dns.refusing = {"wifi"};
  LocalDNSWatchdog watchdog({true, 2, true}, WatchdogState::local);

  EXPECT_EQ(carryOut(watchdog, watchdog.step(false), dns, servers), std::nullopt);
  auto failed = carryOut(watchdog, watchdog.step(false), dns, servers);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "wifi refused its DNS servers.");
  EXPECT_EQ(watchdog.state(), WatchdogState::local) << "nothing switched, so nothing to record or announce";
  EXPECT_EQ(dns.servers["wired"], std::vector<std::string>{"127.0.0.1"}) << "all or none";
  EXPECT_EQ(dns.flushes, 0);

  dns.refusing.clear();
  auto switched = carryOut(watchdog, watchdog.step(false), dns, servers);
  ASSERT_TRUE(switched);
  EXPECT_EQ(*switched, WatchdogState::fallback);
  EXPECT_EQ(dns.servers["wifi"], servers.fallback);
  EXPECT_EQ(dns.flushes, 1);
}

TEST(WatchdogCarryOutTest, AReturnThatCannotBeSetStaysInFallbackUntilItCan) {
  testing::RecordingNetworkDNS dns;
  dns.servers = {{"wired", servers.fallback}, {"wifi", servers.fallback}};
  dns.missing = {"wired"};
  LocalDNSWatchdog watchdog({true, 3, true}, WatchdogState::fallback);

  EXPECT_EQ(carryOut(watchdog, watchdog.step(true), dns, servers), std::nullopt);
  auto failed = carryOut(watchdog, watchdog.step(true), dns, servers);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, NetworkDNSError::Kind::unknownService);
  EXPECT_EQ(watchdog.state(), WatchdogState::fallback);

  dns.missing.clear();
  auto back = carryOut(watchdog, watchdog.step(true), dns, servers);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, WatchdogState::local);
  EXPECT_EQ(dns.sets, (std::vector<std::string>{"wired=127.0.0.1", "wifi=127.0.0.1"}));
}

}  // namespace
}  // namespace corvane
