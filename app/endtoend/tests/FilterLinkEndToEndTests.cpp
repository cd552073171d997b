// The application's models against the real filter executable, on the stand-in host, in the
// test's own folders: registration and the fetches after it, a rule change stored by the filter,
// flows, a prompt answered back to the filter, traffic reports, a filter killed and started again,
// and requests to a stopped filter.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <memory>

#include "ApplicationFilter.hpp"
#include "QtTestSupport.hpp"
#include "RootCheck.hpp"
#include "SleepingProgram.hpp"
#include "TempFolder.hpp"
#include "corvane/app/connections/ConnectionLog.hpp"
#include "corvane/app/filtercontrol/FilterEventLinks.hpp"
#include "corvane/app/filtercontrol/FilterInspectorLink.hpp"
#include "corvane/app/filtercontrol/FilterPromptLink.hpp"
#include "corvane/app/filtercontrol/FilterRulesLink.hpp"
#include "corvane/app/filtercontrol/InspectorProxyStep.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/filtercontrol/XPCClient.hpp"
#include "corvane/app/prompts/PromptCenter.hpp"
#include "corvane/app/shell/MainThreadScheduler.hpp"
#include "corvane/app/traffic/TrafficFeed.hpp"
#include "corvane/platform/linux/SystemClock.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::tcpFlow;
namespace fs = std::filesystem;
using testing::fileText;

// SIGSTOP takes effect some time after kill() returns: waits until every thread has stopped.
bool waitUntilStopped(pid_t pid) {
  return testing::processEventsUntil([&] {
    std::error_code error;
    for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", error)) {
      const std::string stat = fileText(task.path() / "stat");
      const auto end = stat.rfind(')');
      if (end == std::string::npos || end + 2 >= stat.size() || stat[end + 2] != 'T') return false;
    }
    return !error;
  });
}

class FilterLinkEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::unlessApplicationFilterCanRun()) GTEST_SKIP() << *why;
    // The real server check: root, running the filter's executable.
    daemon = testing::startFilterForApplication(folder.path() / "filter");
    ASSERT_NE(daemon, nullptr);
    defaults = std::make_shared<UserDefaults>(folder.path() / "defaults.json", clock);
    rules = std::make_unique<RulesClient>(scheduler, clock, defaults);
    proxy = std::make_unique<InspectorProxyStep>(scheduler, rules->filterSettings());
    client = std::make_unique<XPCClient>(XPCClient::Settings::fromEnvironment(std::nullopt), scheduler);
    // As the application links them.
    linkConnectionLog(*client, log);
    linkTrafficFeed(*client, feed);
    rulesLink = std::make_shared<FilterRulesLink>(client.get(), rules.get(), defaults);
    rules->setLink(rulesLink);
    inspectorLink = std::make_shared<FilterInspectorLink>(client.get(), rules.get(), rulesLink.get());
    proxy->controller().setLink(inspectorLink);
    prompts.setLink(std::make_shared<FilterPromptLink>(client.get(), &prompts));
  }

  void TearDown() override {
    if (daemon && daemon->pid > 0) ::kill(daemon->pid, SIGCONT);
    client.reset();
  }

  bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    return testing::processEventsUntil(done, limit);
  }

  testing::TempFolder folder;
  std::unique_ptr<testing::FilterDaemon> daemon;
  ClockPtr clock = std::make_shared<SystemClock>();
  SchedulerPtr scheduler = std::make_shared<MainThreadScheduler>();
  UserDefaultsPtr defaults;
  ConnectionLog log;
  PromptCenter prompts{scheduler, clock};
  TrafficFeed feed;
  std::unique_ptr<RulesClient> rules;
  std::unique_ptr<InspectorProxyStep> proxy;
  std::unique_ptr<XPCClient> client;
  std::shared_ptr<FilterRulesLink> rulesLink;
  std::shared_ptr<FilterInspectorLink> inspectorLink;
};

TEST_F(FilterLinkEndToEnd, RegistersFetchesStoresRulesTakesFlowsPromptsAndTrafficAndReconnectsAfterARestart) {
  client->start();
  ASSERT_TRUE(until([&] { return client->isConnected() && rules->hasFilterSettings(); })) << daemon->log();
  EXPECT_EQ(defaults->boolValue(FilterRulesLink::trafficDefaultAppliedKey), std::optional<bool>(true));

  // A rule change is stored by the filter.
  Rule rule;
  rule.id = Uuid::random();
  rule.app = AppMatcher::path("/usr/bin/curl");
  rule.action = Verdict::deny;
  rule.createdAt = Date{700000000};
  rules->setRules({rule});
  ASSERT_TRUE(until([&] { return fileText(daemon->group / "rules.json").find(rule.id.text()) != std::string::npos; }));

  // A flow no rule decides: its event reaches the connection log, its prompt the prompt centre.
  testing::SleepingProgram program;
  ASSERT_GT(program.pid, 0);
  std::unique_ptr<FilterHostControlClient> control = daemon->control();
  ASSERT_NE(control, nullptr);
  const NewFlow flow = tcpFlow("203.0.113.9", 443);
  auto held = control->newFlowOfProcess(flow, program.pid);
  ASSERT_TRUE(held.has_value()) << held.error().message;
  EXPECT_EQ(held->verdict, NewFlowVerdict::pause());
  ASSERT_TRUE(until([&] { return !prompts.pending().empty(); })) << daemon->log();
  EXPECT_EQ(prompts.pending().front().event.id, flow.identifier);
  ASSERT_TRUE(until([&] {
    return std::any_of(log.events().begin(), log.events().end(),
                       [&](const FlowEvent& event) { return event.id == flow.identifier; });
  }));

  // Answered for ever: the held flow goes on, and the rule made comes back as a rule change.
  prompts.resolve(prompts.pending().front().id,
                  PromptDecision{Verdict::allow, RuleScope::forever, RuleGranularity::app});
  const std::optional<NewFlowVerdict> resumed = control->waitForResume(flow.identifier, 15s);
  ASSERT_TRUE(resumed.has_value());
  EXPECT_EQ(*resumed, NewFlowVerdict::filterData(true, 1048576, true, 1048576));
  ASSERT_TRUE(until([&] { return rules->rules().size() == 2; }));
  EXPECT_TRUE(prompts.pending().empty());

  // Bytes of the allowed flow come back as a traffic report.
  const std::array<std::uint8_t, 512> bytes{};
  ASSERT_TRUE(control->data(flow.identifier, FilterFlowDirection::outbound, bytes).has_value());
  ASSERT_TRUE(until([&] { return feed.latest().totalUpBytes >= bytes.size(); }, 30s)) << daemon->log();

  // The filter is killed: the traffic shown falls to zero and the client waits to reconnect.
  daemon->kill();
  ASSERT_TRUE(until([&] { return !client->isConnected() && client->isReconnectPending(); }));
  EXPECT_EQ(feed.latest(), TrafficSnapshot::empty());

  // Started again: reached after the first steps of the delays, registered, rules read again.
  daemon->start();
  ASSERT_TRUE(daemon->waitForService()) << daemon->log();
  rules->receiveRules({});
  ASSERT_TRUE(until([&] { return client->isConnected() && rules->rules().size() == 2; }, 30s)) << daemon->log();
  EXPECT_EQ(client->backoff(), XPCClient::firstBackoff);
}

TEST_F(FilterLinkEndToEnd, RequestsToAStoppedFilterTimeOutWithTheirNoAnswerValue) {
  client->start();
  ASSERT_TRUE(until([&] { return client->isConnected(); })) << daemon->log();
  std::optional<std::optional<std::string>> version;
  client->fetchFilterVersion([&](std::optional<std::string> answer) { version = answer; });
  ASSERT_TRUE(until([&] { return version.has_value(); }));
  ASSERT_TRUE(version->has_value());

  ASSERT_EQ(::kill(daemon->pid, SIGSTOP), 0);
  ASSERT_TRUE(waitUntilStopped(daemon->pid));
  version.reset();
  std::optional<bool> resolved;
  client->fetchFilterVersion([&](std::optional<std::string> answer) { version = answer; }, 200ms);
  inspectorLink->resolveInspectorPause(
      Uuid::random(), json::Value::object(), [&](bool ok) { resolved = ok; }, 200ms);
  ASSERT_TRUE(until([&] { return version.has_value() && resolved.has_value(); }));
  EXPECT_FALSE(version->has_value());
  EXPECT_FALSE(*resolved);
  client->appGoodbye(100ms);  // returns although nobody answers
  EXPECT_TRUE(client->isConnected()) << "a silent filter is not a lost one";

  ASSERT_EQ(::kill(daemon->pid, SIGCONT), 0);
  version.reset();
  client->fetchFilterVersion([&](std::optional<std::string> answer) { version = answer; });
  ASSERT_TRUE(until([&] { return version.has_value(); }));
  EXPECT_TRUE(version->has_value());
}

}  // namespace
}  // namespace corvane
