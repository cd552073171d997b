// The Inspector proxy controller's way to the filter: the Inspector link's settings requests,
// against a fake filter that keeps what it is sent and may hold its answers.

#include <gtest/gtest.h>

#include <mutex>

#include "XPCClientTestSupport.hpp"
#include "corvane/app/filtercontrol/XPCClient.hpp"

namespace corvane {
namespace {

using testing::ClientHarness;

InspectorRule blockRule() {
  InspectorRule rule;
  rule.id = Uuid::random();
  rule.title = "no ads";
  rule.action = InspectorRuleAction::block(403);
  return rule;
}

// A filter whose settings change with each update it answers; an update it is told to hold is
// stored only when the test answers it.
struct StoringFilter {
  explicit StoringFilter(ClientHarness& harness) : h(harness) {
    stored = h.filterSettings;
    h.server->answer("fetchSettingsWithReply:", [this](const json::Value&) -> std::optional<json::Value> {
      std::lock_guard lock(mutex);
      return json::to(stored);
    });
    h.server->answer("updateSettings:withReply:", [this](const json::Value& args) -> std::optional<json::Value> {
      std::lock_guard lock(mutex);
      if (holdUpdates) {
        heldArgs.push_back(args.at(0));
        return std::nullopt;
      }
      if (auto settings = json::from<FilterSettings>(args.at(0))) stored = *settings;
      return json::Value(true);
    });
  }
  void set(const FilterSettings& settings) {
    std::lock_guard lock(mutex);
    stored = settings;
  }
  FilterSettings current() {
    std::lock_guard lock(mutex);
    return stored;
  }
  // Stores the oldest held update and answers it.
  void releaseOldest() {
    json::Value args;
    {
      std::lock_guard lock(mutex);
      args = heldArgs.front();
      heldArgs.erase(heldArgs.begin());
      if (auto settings = json::from<FilterSettings>(args)) stored = *settings;
    }
    auto held = h.server->heldRequest("updateSettings:withReply:");
    ASSERT_TRUE(held.has_value());
    h.server->reply(*held, json::Value(true));
  }

  ClientHarness& h;
  std::mutex mutex;
  FilterSettings stored;
  bool holdUpdates = false;
  std::vector<json::Value> heldArgs;
};

InspectorSettings onFor(AppMatcher app, std::vector<std::uint16_t> ports) {
  InspectorSettings settings;
  settings.enabled = true;
  settings.apps = {std::move(app)};
  settings.ports = std::move(ports);
  return settings;
}

TEST(InspectorProxyLink, TheSwitchProgramsAndPortsGoOntoTheFiltersOwnSettingsAndAreReadBack) {
  ClientHarness h;
  ASSERT_TRUE(h.connectAndSettle());
  StoringFilter filter(h);
  // The filter lost the Inspector's switch but keeps its rules and hosts.
  FilterSettings onFilter = h.filterSettings;
  onFilter.promptTimeout = 77;
  onFilter.inspector.rules = {blockRule()};
  onFilter.inspector.hosts = {"api.example"};
  filter.set(onFilter);

  // What the application took in last, as the filter reported it before, with a general
  // setting the application has changed since.
  FilterSettings reported = onFilter;
  reported.promptTimeout = 45;
  reported.inspector.enabled = true;
  reported.inspector.apps = {AppMatcher::path("/usr/bin/curl")};
  reported.inspector.ports = {443, 8443};
  reported.inspector.rawPorts = {6379};
  InspectorProxyController& proxy = h.proxy->controller();
  const std::size_t before = proxy.applyCount();
  h.rules->receiveSettings(reported);
  ASSERT_TRUE(h.pump([&] { return proxy.applyCount() > before && !proxy.isApplying(); }));

  EXPECT_TRUE(proxy.isRunning());
  EXPECT_TRUE(proxy.errorText().isEmpty());
  const FilterSettings kept = filter.current();
  EXPECT_TRUE(kept.inspector.enabled);
  EXPECT_EQ(kept.inspector.apps, reported.inspector.apps);
  EXPECT_EQ(kept.inspector.ports, (std::vector<std::uint16_t>{443, 8443}));
  EXPECT_EQ(kept.inspector.rawPorts, std::vector<std::uint16_t>{6379});
  EXPECT_EQ(kept.inspector.rules, onFilter.inspector.rules) << "the rules are the filter's, never emptied";
  EXPECT_EQ(kept.inspector.hosts, onFilter.inspector.hosts);
  EXPECT_EQ(kept.promptTimeout, 45) << "general settings are the application's, as in every push";
  EXPECT_EQ(h.server->count("updateSettings:withReply:"), 1u);
  // The rules client reads the filter's settings back afterwards.
  EXPECT_TRUE(h.pump([&] { return h.rules->settings() == kept; }));
}

TEST(InspectorProxyLink, SwitchingOffWritesOnlyTheSwitch) {
  ClientHarness h;
  ASSERT_TRUE(h.connectAndSettle());
  StoringFilter filter(h);
  FilterSettings onFilter = h.filterSettings;
  onFilter.inspector = onFor(AppMatcher::path("/usr/bin/curl"), {443});
  filter.set(onFilter);

  FilterSettings reported = onFilter;
  reported.inspector.enabled = false;
  reported.inspector.apps = {};
  InspectorProxyController& proxy = h.proxy->controller();
  const std::size_t before = proxy.applyCount();
  h.rules->receiveSettings(reported);
  ASSERT_TRUE(h.pump([&] { return proxy.applyCount() > before && !proxy.isApplying(); }));
  EXPECT_FALSE(proxy.isRunning());
  EXPECT_TRUE(proxy.errorText().isEmpty());
  EXPECT_FALSE(filter.current().inspector.enabled);
  EXPECT_EQ(filter.current().inspector.apps, onFilter.inspector.apps) << "the programs stay for the next switch-on";
}

TEST(InspectorProxyLink, AWriteTheApplicationHasMovedOnFromIsNotSent) {
  ClientHarness h;
  ASSERT_TRUE(h.connectAndSettle());
  StoringFilter filter(h);
  // The rules client holds the Inspector off; asking for it on is out of date.
  InspectorProxyController& proxy = h.proxy->controller();
  proxy.apply(onFor(AppMatcher::path("/usr/bin/curl"), {443}));
  ASSERT_TRUE(h.pump([&] { return !proxy.isApplying(); }));
  EXPECT_EQ(h.server->count("updateSettings:withReply:"), 0u);
  EXPECT_FALSE(proxy.isRunning());
  EXPECT_TRUE(proxy.errorText().isEmpty());
}

TEST(InspectorProxyLink, ADelayedWriteIsAwaitedBeforeAnythingElseIsAsked) {
  ClientHarness h;
  ASSERT_TRUE(h.connectAndSettle());
  StoringFilter filter(h);
  filter.holdUpdates = true;
  FilterSettings reported = h.filterSettings;
  reported.inspector = onFor(AppMatcher::path("/usr/bin/curl"), {443});
  InspectorProxyController& proxy = h.proxy->controller();
  const std::size_t before = proxy.applyCount();
  h.rules->receiveSettings(reported);
  ASSERT_TRUE(h.pump([&] { return h.server->heldRequest("updateSettings:withReply:").has_value(); }));
  const std::size_t framesWhileHeld = h.server->received().size();

  // The filter reports the same Inspector again with other rules: no second apply, and the
  // one under way asks nothing more while its write is unanswered.
  reported.inspector.rules = {blockRule()};
  h.rules->receiveSettings(reported);
  h.scheduler->runPending();
  EXPECT_EQ(proxy.applyCount(), before + 1);
  EXPECT_TRUE(proxy.isApplying());
  EXPECT_FALSE(proxy.isRunning()) << "never running before the filter said so";
  EXPECT_EQ(h.server->received().size(), framesWhileHeld);

  filter.holdUpdates = false;
  filter.releaseOldest();
  ASSERT_TRUE(h.pump([&] { return !proxy.isApplying(); }));
  EXPECT_TRUE(proxy.isRunning());
  EXPECT_TRUE(filter.current().inspector.enabled);
}

TEST(InspectorProxyLink, WithoutAFilterTheUserIsToldSo) {
  ClientHarness h;  // never connected
  InspectorProxyController& proxy = h.proxy->controller();
  proxy.apply(onFor(AppMatcher::path("/usr/bin/curl"), {443}));
  ASSERT_TRUE(h.pump([&] { return !proxy.isApplying(); }));
  EXPECT_EQ(proxy.errorText().toStdString(),
            "The Inspector could not be switched on because the filter is not connected.");
  EXPECT_FALSE(proxy.isRunning());
}

TEST(InspectorProxyLink, ARefusedWriteIsAnError) {
  ClientHarness h;
  ASSERT_TRUE(h.connectAndSettle());
  StoringFilter filter(h);
  h.server->answer("updateSettings:withReply:", json::Value(false));
  FilterSettings reported = h.filterSettings;
  reported.inspector = onFor(AppMatcher::path("/usr/bin/curl"), {443});
  InspectorProxyController& proxy = h.proxy->controller();
  // The failure is what the user is told; the settings read back after the refused write then
  // bring their own apply, which may clear the error text again before the pump looks.
  std::vector<std::string> told;
  QObject::connect(&proxy, &InspectorProxyController::failed,
                   [&](const QString& message) { told.push_back(message.toStdString()); });
  h.rules->receiveSettings(reported);
  ASSERT_TRUE(h.pump([&] { return !told.empty(); }));
  EXPECT_EQ(told.front(), "The Inspector could not be switched on because the filter refused its settings.");
  EXPECT_FALSE(proxy.isRunning());
}

}  // namespace
}  // namespace corvane
