#include "corvane/cli/Link.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "FakeFilterServer.hpp"
#include "MonitorFixtures.hpp"
#include "TempFolder.hpp"
#include "corvane/cli/DecisionChoice.hpp"
#include "corvane/cli/MonitorKeys.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"

namespace corvane {
namespace {

using testing::eventually;
using testing::FakeFilterServer;
using testing::TempFolder;

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::chmod(folder_.path().c_str(), 0755);
    setenv("CORVANE_RUN_DIR", folder_.path().c_str(), 1);
  }
  void TearDown() override { unsetenv("CORVANE_RUN_DIR"); }

  LinkSettings settings(std::vector<std::string> names = {std::string(filterServiceName)}) const {
    LinkSettings settings;
    settings.serviceNames = std::move(names);
    settings.serverPolicy = IpcPeerPolicy{{::getuid()}, {}, false};
    settings.scheduler = std::make_shared<ThreadScheduler>("corvanectl.link");
    return settings;
  }

  bool connected() {
    return store_.withLock([](MonitorStore::Locked& locked) { return locked.connected(); });
  }
  MonitorSnapshot snapshot() {
    return store_.withLock([](MonitorStore::Locked& locked) { return locked.snapshot(Date{1000}); });
  }

  TempFolder folder_;
  MonitorStore store_{Date{900}};
};

TEST_F(LinkTest, RegistersAndFoldsPushedEventsIntoTheStore) {
  FakeFilterServer server(folder_.path());
  Link link(store_, settings());
  std::atomic<int> seen{0};
  link.setOnEvent([&](const FlowEvent& event) {
    if (event.remote.address == "203.0.113.7") ++seen;
  });
  link.connect();
  ASSERT_TRUE(eventually([&] { return connected(); }));
  EXPECT_EQ(server.registrations(), 1);

  const FlowEvent flow = monitortest::flow({.address = "203.0.113.7"});
  const PromptRequest prompt = monitortest::prompt({.address = "198.51.100.9", .verdict = Verdict::ask}, 5000);
  server.push("flowEvent:", json::to(flow));
  server.push("promptRequest:", json::to(prompt));
  server.push("trafficSnapshot:", json::to(monitortest::traffic(999, 10, 20)));
  // Undecodable and unknown events are dropped without ending the connection.
  server.push("flowEvent:", json::Value::object());
  server.push("rulesChanged:", json::Value::array());
  ASSERT_TRUE(eventually([&] {
    const MonitorSnapshot now = snapshot();
    return now.traffic.has_value() && !now.prompts.empty();
  }));
  const MonitorSnapshot now = snapshot();
  ASSERT_EQ(now.events.size(), 1u);
  EXPECT_EQ(now.events.front().id, flow.id);
  EXPECT_EQ(now.prompts.front().id, prompt.id);
  EXPECT_EQ(seen.load(), 1);
  EXPECT_TRUE(connected());
}

TEST_F(LinkTest, AnswerSendsTheChosenDecisionAndSettlesThePrompt) {
  FakeFilterServer server(folder_.path());
  Link link(store_, settings());
  link.connect();
  ASSERT_TRUE(eventually([&] { return connected(); }));

  const PromptDecision decisions[] = {
      {Verdict::allow, RuleScope::forever, RuleGranularity::appAndHost},
      {Verdict::deny, RuleScope::once, RuleGranularity::app},
      {Verdict::allow, RuleScope::untilQuit, RuleGranularity::appHostAndPort},
  };
  std::size_t sent = 0;
  for (const PromptDecision& decision : decisions) {
    const PromptRequest prompt = monitortest::prompt({.address = "198.51.100.9", .verdict = Verdict::ask}, 5000);
    store_.withLock([&](MonitorStore::Locked& locked) { locked.addPrompt(prompt); });
    DecisionChoice choice{
        prompt.id, decision,
        DecisionRecord{Date{1000}, decision.verdict, "curl", "x:1", decision.granularity, decision.scope}};
    applyDecisionChoice(choice, store_, link);
    ++sent;
    ASSERT_TRUE(server.waitFor([&](const FakeFilterServer& s) { return s.messages().size() == sent; }));
    const Frame::Message message = server.messages().back();
    EXPECT_EQ(message.method, "respondToPrompt:decision:");
    ASSERT_EQ(message.args.size(), 2u);
    EXPECT_EQ(message.args[0], json::Value(prompt.id.text()));
    json::Result<PromptDecision> received = json::from<PromptDecision>(message.args[1]);
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(*received, decision);
    EXPECT_TRUE(snapshot().prompts.empty());
  }
  EXPECT_EQ(snapshot().decisions.size(), 3u);
}

TEST_F(LinkTest, AnswerWithoutAFilterStillSettlesThePrompt) {
  Link link(store_, settings());
  link.connect();
  const PromptRequest prompt = monitortest::prompt({.verdict = Verdict::ask}, 5000);
  store_.withLock([&](MonitorStore::Locked& locked) { locked.addPrompt(prompt); });
  const PromptDecision decision{Verdict::deny, RuleScope::once, RuleGranularity::app};
  applyDecisionChoice({prompt.id, decision, DecisionRecord{}}, store_, link);
  EXPECT_TRUE(snapshot().prompts.empty());
  EXPECT_EQ(snapshot().decisions.size(), 1u);
  EXPECT_FALSE(connected());
}

TEST_F(LinkTest, LosesTheFilterAndRegistersAgainWithTheRestartedOne) {
  auto server = std::make_unique<FakeFilterServer>(folder_.path());
  Link link(store_, settings());
  link.connect();
  ASSERT_TRUE(eventually([&] { return connected(); }));

  server.reset();
  ASSERT_TRUE(eventually([&] { return !connected(); }));

  server = std::make_unique<FakeFilterServer>(folder_.path());
  link.connect();
  ASSERT_TRUE(eventually([&] { return connected(); }));
  EXPECT_EQ(link.generation(), 2u);
  const FlowEvent flow = monitortest::flow({.address = "203.0.113.8"});
  server->push("flowEvent:", json::to(flow));
  ASSERT_TRUE(eventually([&] { return snapshot().events.size() == 1; }));
}

TEST_F(LinkTest, ReplacedConnectionNeverClearsTheCurrentOne) {
  FakeFilterServer server(folder_.path());
  Link link(store_, settings());
  link.connect();
  ASSERT_TRUE(eventually([&] { return connected(); }));
  link.connect();  // closes the first connection
  ASSERT_TRUE(server.waitFor([](const FakeFilterServer& s) { return s.registrations() == 2; }));
  ASSERT_TRUE(eventually([&] { return connected(); }));
  // The first connection's end has been seen by now; a flow on the second still arrives.
  server.push("flowEvent:", json::to(monitortest::flow({})));
  ASSERT_TRUE(eventually([&] { return snapshot().events.size() == 1; }));
  EXPECT_TRUE(connected());
}

TEST_F(LinkTest, AlternatesServiceNamesAndStaysDisconnectedWhenRefusedOrUntrusted) {
  const std::string versioned = std::string(filterServiceName) + ".7";
  {
    // Only the plain name answers: the first attempt fails and the second, made at once,
    // registers.
    FakeFilterServer server(folder_.path());
    LinkSettings both = settings({versioned, std::string(filterServiceName)});
    both.debug = true;
    ::testing::internal::CaptureStderr();
    Link link(store_, both);
    link.connect();
    ASSERT_TRUE(eventually([&] { return connected(); }));
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(written.find("[corvanectl] connection 1 to " + versioned + " failed: "), std::string::npos) << written;
    EXPECT_NE(written.find("[corvanectl] resumed connection 2 to " + std::string(filterServiceName) + "\n"),
              std::string::npos)
        << written;
    EXPECT_EQ(link.generation(), 2u);
    EXPECT_EQ(server.registrations(), 1);
  }
  store_.withLock([](MonitorStore::Locked& locked) { locked.setConnected(false); });
  {
    FakeFilterServer refusing(folder_.path(), std::string(filterServiceName), false);
    Link link(store_, settings());
    link.connect();
    ASSERT_TRUE(refusing.waitFor([](const FakeFilterServer& s) { return s.registrations() == 1; }));
    EXPECT_FALSE(connected());
  }
  {
    FakeFilterServer server(folder_.path());
    LinkSettings untrusting = settings();
    untrusting.serverPolicy = IpcPeerPolicy::rootServer("/nonexistent/quillot.corvane.filter");
    untrusting.serverPolicy.uids = {::getuid() + 1};
    Link link(store_, untrusting);
    link.connect();
    EXPECT_FALSE(connected());
    EXPECT_EQ(server.registrations(), 0);
  }
}

TEST(LinkNotices, EachReasonIsSaidOnceUntilItChangesAndTheLinkComingUpIsSaidOnlyAfterAnOutage) {
  using S = FilterLinkState;
  const std::vector<std::filesystem::path> sockets{"/run/corvane/f.sock"};
  const std::string missing =
      "corvanectl: the filter's socket /run/corvane/f.sock does not exist (is the filter running?); retrying\n";
  const std::string unreachable = "corvanectl: could not connect to the filter at /run/corvane/f.sock; retrying\n";
  const std::string lost = "corvanectl: filter connection lost, retrying\n";
  const std::string up = "corvanectl: connected to the filter\n";
  struct Case {
    const char* name;
    std::vector<S> states;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"connected at once", {S::connecting, S::up}, {}},
      {"not running, then it comes", {S::connecting, S::noSocket, S::noSocket, S::up}, {missing, up}},
      {"a reason that changes",
       {S::noSocket, S::unreachable, S::unreachable, S::noSocket},
       {missing, unreachable, missing}},
      {"lost, then gone, then back, then lost again",
       {S::up, S::lost, S::noSocket, S::connecting, S::up, S::lost, S::up},
       {lost, missing, up, lost, up}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkNotices notices(sockets);
    std::vector<std::string> lines;
    for (const S state : c.states) {
      if (std::optional<std::string> line = notices.after(state)) lines.push_back(*line);
    }
    EXPECT_EQ(lines, c.lines);
  }
}

TEST_F(LinkTest, DebugLinesOnlyWhenAsked) {
  for (const bool debug : {true, false}) {
    MonitorStore store(Date{900});
    FakeFilterServer server(folder_.path());
    LinkSettings withDebug = settings();
    withDebug.debug = debug;
    ::testing::internal::CaptureStderr();
    {
      Link link(store, withDebug);
      link.connect();
      ASSERT_TRUE(eventually([&] { return store.withLock([](MonitorStore::Locked& l) { return l.connected(); }); }));
      server.push("flowEvent:", json::to(monitortest::flow({.path = "/usr/bin/curl", .parentPath = "/bin/bash"})));
      ASSERT_TRUE(eventually([&] {
        return !store.withLock([](MonitorStore::Locked& l) { return l.snapshot(Date{1000}); }).events.empty();
      }));
    }
    const std::string written = ::testing::internal::GetCapturedStderr();
    if (!debug) {
      EXPECT_EQ(written, "");
      continue;
    }
    const std::string service(filterServiceName);
    EXPECT_NE(written.find("[corvanectl] resumed connection 1 to " + service + "\n"), std::string::npos) << written;
    EXPECT_NE(written.find("[corvanectl] register reply: accepted=true\n"), std::string::npos) << written;
    EXPECT_NE(written.find("[corvanectl] flow curl -> 192.0.2.10:443 parent=bash\n"), std::string::npos) << written;
  }
  setenv("CORVANECTL_DEBUG", "", 1);
  EXPECT_TRUE(LinkSettings::fromEnvironment().debug);
  unsetenv("CORVANECTL_DEBUG");
  EXPECT_FALSE(LinkSettings::fromEnvironment().debug);
}

TEST_F(LinkTest, TrustsTheTestUidOnlyWhenItIsOurOwn) {
  setenv("CORVANECTL_TRUST_UID", std::to_string(::getuid()).c_str(), 1);
  LinkSettings own = LinkSettings::fromEnvironment();
  EXPECT_EQ(own.serverPolicy.uids, std::vector<uid_t>{::getuid()});
  EXPECT_TRUE(own.serverPolicy.executables.empty());

  setenv("CORVANECTL_TRUST_UID", std::to_string(::getuid() + 1).c_str(), 1);
  LinkSettings other = LinkSettings::fromEnvironment();
  EXPECT_EQ(other.serverPolicy.uids, std::vector<uid_t>{0});
  ASSERT_EQ(other.serverPolicy.executables.size(), 1u);
  EXPECT_EQ(other.serverPolicy.executables.front(), std::string(installedFilterExecutable));
  unsetenv("CORVANECTL_TRUST_UID");

  EXPECT_EQ(other.serviceNames,
            (std::vector<std::string>{std::string(filterServiceName) + "." + std::string(corvanectlBuildVersion),
                                      std::string(filterServiceName)}));
}

}  // namespace
}  // namespace corvane
