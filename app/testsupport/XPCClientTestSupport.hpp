#pragma once
// One filter client against a fake filter service in a test's own folders, on a manual clock:
// the connection's thread hands over through the manual scheduler, which the test runs.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FakeFilterServer.hpp"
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
#include "corvane/app/traffic/TrafficFeed.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"
#include "corvane/shared/rules/Rule.hpp"

namespace corvane::testing {

using namespace std::chrono_literals;

inline constexpr const char* testService = "test.filter";

// Rules told apart by their port.
inline Rule allowRule(std::uint16_t port) {
  Rule rule;
  rule.id = Uuid::random();
  rule.app = AppMatcher::path("/usr/bin/curl");
  rule.host = HostMatcher::exact("example.com");
  rule.port = port;
  rule.action = Verdict::allow;
  rule.createdAt = Date{700000000};
  return rule;
}

inline std::vector<int> ports(const std::vector<Rule>& rules) {
  std::vector<int> out;
  for (const Rule& rule : rules) out.push_back(rule.port.value_or(0));
  return out;
}

// The ports of a rule list as it went over the wire.
inline std::vector<int> ports(const json::Value& array) {
  auto rules = json::listFrom<Rule>(array);
  EXPECT_TRUE(rules.has_value());
  return rules ? ports(*rules) : std::vector<int>{};
}

struct ClientHarness {
  explicit ClientHarness(std::vector<std::string> serviceNames = {testService}) {
    ::setenv("CORVANE_RUN_DIR", (folder.path() / "run").c_str(), 1);
    defaults = std::make_shared<UserDefaults>(folder.path() / "defaults.json", clock);
    rules = std::make_unique<RulesClient>(scheduler, clock, defaults);
    proxy = std::make_unique<InspectorProxyStep>(scheduler, rules->filterSettings());
    server = std::make_unique<FakeFilterServer>(testService);
    server->answer("fetchSettingsWithReply:", json::to(filterSettings));
    server->answer("appCheckInWithReply:", json::to(CrashWatchStatus{}));
    XPCClient::Settings settings;
    settings.serviceNames = std::move(serviceNames);
    settings.serverPolicy = IpcPeerPolicy{{::getuid()}, {}, false};
    client = std::make_unique<XPCClient>(settings, scheduler);
    // As the application links them.
    linkConnectionLog(*client, log);
    linkTrafficFeed(*client, feed);
    rulesLink = std::make_shared<FilterRulesLink>(client.get(), rules.get(), defaults);
    rules->setLink(rulesLink);
    inspectorLink = std::make_shared<FilterInspectorLink>(client.get(), rules.get(), rulesLink.get());
    proxy->controller().setLink(inspectorLink);
    prompts.setLink(std::make_shared<FilterPromptLink>(client.get(), &prompts));
  }
  ~ClientHarness() { client.reset(); }

  // Runs the main thread's hand-overs until `done` holds.
  bool pump(const std::function<bool()>& done) { return pumpUntil(*scheduler, done); }
  // Lets the hand-overs already on their way arrive: until the server has seen `frames` frames
  // and everything posted ran.
  bool settle(std::size_t frames) {
    return pump([&] { return server->received().size() >= frames; });
  }

  bool connect() {
    if (!server->listen()) return false;
    client->start();
    return pump([&] { return client->isConnected(); });
  }
  // Registered, and the pushes of the registration answered and handed over.
  bool connectAndSettle() {
    if (!connect()) return false;
    return pump([&] { return server->count("fetchSettingsWithReply:") >= 1 && rules->hasFilterSettings(); });
  }

  std::size_t logCount(std::string_view text) const {
    std::size_t n = 0;
    for (const LogLine& line : capture.sink().lines()) n += line.message == text ? 1 : 0;
    return n;
  }
  std::vector<std::string> logLines(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const LogLine& line : capture.sink().lines()) {
      if (line.message.starts_with(prefix)) out.push_back(line.message);
    }
    return out;
  }

  mutable ScopedLogCapture capture;
  TempFolder folder;
  FilterSettings filterSettings;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{800000000});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  UserDefaultsPtr defaults;
  ConnectionLog log;
  TrafficFeed feed;
  PromptCenter prompts{scheduler, clock};
  std::unique_ptr<RulesClient> rules;
  std::unique_ptr<InspectorProxyStep> proxy;
  std::unique_ptr<FakeFilterServer> server;
  std::unique_ptr<XPCClient> client;
  std::shared_ptr<FilterRulesLink> rulesLink;
  std::shared_ptr<FilterInspectorLink> inspectorLink;
};

}  // namespace corvane::testing
