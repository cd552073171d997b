// The DNS centre without a running helper: its stored settings, the feeding of the log, bypasses
// and their rule, the services a change targets, the actions' checks and notices, the hosts
// actions on a file of the test's own, and switching on and off.

#include "corvane/app/dns/DNSCenter.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "FakeHelperRegistration.hpp"
#include "NoticePrinting.hpp"
#include "QtTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/helpers/Sha256.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

using Status = HelperRegistration::Status;
using Servers = std::vector<std::string>;
constexpr const char* resolvedPath = "/usr/lib/systemd/systemd-resolved";

AppIdentity program(std::optional<std::string> signing, std::optional<std::string> team, std::string path) {
  AppIdentity app;
  app.signingIdentifier = std::move(signing);
  app.teamIdentifier = std::move(team);
  app.path = std::move(path);
  return app;
}

FlowEvent flowTo(const AppIdentity& app, std::string address, std::uint16_t port, Date date,
                 std::optional<std::string> host = std::nullopt) {
  FlowEvent flow;
  flow.id = Uuid::random();
  flow.date = date;
  flow.app = app;
  flow.remote.address = std::move(address);
  flow.remote.port = port;
  flow.remote.hostname = std::move(host);
  return flow;
}

DNSActivity lookup(std::string name, std::vector<std::string> answers, Date date) {
  DNSActivity activity;
  activity.id = Uuid::random();
  activity.date = date;
  activity.app.path = resolvedPath;
  activity.resolver = "192.0.2.53";
  activity.name = std::move(name);
  activity.type = 1;
  activity.answers = std::move(answers);
  return activity;
}

NetworkServiceInfo service(std::string id, bool enabled, Servers manual = {}) {
  return {id, "Service " + id, std::nullopt, enabled, std::move(manual)};
}

class DNSCenterTest : public ::testing::Test {
 protected:
  DNSCenter::Setup setup(Status status = Status::disabled) {
    DNSCenter::Setup made;
    made.rules = &rules->rulesState();
    made.defaults = defaults;
    made.helper.registration = registration = std::make_shared<testing::FakeRegistration>(status);
    made.helper.background = [](std::function<void()> work) { work(); };
    made.helper.socketPath = folder / "no-helper.sock";
    made.readSnapshot = [this] {
      ++snapshotReads;
      return systemState;
    };
    made.hostsFile = hosts;
    made.backupsFolder = folder / "backups";
    made.systemResolverExecutable = resolvedPath;
    made.clock = clock;
    return made;
  }
  std::unique_ptr<DNSCenter> make(Status status = Status::disabled) {
    return std::make_unique<DNSCenter>(setup(status));
  }
  // Runs an action that waits for the helper to its end.
  template <class Action>
  void finish(Action action) {
    bool done = false;
    action([&] { done = true; });
    ASSERT_TRUE(testing::processEventsUntil([&] { return done; }));
  }

  testing::TempFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{760'000'000});
  UserDefaultsPtr defaults = std::make_shared<UserDefaults>(folder / "defaults.json", clock);
  std::unique_ptr<RulesClient> rules =
      std::make_unique<RulesClient>(std::make_shared<ManualScheduler>(clock), clock, defaults);
  std::shared_ptr<testing::FakeRegistration> registration;
  ResolverSnapshot systemState{{service("1", true), service("2", true), service("3", false)}, {}, {}};
  int snapshotReads = 0;
  std::filesystem::path hosts = folder / "hosts";
};

TEST_F(DNSCenterTest, SettingsStartAtTheirDefaultsAndAreStoredOnEveryAssignment) {
  {
    const auto center = make();
    EXPECT_EQ(center->choice(), (ResolverChoice{ResolverPreset::automatic, {}}));
    EXPECT_EQ(center->watchdog(), (WatchdogSettings{true, ResolverPreset::quad9, 3, true}));
    EXPECT_EQ(center->targetServiceID(), std::nullopt);
    EXPECT_FALSE(defaults->contains(DNSCenter::choiceKey)) << "nothing written until assigned";
    EXPECT_FALSE(defaults->contains(DNSCenter::watchdogKey));

    QSignalSpy choiceChanges(center.get(), &DNSCenter::choiceChanged);
    center->setChoice({ResolverPreset::automatic, {}});
    EXPECT_EQ(choiceChanges.count(), 0) << "an equal value notifies nobody";
    EXPECT_TRUE(defaults->contains(DNSCenter::choiceKey)) << "but is written";
    center->setChoice({ResolverPreset::cloudflare, {"192.0.2.9"}});
    EXPECT_EQ(choiceChanges.count(), 1);
    center->setWatchdog({false, ResolverPreset::google, 5, false});
    center->setTargetServiceID("2");
  }
  {
    const auto center = make();
    EXPECT_EQ(center->choice(), (ResolverChoice{ResolverPreset::cloudflare, {"192.0.2.9"}}));
    EXPECT_EQ(center->watchdog(), (WatchdogSettings{false, ResolverPreset::google, 5, false}));
    EXPECT_EQ(center->targetServiceID(), "2");
    center->setTargetServiceID(std::nullopt);
    EXPECT_FALSE(defaults->contains(DNSCenter::targetServiceKey));
  }
  ASSERT_TRUE(defaults->setValue(DNSCenter::choiceKey, json::Value{{"preset", "nonsense"}}));
  const auto center = make();
  EXPECT_EQ(center->choice().preset, ResolverPreset::automatic);
  EXPECT_EQ(defaults->value(DNSCenter::choiceKey), (json::Value{{"preset", "nonsense"}})) << "left until assigned";
}

TEST_F(DNSCenterTest, FeedsTheLogOnlyWhileOnAndNotPaused) {
  const auto center = make();
  const AppIdentity browser = program("org.example.browser", std::nullopt, "/usr/bin/browser");
  center->recordActivity(lookup("off.example", {"192.0.2.1"}, clock->now()));
  EXPECT_TRUE(center->log().records().empty());
  center->setActive(true);
  center->recordActivity(lookup("on.example", {"192.0.2.10"}, clock->now()));
  center->setPaused(true);
  center->recordActivity(lookup("paused.example", {"192.0.2.11"}, clock->now()));
  center->setPaused(false);
  center->recordFlow(flowTo(browser, "192.0.2.10", 443, clock->now() + 1));
  center->recordFlow(flowTo(browser, "1.1.1.1", 853, clock->now() + 2));
  ASSERT_EQ(center->log().records().size(), 2u);
  EXPECT_EQ(center->log().records()[0].result.kind, DNSQueryRecord::Result::Kind::bypass);
  EXPECT_EQ(center->log().records()[1].name, "on.example");
  EXPECT_EQ(center->log().records()[1].apps, std::vector<AppIdentity>{browser});
  center->clearLog();
  EXPECT_TRUE(center->log().records().empty());
}

TEST_F(DNSCenterTest, BypassesAreListedForTenMinutesOncePerProgramAndBlockedByARule) {
  const auto center = make();
  center->setActive(true);
  const AppIdentity browser = program("org.example.browser", "TEAM1", "/usr/bin/browser");
  const AppIdentity tool = program(std::nullopt, std::nullopt, "/opt/tool");
  const Date start = clock->now();
  center->recordFlow(flowTo(browser, "203.0.113.9", 443, start, "dns.google"));
  center->recordFlow(flowTo(browser, "1.1.1.1", 853, start + 1));
  center->recordFlow(flowTo(tool, "2606:4700:4700::1111", 853, start + 2));

  clock->setNow(start + 599);
  std::vector<DNSQueryRecord> listed = center->recentBypassRecords();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].apps.front(), tool);
  EXPECT_EQ(listed[1].resolver, "1.1.1.1:853") << "the newer of the browser's two";
  clock->setNow(start + 600);
  EXPECT_EQ(center->recentBypassRecords().size(), 2u) << "the first is 600 s old, the others younger";
  clock->setNow(start + 601);
  EXPECT_EQ(center->recentBypassRecords().size(), 1u);
  clock->setNow(start + 10);

  center->blockBypass(listed[1]);
  center->blockBypass(listed[0]);
  ASSERT_EQ(rules->rules().size(), 2u);
  const Rule& signedRule = rules->rules()[0];
  EXPECT_EQ(signedRule.app, AppMatcher::signedBy("org.example.browser", "TEAM1"));
  EXPECT_EQ(signedRule.host, HostMatcher::parsing("1.1.1.1"));
  EXPECT_EQ(signedRule.port, 853);
  EXPECT_EQ(signedRule.transport, std::nullopt);
  EXPECT_EQ(signedRule.action, Verdict::deny);
  EXPECT_EQ(signedRule.expiresAt, std::nullopt);
  EXPECT_TRUE(signedRule.enabled);
  const Rule& pathRule = rules->rules()[1];
  EXPECT_EQ(pathRule.app, AppMatcher::path("/opt/tool"));
  EXPECT_EQ(pathRule.host, HostMatcher::address("2606:4700:4700::1111"));
  EXPECT_EQ(pathRule.port, 853);
  EXPECT_TRUE(center->isBypassBlocked(listed[0]));
  EXPECT_EQ(center->recentBypassRecords().size(), 2u) << "blocking does not hide";

  center->dismissBypass(listed[1]);
  listed = center->recentBypassRecords();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].apps.front(), tool);
  center->recordFlow(flowTo(browser, "9.9.9.9", 853, start + 11));
  EXPECT_EQ(center->recentBypassRecords().size(), 1u) << "later bypasses of a dismissed program stay hidden";
}

TEST_F(DNSCenterTest, TargetServicesAndTheMatchingPreset) {
  const auto center = make();
  const Servers cloudflare = presetServers(ResolverPreset::cloudflare);
  struct Case {
    const char* what;
    std::vector<NetworkServiceInfo> services;
    std::optional<std::string> target;
    std::optional<ResolverPreset> preset;
  };
  const std::vector<Case> cases{
      {"none", {}, std::nullopt, std::nullopt},
      {"learned servers",
       {service("1", true), service("2", false, {"9.9.9.9"})},
       std::nullopt,
       ResolverPreset::automatic},
      {"a preset", {service("1", true, cloudflare)}, std::nullopt, ResolverPreset::cloudflare},
      {"part of a preset", {service("1", true, {"1.1.1.1", "1.0.0.1"})}, std::nullopt, ResolverPreset::custom},
      {"a preset out of order",
       {service("1", true, {cloudflare[1], cloudflare[0], cloudflare[2], cloudflare[3]})},
       std::nullopt,
       ResolverPreset::custom},
      {"targets that differ", {service("1", true, cloudflare), service("2", true)}, std::nullopt, std::nullopt},
      {"the target alone, though disabled",
       {service("1", true, cloudflare), service("2", false, {"127.0.0.1"})},
       "2",
       ResolverPreset::local},
      {"a target that is gone", {service("1", true, cloudflare)}, "9", ResolverPreset::cloudflare},
  };
  for (const Case& c : cases) {
    center->setSnapshot({c.services, {}, {}});
    center->setTargetServiceID(c.target);
    EXPECT_EQ(center->matchingPreset(), c.preset) << c.what;
  }
  center->setSnapshot(systemState);
  center->setTargetServiceID(std::nullopt);
  std::vector<std::string> ids;
  for (const NetworkServiceInfo& target : center->targetServices()) ids.push_back(target.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"1", "2"}));
}

TEST_F(DNSCenterTest, ResolverActionsCheckFirstAndTellWhyNothingWasChanged) {
  const auto center = make();
  center->setSnapshot(systemState);
  center->setChoice({ResolverPreset::custom, {}});
  finish([&](auto done) { center->applyResolver(done); });
  EXPECT_EQ(center->resolverMessage(), (DNSCenter::Notice{"Enter at least one server address.", true}));

  center->setChoice({ResolverPreset::automatic, {}});
  center->setSnapshot({});
  finish([&](auto done) { center->applyResolver(done); });
  ASSERT_TRUE(center->resolverMessage());
  EXPECT_TRUE(center->resolverMessage()->isError) << "no service to change";

  center->setSnapshot(systemState);
  const int reads = snapshotReads;
  finish([&](auto done) { center->applyResolver(done); });
  EXPECT_EQ(center->resolverMessage(), (DNSCenter::Notice{DNSHelperClient::notInstalledMessage, true}));
  EXPECT_FALSE(center->helper().isWorking());
  EXPECT_EQ(snapshotReads, reads + 1) << "the snapshot is read again after a refusal too";

  EXPECT_EQ(DNSCenter::appliedNotice(1), "Applied to 1 network service. DNS cache flushed.");
  EXPECT_EQ(DNSCenter::appliedNotice(3), "Applied to 3 network services. DNS cache flushed.");
}

TEST_F(DNSCenterTest, ReadsTheHostsFileImportsAndExports) {
  const std::string text = std::string("127.0.0.1\tlocalhost\n10.0.0.5\tnas \xFF\n");
  ASSERT_TRUE(writeFileAtomically(hosts, text, 0644));
  const auto center = make();
  center->reloadHosts();
  EXPECT_EQ(center->hostsReadError(), std::nullopt);
  EXPECT_EQ(center->hostsDigest(), sha256Hex(Sha256::of(text))) << "the digest of the bytes as stored";
  EXPECT_TRUE(center->draft().edits.empty());
  // One diff, walked from its own beginning to its own end.
  const std::vector<LineDiff::Line> unchanged = center->hostsDiff();
  EXPECT_TRUE(std::all_of(unchanged.begin(), unchanged.end(),
                          [](const LineDiff::Line& line) { return line.kind == LineDiff::Kind::same; }));

  const std::filesystem::path import = folder / "import.txt";
  ASSERT_TRUE(writeFileAtomically(
      import, "0.0.0.0 a.example\r\n0.0.0.0 b.example\n# 0.0.0.0 off.example\n0.0.0.0 c.example\n", 0644));
  center->editDraft([](HostsDraft& draft) { draft.managed.push_back({"0.0.0.0", {"c.example"}, std::nullopt, true}); });
  center->importHosts(import);
  ASSERT_TRUE(center->hostsMessage());
  EXPECT_EQ(center->hostsMessage()->text, "2 lines imported into the Corvane block. Review the diff, then Apply.");
  center->importHosts(import);
  EXPECT_EQ(center->hostsMessage()->text.substr(0, 2), "0 ");
  EXPECT_EQ(center->draft().managed.size(), 3u);
  const std::vector<LineDiff::Line> diff = center->hostsDiff();
  EXPECT_EQ(
      std::count_if(diff.begin(), diff.end(), [](const LineDiff::Line& l) { return l.kind == LineDiff::Kind::added; }),
      5)
      << "the block's two markers and three entries";

  center->exportHosts(folder / "sub" / "nowhere" / "x");
  EXPECT_TRUE(center->hostsMessage()->isError);
  center->exportHosts(folder / "exported hosts");
  EXPECT_EQ(center->hostsMessage(), (DNSCenter::Notice{"Saved exported hosts.", false}));
  EXPECT_NE(readFile(folder / "exported hosts").value().find("0.0.0.0\tb.example"), std::string::npos);

  ASSERT_TRUE(writeFileAtomically(import, "\xC3\x28", 0644));
  center->importHosts(import);
  EXPECT_EQ(center->hostsMessage(), (DNSCenter::Notice{"Could not read that file as text.", true}));

  center->discardHostsChanges();
  EXPECT_TRUE(center->draft().managed.empty());
  EXPECT_EQ(center->hostsMessage(), (DNSCenter::Notice{"Changes discarded.", false}));

  std::filesystem::create_directories(folder / "backups");
  ASSERT_TRUE(
      writeFileAtomically(folder / "backups" / "hosts-20260101-120000-000.bak", "127.0.0.1\tlocalhost\n", 0600));
  EXPECT_EQ(center->backupDiff("../hosts"), std::nullopt);
  EXPECT_EQ(center->backupDiff("hosts-20260101-120000-001.bak"), std::nullopt) << "no such file";
  const auto backup = center->backupDiff("hosts-20260101-120000-000.bak");
  ASSERT_TRUE(backup);
  EXPECT_EQ(backup->back().kind, LineDiff::Kind::removed);

  std::filesystem::remove(hosts);
  const std::string digest = center->hostsDigest();
  center->reloadHosts();
  EXPECT_TRUE(center->hostsReadError());
  EXPECT_EQ(center->hostsDigest(), digest);
}

TEST_F(DNSCenterTest, ImportStopsAtTheBlocksSize) {
  const auto center = make();
  center->editDraft([](HostsDraft& draft) {
    for (int i = 0; i < 4999; ++i)
      draft.managed.push_back({"0.0.0.0", {"n" + std::to_string(i) + ".example"}, std::nullopt, true});
  });
  const std::filesystem::path import = folder / "import.txt";
  ASSERT_TRUE(writeFileAtomically(import, "0.0.0.0 a.x\n0.0.0.0 b.x\n0.0.0.0 c.x\n0.0.0.0 d.x\n0.0.0.0 e.x\n", 0644));
  center->importHosts(import);
  EXPECT_EQ(center->hostsMessage()->text.substr(0, 2), "1 ");
  EXPECT_EQ(center->draft().managed.size(), 5000u);
}

TEST_F(DNSCenterTest, SwitchingOnReadsOnceAndSwitchingOffPutsBackAndUnregisters) {
  ASSERT_TRUE(writeFileAtomically(hosts, "127.0.0.1\tlocalhost\n", 0644));
  {
    const auto center = make();
    EXPECT_EQ(snapshotReads, 0) << "created off";
    finish([&](auto done) { center->setActive(true, done); });
    EXPECT_EQ(snapshotReads, 1);
    EXPECT_FALSE(center->hostsDigest().empty());
    finish([&](auto done) { center->setActive(true, done); });
    EXPECT_EQ(snapshotReads, 1) << "already on";
    center->recordActivity(lookup("a.example", {}, clock->now()));
    finish([&](auto done) { center->setActive(false, done); });
    EXPECT_TRUE(center->log().records().empty());
    EXPECT_EQ(registration->disables, 0) << "never registered: nothing to unregister";
    EXPECT_EQ(center->resolverMessage(), std::nullopt);
  }
  // Enabled, but the helper is not there to answer: the failure is told, and it is unregistered.
  const auto center = make(Status::enabled);
  finish([&](auto done) { center->setActive(true, done); });
  finish([&](auto done) { center->setActive(false, done); });
  EXPECT_EQ(center->resolverMessage(), (DNSCenter::Notice{DNSHelperClient::notAnsweredMessage, true}));
  EXPECT_EQ(registration->disables, 1);
  EXPECT_EQ(center->helper().state().kind, DNSHelperClient::State::Kind::notRegistered);
  EXPECT_EQ(center->watchdogStatus(), std::nullopt);
}

// Only a helper that is switched on is switched off: turning the module off where no helper was
// installed (no unit at all) or where it was never switched on asks the system for nothing, so no
// password dialog.
TEST_F(DNSCenterTest, SwitchingOffAsksForAChangeOnlyOfAHelperThatIsOn) {
  const struct {
    const char* name;
    Status status;
    int disables;
  } cases[] = {
      {"no helper in this copy", Status::notFound, 0},
      {"installed, never switched on", Status::disabled, 0},
      {"switched on", Status::enabled, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto center = make(c.status);
    finish([&](auto done) { center->setActive(true, done); });
    finish([&](auto done) { center->setActive(false, done); });
    EXPECT_EQ(registration->disables, c.disables);
    EXPECT_EQ(registration->enables, 0);
  }
}

}  // namespace
}  // namespace corvane
