#include "corvane/cli/MonitorStore.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "MonitorFixtures.hpp"

namespace corvane {
namespace {

using monitortest::flow;
using monitortest::FlowShape;
using monitortest::prompt;
using monitortest::traffic;

constexpr Date start{1000};

MonitorSnapshot snapshotOf(MonitorStore& store, Date now = start) {
  return store.withLock([&](MonitorStore::Locked& locked) { return locked.snapshot(now); });
}

const MonitorProcessStat* processAt(const MonitorSnapshot& snapshot, const std::string& path) {
  auto it = std::find_if(snapshot.processes.begin(), snapshot.processes.end(),
                         [&](const MonitorProcessStat& p) { return p.path == path; });
  return it == snapshot.processes.end() ? nullptr : &*it;
}

const DestinationStat* destinationAt(const MonitorSnapshot& snapshot, const std::string& host) {
  auto it = std::find_if(snapshot.destinations.begin(), snapshot.destinations.end(),
                         [&](const DestinationStat& d) { return d.host == host; });
  return it == snapshot.destinations.end() ? nullptr : &*it;
}

TEST(MonitorStore, StartsEmptyAndDisconnected) {
  MonitorStore store(start);
  const MonitorSnapshot snapshot = snapshotOf(store);
  EXPECT_FALSE(snapshot.connected);
  EXPECT_EQ(snapshot.startedAt, start);
  EXPECT_EQ(store.startedAt(), start);
  EXPECT_TRUE(snapshot.events.empty());
  EXPECT_TRUE(snapshot.prompts.empty());
  EXPECT_TRUE(snapshot.processes.empty());
  EXPECT_TRUE(snapshot.destinations.empty());
  EXPECT_EQ(snapshot.totals, Totals{});
  EXPECT_FALSE(snapshot.traffic);
  EXPECT_TRUE(snapshot.samples.empty());
  EXPECT_TRUE(snapshot.decisions.empty());
  EXPECT_EQ(snapshot.peakDown(), 0);
  EXPECT_EQ(snapshot.peakUp(), 0);

  store.withLock([](MonitorStore::Locked& locked) { locked.setConnected(true); });
  EXPECT_TRUE(snapshotOf(store).connected);
  EXPECT_TRUE(store.withLock([](MonitorStore::Locked& locked) { return locked.connected(); }));
}

TEST(MonitorStore, TotalsCountEveryFlowByDirectionTransportAndVerdict) {
  MonitorStore store(start);
  const FlowShape flows[] = {
      {.verdict = Verdict::allow, .direction = FlowDirection::outbound, .transport = TransportProtocol::tcp},
      {.verdict = Verdict::deny, .direction = FlowDirection::inbound, .transport = TransportProtocol::udp},
      {.verdict = Verdict::ask, .direction = FlowDirection::outbound, .transport = TransportProtocol::other},
      {.verdict = Verdict::deny, .direction = FlowDirection::outbound, .transport = TransportProtocol::udp},
  };
  for (const FlowShape& shape : flows) store.ingest(flow(shape));
  const Totals expected{
      .flows = 4, .outbound = 3, .inbound = 1, .tcp = 1, .udp = 2, .other = 1, .allow = 1, .deny = 2, .ask = 1};
  EXPECT_EQ(snapshotOf(store).totals, expected);
}

TEST(MonitorStore, AddsUpEachProgramUnderItsPath) {
  MonitorStore store(start);
  // curl: first unsigned, later "signed": its identity stays that of the first flow. The third
  // flow is dated before the second: lastSeen stays, lastDestination follows the last counted.
  store.ingest(
      flow({.path = "/usr/bin/curl", .address = "192.0.2.1", .port = 80, .verdict = Verdict::allow, .date = 1010}));
  store.ingest(flow({.path = "/usr/bin/curl",
                     .address = "192.0.2.2",
                     .port = 443,
                     .hostname = "example.org",
                     .verdict = Verdict::deny,
                     .direction = FlowDirection::inbound,
                     .date = 1020,
                     .signingIdentifier = "com.example.curl",
                     .teamIdentifier = "TEAM"}));
  store.ingest(
      flow({.path = "/usr/bin/curl", .address = "2001:db8::1", .port = 53, .verdict = Verdict::ask, .date = 1005}));
  store.ingest(flow({.path = "/Applications/Example.app",
                     .verdict = Verdict::allow,
                     .date = 1001,
                     .signingIdentifier = "com.example.app",
                     .teamIdentifier = "QJ2HV6TW3Z"}));

  const MonitorSnapshot snapshot = snapshotOf(store);
  ASSERT_EQ(snapshot.processes.size(), 2u);

  const MonitorProcessStat* curl = processAt(snapshot, "/usr/bin/curl");
  ASSERT_NE(curl, nullptr);
  EXPECT_EQ(curl->name, "curl");
  EXPECT_FALSE(curl->isSigned);
  EXPECT_FALSE(curl->signingIdentifier);
  EXPECT_FALSE(curl->teamIdentifier);
  EXPECT_EQ(curl->flows, 3);
  EXPECT_EQ(curl->allowed, 1);
  EXPECT_EQ(curl->denied, 1);
  EXPECT_EQ(curl->asked, 1);
  EXPECT_EQ(curl->inbound, 1);
  EXPECT_EQ(curl->outbound, 2);
  EXPECT_EQ(curl->lastSeen, Date{1020});
  EXPECT_EQ(curl->lastDestination, "2001:db8::1:53");
  EXPECT_EQ(curl->downRate, 0);
  EXPECT_EQ(curl->upRate, 0);

  const MonitorProcessStat* app = processAt(snapshot, "/Applications/Example.app");
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->name, "Example");
  EXPECT_TRUE(app->isSigned);
  EXPECT_EQ(app->signingIdentifier, "com.example.app");
  EXPECT_EQ(app->teamIdentifier, "QJ2HV6TW3Z");
  EXPECT_EQ(app->flows, 1);
  EXPECT_EQ(app->lastSeen, Date{1001});
  EXPECT_EQ(app->lastDestination, "192.0.2.10:443");
}

TEST(MonitorStore, AddsUpEachDestinationUnderItsHostNameElseItsAddress) {
  MonitorStore store(start);
  const FlowShape flows[] = {
      {.path = "/usr/bin/curl", .address = "192.0.2.7", .port = 443, .hostname = "example.org", .date = 1010},
      {.path = "/usr/bin/wget",
       .address = "192.0.2.8",
       .port = 80,
       .hostname = "example.org",
       .verdict = Verdict::deny,
       .date = 1030},
      {.path = "/usr/bin/curl",
       .address = "192.0.2.9",
       .port = 8443,
       .hostname = "example.org",
       .verdict = Verdict::ask,
       .date = 1020},
      {.path = "/usr/bin/curl", .address = "192.0.2.7", .port = 443, .hostname = "example.org", .date = 1015},
      {.path = "/usr/bin/curl", .address = "192.0.2.7", .port = 22, .date = 1040},
  };
  for (const FlowShape& shape : flows) store.ingest(flow(shape));
  const MonitorSnapshot snapshot = snapshotOf(store);
  ASSERT_EQ(snapshot.destinations.size(), 2u);

  const DestinationStat* named = destinationAt(snapshot, "example.org");
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->flows, 4);
  EXPECT_EQ(named->denied, 1);  // the ask is not counted
  EXPECT_EQ(named->ports, (std::vector<std::uint16_t>{80, 443, 8443}));
  EXPECT_EQ(named->apps, (std::vector<std::string>{"curl", "wget"}));
  EXPECT_EQ(named->lastSeen, Date{1030});

  // The same address without a host name is a destination of its own.
  const DestinationStat* bare = destinationAt(snapshot, "192.0.2.7");
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->flows, 1);
  EXPECT_EQ(bare->denied, 0);
  EXPECT_EQ(bare->ports, (std::vector<std::uint16_t>{22}));
  EXPECT_EQ(bare->apps, (std::vector<std::string>{"curl"}));
  EXPECT_EQ(bare->lastSeen, Date{1040});
}

TEST(MonitorStore, KeepsTheNewestEventsFirstUpToTheLimit) {
  for (const std::size_t count :
       {std::size_t{1}, MonitorStore::eventLimit, MonitorStore::eventLimit + 1, MonitorStore::eventLimit * 2 + 17}) {
    MonitorStore store(start);
    for (std::size_t i = 0; i < count; ++i) store.ingest(flow({.port = 0, .date = static_cast<double>(i)}));
    const MonitorSnapshot snapshot = snapshotOf(store);
    const std::size_t kept = std::min(count, MonitorStore::eventLimit);
    ASSERT_EQ(snapshot.events.size(), kept) << count;
    for (std::size_t i = 0; i < kept; ++i) {
      ASSERT_EQ(snapshot.events[i].date, Date{static_cast<double>(count - 1 - i)}) << count << " at " << i;
    }
    // The counts keep every flow, also those that rolled out of the list.
    EXPECT_EQ(snapshot.totals.flows, static_cast<std::int64_t>(count));
  }
}

TEST(MonitorStore, PendingPromptsAreUniqueByIdAndKeepTheirOrder) {
  MonitorStore store(start);
  const PromptRequest first = prompt({.port = 1});
  const PromptRequest second = prompt({.port = 2});
  const PromptRequest third = prompt({.port = 3});
  store.withLock([&](MonitorStore::Locked& locked) {
    locked.addPrompt(first);
    locked.addPrompt(second);
    locked.addPrompt(first);
    locked.addPrompt(third);
  });
  auto ids = [&] {
    std::vector<Uuid> result;
    for (const PromptRequest& p : snapshotOf(store).prompts) result.push_back(p.id);
    return result;
  };
  EXPECT_EQ(ids(), (std::vector<Uuid>{first.id, second.id, third.id}));
  store.removePrompt(second.id);
  EXPECT_EQ(ids(), (std::vector<Uuid>{first.id, third.id}));
  store.removePrompt(second.id);
  store.removePrompt(Uuid::random());
  EXPECT_EQ(ids(), (std::vector<Uuid>{first.id, third.id}));
}

TEST(MonitorStore, PromptsExpireOneSecondAfterTheirDeadline) {
  struct Case {
    double pastDeadline;
    bool pending;
  };
  const Case cases[] = {{-5, true}, {0, true}, {0.5, true}, {1.0, true}, {1.001, false}, {1.5, false}};
  for (const Case& c : cases) {
    MonitorStore store(start);
    const PromptRequest request = prompt({}, 1030);
    store.withLock([&](MonitorStore::Locked& locked) { locked.addPrompt(request); });
    store.expirePrompts(Date{1030 + c.pastDeadline});
    EXPECT_EQ(snapshotOf(store).prompts.size(), c.pending ? 1u : 0u) << c.pastDeadline;
  }
}

TEST(MonitorStore, AnAllowOrDenyOfTheSameProgramAndEndpointSettlesEarlierPrompts) {
  const FlowShape held{.path = "/usr/bin/curl",
                       .address = "192.0.2.5",
                       .port = 443,
                       .hostname = "example.org",
                       .verdict = Verdict::ask,
                       .date = 1000};
  struct Case {
    const char* what;
    FlowShape report;
    bool settles;
  };
  auto with = [&](auto change) {
    FlowShape shape = held;
    shape.verdict = Verdict::allow;
    change(shape);
    return shape;
  };
  const Case cases[] = {
      {"allow, same moment", with([](FlowShape&) {}), true},
      {"deny, later", with([](FlowShape& s) {
         s.verdict = Verdict::deny;
         s.date = 1005;
       }),
       true},
      {"ask", with([](FlowShape& s) {
         s.verdict = Verdict::ask;
         s.date = 1005;
       }),
       false},
      {"prompt dated after the report", with([](FlowShape& s) { s.date = 999; }), false},
      {"no host name", with([](FlowShape& s) { s.hostname.reset(); }), false},
      {"other host name", with([](FlowShape& s) { s.hostname = "example.net"; }), false},
      {"other port", with([](FlowShape& s) { s.port = 80; }), false},
      {"other address", with([](FlowShape& s) { s.address = "192.0.2.6"; }), false},
      {"other program", with([](FlowShape& s) { s.path = "/usr/bin/wget"; }), false},
  };
  for (const Case& c : cases) {
    MonitorStore store(start);
    const PromptRequest before = prompt({.port = 9});
    const PromptRequest request = prompt(held);
    const PromptRequest after = prompt({.port = 10});
    store.withLock([&](MonitorStore::Locked& locked) {
      locked.addPrompt(before);
      locked.addPrompt(request);
      locked.addPrompt(after);
    });
    store.ingest(flow(c.report));
    const MonitorSnapshot snapshot = snapshotOf(store);
    std::vector<Uuid> ids;
    for (const PromptRequest& p : snapshot.prompts) ids.push_back(p.id);
    const std::vector<Uuid> expected =
        c.settles ? std::vector<Uuid>{before.id, after.id} : std::vector<Uuid>{before.id, request.id, after.id};
    EXPECT_EQ(ids, expected) << c.what;
  }
}

TEST(MonitorStore, TrafficReportsKeepTheLatestAndTheNewestSamples) {
  MonitorStore store(start);
  for (std::size_t i = 0; i <= MonitorStore::sampleLimit; ++i) {
    const double d = static_cast<double>(i);
    // The largest rates come with the first report, which rolls out with the 601st.
    store.ingest(traffic(1000 + d, i == 0 ? 1e9 : d, i == 0 ? 1e9 : 2 * d));
  }
  const MonitorSnapshot snapshot = snapshotOf(store, Date{1600});
  ASSERT_EQ(snapshot.samples.size(), MonitorStore::sampleLimit);
  EXPECT_EQ(snapshot.samples.front(), (RateSample{Date{1001}, 1, 2}));
  EXPECT_EQ(snapshot.samples.back(), (RateSample{Date{1600}, 600, 1200}));
  ASSERT_TRUE(snapshot.traffic);
  EXPECT_EQ(snapshot.traffic->generatedAt, Date{1600});
  EXPECT_EQ(snapshot.peakDown(), 600);
  EXPECT_EQ(snapshot.peakUp(), 1200);
}

TEST(MonitorStore, ProcessRatesComeFromAFreshReportOnly) {
  struct Case {
    double age;
    bool fresh;
  };
  const Case cases[] = {{0, true}, {12, true}, {12.5, false}, {13, false}, {-30, true}};
  for (const Case& c : cases) {
    MonitorStore store(start);
    store.ingest(flow({.path = "/usr/bin/curl"}));
    TrafficSnapshot report = traffic(2000, 10, 20);
    report.topApps.push_back(AppTraffic{"", std::nullopt, "/usr/bin/curl", 3, 4});
    store.ingest(report);
    const MonitorSnapshot snapshot = snapshotOf(store, Date{2000 + c.age});
    ASSERT_EQ(snapshot.processes.size(), 1u);
    EXPECT_EQ(snapshot.processes[0].downRate, c.fresh ? 4 : 0) << c.age;
    EXPECT_EQ(snapshot.processes[0].upRate, c.fresh ? 3 : 0) << c.age;
    EXPECT_TRUE(snapshot.traffic) << c.age;
  }
}

TEST(MonitorStore, ProcessRatesComeFromTheFirstEntryOfTheSamePathOrSigningIdentifier) {
  MonitorStore store(start);
  store.ingest(flow({.path = "/opt/signed", .signingIdentifier = "com.example.signed"}));
  store.ingest(flow({.path = "/opt/unsigned"}));
  store.ingest(flow({.path = "/opt/quiet", .signingIdentifier = "com.example.quiet"}));
  TrafficSnapshot report = traffic(2000, 0, 0);
  report.topApps = {
      // No signing identifier on the entry: never matches by identifier, and not this path.
      AppTraffic{"", std::nullopt, "/elsewhere/unsigned", 1, 1},
      AppTraffic{"", "com.example.signed", "/elsewhere/signed", 10, 20},
      AppTraffic{"", std::nullopt, "/opt/unsigned", 30, 40},
      AppTraffic{"", std::nullopt, "/opt/signed", 50, 60},
  };
  store.ingest(report);
  const MonitorSnapshot snapshot = snapshotOf(store, Date{2000});
  const MonitorProcessStat* signedProcess = processAt(snapshot, "/opt/signed");
  const MonitorProcessStat* unsignedProcess = processAt(snapshot, "/opt/unsigned");
  const MonitorProcessStat* quiet = processAt(snapshot, "/opt/quiet");
  ASSERT_TRUE(signedProcess && unsignedProcess && quiet);
  EXPECT_EQ(signedProcess->downRate, 20);
  EXPECT_EQ(signedProcess->upRate, 10);
  EXPECT_EQ(unsignedProcess->downRate, 40);
  EXPECT_EQ(unsignedProcess->upRate, 30);
  EXPECT_EQ(quiet->downRate, 0);
  EXPECT_EQ(quiet->upRate, 0);
}

TEST(MonitorStore, KeepsTheNewestTwoHundredDecisionsFirst) {
  MonitorStore store(start);
  store.withLock([](MonitorStore::Locked& locked) {
    for (int i = 0; i <= 200; ++i) {
      locked.recordDecision(DecisionRecord{Date{static_cast<double>(i)}, Verdict::deny, "curl", "example.org:443",
                                           RuleGranularity::app, RuleScope::once});
    }
  });
  const MonitorSnapshot snapshot = snapshotOf(store);
  ASSERT_EQ(snapshot.decisions.size(), MonitorStore::decisionLimit);
  EXPECT_EQ(snapshot.decisions.front().date, Date{200});
  EXPECT_EQ(snapshot.decisions.back().date, Date{1});
}

TEST(MonitorStore, ASnapshotIsAnIndependentCopy) {
  MonitorStore store(start);
  store.ingest(flow({.path = "/usr/bin/curl", .hostname = "example.org"}));
  const MonitorSnapshot before = snapshotOf(store);
  store.ingest(flow({.path = "/usr/bin/curl", .port = 80, .hostname = "example.org"}));
  store.ingest(traffic(1000, 1, 1));
  store.withLock([](MonitorStore::Locked& locked) { locked.addPrompt(prompt({})); });
  EXPECT_EQ(before.events.size(), 1u);
  EXPECT_EQ(before.processes.at(0).flows, 1);
  EXPECT_EQ(before.destinations.at(0).ports, (std::vector<std::uint16_t>{443}));
  EXPECT_EQ(before.totals.flows, 1);
  EXPECT_TRUE(before.prompts.empty());
  EXPECT_FALSE(before.traffic);
  EXPECT_EQ(snapshotOf(store).totals.flows, 2);
}

TEST(MonitorStore, IngestsFromAnotherThreadWhileSnapshotsAreTaken) {
  MonitorStore store(start);
  constexpr int perThread = 5000;
  std::vector<std::thread> writers;
  for (int t = 0; t < 2; ++t) {
    writers.emplace_back([&store, t] {
      for (int i = 0; i < perThread; ++i) {
        store.ingest(flow({.path = t == 0 ? "/usr/bin/curl" : "/usr/bin/wget", .port = static_cast<std::uint16_t>(i)}));
        if (i % 100 == 0) store.ingest(traffic(1000 + i, i, i));
      }
    });
  }
  std::int64_t lastSeenFlows = 0;
  for (int i = 0; i < 200; ++i) {
    const MonitorSnapshot snapshot = snapshotOf(store);
    // Every copy is consistent with itself: the totals never go back and match the programs.
    EXPECT_GE(snapshot.totals.flows, lastSeenFlows);
    std::int64_t byProgram = 0;
    for (const MonitorProcessStat& p : snapshot.processes) byProgram += p.flows;
    EXPECT_EQ(byProgram, snapshot.totals.flows);
    lastSeenFlows = snapshot.totals.flows;
  }
  for (std::thread& writer : writers) writer.join();
  const MonitorSnapshot final = snapshotOf(store);
  EXPECT_EQ(final.totals.flows, 2 * perThread);
  EXPECT_EQ(final.events.size(), MonitorStore::eventLimit);
}

}  // namespace
}  // namespace corvane
