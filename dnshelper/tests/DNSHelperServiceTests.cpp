// The resolver work of the DNS helper on the recording setter and manual time: the original
// servers kept and put back, the state file across a restart, and the watchdog's ticks.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "RecordingNetworkDNS.hpp"
#include "TempFolder.hpp"
#include "corvane/dnshelper/DNSHelperService.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

using Servers = std::vector<std::string>;

const Servers quad9 = presetServers(ResolverPreset::quad9);
const Servers local{"127.0.0.1"};

DNSApplyRequest request(std::vector<std::string> services, Servers servers, std::int64_t missedProbes = 3) {
  return {std::move(services), std::move(servers), {true, ResolverPreset::quad9, missedProbes, true}};
}

class DNSHelperServiceTest : public ::testing::Test {
 protected:
  DNSHelperServiceTest() {
    dns.servers = {{"1a", {"192.0.2.1"}}, {"2b", {}}, {"3c", {"198.51.100.7", "2001:db8::53"}}};
  }

  std::unique_ptr<DNSHelperService> makeService() {
    auto made = std::make_unique<DNSHelperService>(
        DNSHelperService::Options{&dns, scheduler, stateFile, clock, [this]() -> std::optional<double> {
                                    ++probesMade;
                                    if (answers.empty()) return std::nullopt;
                                    const std::optional<double> next = answers.front();
                                    answers.pop_front();
                                    return next;
                                  }});
    made->setNotifier([this](const WatchdogStatus& status) { told.push_back(status); });
    made->start();
    scheduler->runPending();
    return made;
  }
  // One probe interval passes.
  void tickOnce() { scheduler->advance(watchdogProbeInterval); }
  DNSHelperState saved() const {
    auto bytes = readFile(stateFile);
    return bytes ? json::fromText<DNSHelperState>(*bytes).value_or(DNSHelperState{}) : DNSHelperState{};
  }

  testing::TempFolder folder;
  std::filesystem::path stateFile = folder / "system" / "dns-state.json";
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{800000000});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  corvane::testing::RecordingNetworkDNS dns;
  // The probe's results in order; a miss once they run out.
  std::deque<std::optional<double>> answers;
  int probesMade = 0;
  std::vector<WatchdogStatus> told;
};

TEST_F(DNSHelperServiceTest, KeepsTheServersFromBeforeTheFirstChangeAndPutsThemBack) {
  auto service = makeService();
  EXPECT_EQ(service->applyResolver(request({"1a", "2b"}, {"1.1.1.1"})), (DNSHelperReply{true, {}, {}}));
  EXPECT_EQ(service->applyResolver(request({"1a", "3c"}, {"9.9.9.9"})), (DNSHelperReply{true, {}, {}}));
  EXPECT_EQ(dns.servers["1a"], Servers{"9.9.9.9"});
  EXPECT_EQ(dns.flushes, 2);

  const DNSHelperState onDisk = saved();
  EXPECT_EQ(
      onDisk.original.services,
      (std::map<std::string, Servers>{{"1a", {"192.0.2.1"}}, {"2b", {}}, {"3c", {"198.51.100.7", "2001:db8::53"}}}));
  EXPECT_EQ(onDisk.applied, request({"1a", "3c"}, {"9.9.9.9"}));
  EXPECT_EQ(onDisk, service->state());
  struct ::stat info {};
  ASSERT_EQ(::stat(stateFile.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  EXPECT_EQ(service->restoreOriginalDNS(), (DNSHelperReply{true, {}, {}}));
  EXPECT_EQ(dns.servers["1a"], Servers{"192.0.2.1"});
  EXPECT_EQ(dns.servers["2b"], Servers{});
  EXPECT_EQ(dns.servers["3c"], (Servers{"198.51.100.7", "2001:db8::53"}));
  EXPECT_EQ(saved(), DNSHelperState{});
  EXPECT_EQ(service->state(), DNSHelperState{});

  // Nothing left to put back: still a success, and the caches are flushed all the same.
  const int flushes = dns.flushes;
  EXPECT_EQ(service->restoreOriginalDNS(), (DNSHelperReply{true, {}, {}}));
  EXPECT_EQ(dns.flushes, flushes + 1);
}

TEST_F(DNSHelperServiceTest, ARefusedOrFailedChangeLeavesTheAppliedRequestAndKeepsTheSnapshot) {
  auto service = makeService();
  ASSERT_TRUE(service->applyResolver(request({"1a"}, local)).ok);
  ASSERT_TRUE(service->status().watching);

  const DNSHelperReply refused = service->applyResolver(request({"1a"}, {"1.1.1"}));
  EXPECT_EQ(refused, DNSHelperReply::failure("\"1.1.1\" is not an IPv4 or IPv6 address."));
  EXPECT_TRUE(service->status().watching) << "a refused request touches nothing";

  dns.refusing = {"3c"};
  const DNSHelperReply failed = service->applyResolver(request({"2b", "3c"}, {"8.8.8.8"}));
  EXPECT_EQ(failed, DNSHelperReply::failure("3c refused its DNS servers."));
  EXPECT_EQ(dns.servers["2b"], Servers{}) << "all or none";
  EXPECT_FALSE(service->status().watching);
  EXPECT_EQ(scheduler->activeTimers(), 0u);
  EXPECT_EQ(saved().applied, request({"1a"}, local));
  EXPECT_TRUE(saved().original.services.contains("3c")) << "recorded before the change was tried";
}

TEST_F(DNSHelperServiceTest, ARestoreSkipsRemovedServicesAndKeepsTheSnapshotWhenOneFails) {
  auto service = makeService();
  ASSERT_TRUE(service->applyResolver(request({"1a", "2b", "3c"}, {"1.1.1.1"})).ok);
  dns.missing = {"2b"};
  dns.refusing = {"1a", "3c"};
  EXPECT_EQ(service->restoreOriginalDNS(),
            DNSHelperReply::failure("1a refused its DNS servers. 3c refused its DNS servers."));
  EXPECT_EQ(saved().original.services.size(), 3u);
  EXPECT_TRUE(service->state().applied.has_value());

  dns.refusing.clear();
  EXPECT_EQ(service->restoreOriginalDNS(), (DNSHelperReply{true, {}, {}}));
  EXPECT_EQ(dns.servers["1a"], Servers{"192.0.2.1"});
  EXPECT_EQ(saved(), DNSHelperState{});
}

TEST_F(DNSHelperServiceTest, WatchesOnlyTheLocalResolverAlone) {
  auto service = makeService();
  ASSERT_TRUE(service->applyResolver(request({"1a"}, {"127.0.0.1", "::1"})).ok);
  scheduler->advance(watchdogProbeInterval * 5);
  EXPECT_FALSE(service->status().watching);
  EXPECT_EQ(probesMade, 0);

  ASSERT_TRUE(service->applyResolver(request({"1a"}, local)).ok);
  scheduler->runPending();
  EXPECT_EQ(probesMade, 1) << "the first probe at once";
  EXPECT_TRUE(service->status().watching);
  tickOnce();
  EXPECT_EQ(probesMade, 2);
  EXPECT_EQ(service->restoreOriginalDNS().ok, true);
  scheduler->advance(watchdogProbeInterval * 5);
  EXPECT_EQ(probesMade, 2);
  EXPECT_EQ(service->status(), WatchdogStatus{});
}

TEST_F(DNSHelperServiceTest, FallsBackAfterTheMissesSavesAndTellsThenReturnsAfterTwoAnswers) {
  auto service = makeService();
  answers = {4.0};
  ASSERT_TRUE(service->applyResolver(request({"1a", "2b"}, local)).ok);
  scheduler->runPending();
  tickOnce();
  EXPECT_TRUE(told.empty());
  // A tick without a switch saves nothing.
  std::filesystem::remove(stateFile);
  tickOnce();
  EXPECT_FALSE(std::filesystem::exists(stateFile));
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(dns.servers["1a"], local);

  tickOnce();
  EXPECT_EQ(dns.servers["1a"], quad9);
  EXPECT_EQ(dns.servers["2b"], quad9);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].state, WatchdogState::fallback);
  EXPECT_EQ(told[0].changedAt, clock->now());
  EXPECT_EQ(told[0].probes, (std::vector<std::optional<double>>{4.0, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(service->status(), told[0]);
  EXPECT_EQ(saved().watchdogState, WatchdogState::fallback);

  answers = {5.0, std::nullopt, 6.0, 7.0};
  tickOnce();
  tickOnce();
  tickOnce();
  EXPECT_EQ(told.size(), 1u) << "an answer, a miss and an answer do not return";
  tickOnce();
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[1].state, WatchdogState::local);
  EXPECT_EQ(dns.servers["2b"], local);
  EXPECT_EQ(saved().watchdogState, WatchdogState::local);
  EXPECT_EQ(saved().applied, request({"1a", "2b"}, local)) << "the request itself is kept";
}

TEST_F(DNSHelperServiceTest, AFallbackThatCannotBeSetIsNeitherSavedNorToldAndIsTriedAgain) {
  auto service = makeService();
  ASSERT_TRUE(service->applyResolver(request({"1a", "2b"}, local, 1)).ok);
  dns.refusing = {"2b"};
  scheduler->runPending();
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(service->status().state, WatchdogState::local);
  EXPECT_EQ(saved().watchdogState, WatchdogState::local);
  EXPECT_EQ(dns.servers["1a"], local);

  dns.refusing.clear();
  tickOnce();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].state, WatchdogState::fallback);
  EXPECT_EQ(told[0].probes.size(), 2u);
}

TEST_F(DNSHelperServiceTest, KeepsTheNewestProbesWhileTheResolverStaysSilent) {
  auto service = makeService();
  DNSApplyRequest quiet = request({"1a"}, local);
  quiet.watchdog.autoFallback = false;
  // Every fifth probe answers, in as many milliseconds as its number.
  for (int i = 0; i < 30; ++i) answers.push_back(i % 5 == 0 ? std::optional<double>(i) : std::nullopt);
  ASSERT_TRUE(service->applyResolver(quiet).ok);
  scheduler->runPending();
  for (int i = 1; i < 30; ++i) tickOnce();
  ASSERT_EQ(probesMade, 30);
  const std::vector<std::optional<double>> newest{
      std::nullopt, std::nullopt, std::nullopt, std::nullopt, 10.0,         std::nullopt, std::nullopt, std::nullopt,
      std::nullopt, 15.0,         std::nullopt, std::nullopt, std::nullopt, std::nullopt, 20.0,         std::nullopt,
      std::nullopt, std::nullopt, std::nullopt, 25.0,         std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(service->status().probes, newest);
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(dns.servers["1a"], local);
}

TEST_F(DNSHelperServiceTest, AtStartSetsTheServersInEffectAgainAndResumesTheSavedState) {
  {
    auto service = makeService();
    answers = {};
    ASSERT_TRUE(service->applyResolver(request({"1a"}, local, 1)).ok);
    scheduler->runPending();
    ASSERT_EQ(saved().watchdogState, WatchdogState::fallback);
  }
  // resolved restarted meanwhile and forgot the servers.
  dns.servers["1a"] = {};
  dns.sets.clear();
  told.clear();
  answers = {3.0, 3.0};
  auto restarted = makeService();
  EXPECT_EQ(dns.sets, Servers{"1a=9.9.9.9,149.112.112.112,2620:fe::fe,2620:fe::9"});
  EXPECT_TRUE(restarted->status().watching);
  EXPECT_EQ(restarted->status().state, WatchdogState::fallback);
  EXPECT_EQ(restarted->state().original.services.at("1a"), Servers{"192.0.2.1"});

  EXPECT_TRUE(told.empty());
  tickOnce();
  ASSERT_EQ(told.size(), 1u) << "two answers from the first ticks return";
  EXPECT_EQ(told[0].state, WatchdogState::local);
  EXPECT_EQ(dns.servers["1a"], local);
}

TEST_F(DNSHelperServiceTest, AtStartOtherServersAreSetAgainWithoutWatchingAndABadFileIsMovedAside) {
  {
    auto service = makeService();
    ASSERT_TRUE(service->applyResolver(request({"3c"}, {"8.8.8.8"})).ok);
  }
  dns.sets.clear();
  auto restarted = makeService();
  EXPECT_EQ(dns.sets, Servers{"3c=8.8.8.8"});
  EXPECT_FALSE(restarted->status().watching);
  EXPECT_EQ(scheduler->activeTimers(), 0u);

  writeFileAtomically(stateFile, "{\"original\":", 0600);
  dns.sets.clear();
  auto fresh = makeService();
  EXPECT_EQ(fresh->state(), DNSHelperState{});
  EXPECT_TRUE(dns.sets.empty());
  EXPECT_FALSE(std::filesystem::exists(stateFile));
  std::size_t aside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(stateFile.parent_path())) {
    aside += entry.path().filename().string().starts_with("dns-state.json.unreadable-");
  }
  EXPECT_EQ(aside, 1u);
}

TEST_F(DNSHelperServiceTest, StoppingPutsTheOwnServersBackAndTheNextStartSetsTheAppliedOnesAgain) {
  {
    auto service = makeService();
    ASSERT_TRUE(service->applyResolver(request({"1a", "2b"}, local)).ok);
    const DNSHelperState before = saved();
    service->putBackForExit();
    EXPECT_EQ(dns.servers["1a"], Servers{"192.0.2.1"});
    EXPECT_EQ(dns.servers["2b"], Servers{});
    EXPECT_FALSE(service->status().watching);
    EXPECT_EQ(saved(), before);
  }
  auto restarted = makeService();
  EXPECT_EQ(dns.servers["1a"], local);
  EXPECT_EQ(dns.servers["2b"], local);
  EXPECT_TRUE(restarted->status().watching);
  EXPECT_EQ(restarted->state().original.services.at("1a"), Servers{"192.0.2.1"});
}

TEST_F(DNSHelperServiceTest, AHostsChangeFlushesTheResolversCachesAndIsLogged) {
  ScopedLogCapture capture;
  auto service = makeService();
  const int before = dns.flushes;
  service->hostsWritten(2, 1);
  EXPECT_EQ(dns.flushes, before + 1) << "the new names hold at once";
  service->hostsRestored("hosts-20261231-101500-000.bak");
  EXPECT_EQ(dns.flushes, before + 2);
  EXPECT_TRUE(capture.sink().contains("hosts written, 2 managed entries, 1 user edits"));
  EXPECT_TRUE(capture.sink().contains("hosts restored from hosts-20261231-101500-000.bak"));
}

}  // namespace
}  // namespace corvane
