#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "RecordingRulesLink.hpp"
#include "TempFolder.hpp"
#include "corvane/app/filtercontrol/InspectorProxyStep.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

Rule makeRule(std::string program, Verdict action = Verdict::allow) {
  Rule rule;
  rule.id = Uuid::random();
  rule.app = AppMatcher::signedBy(std::move(program), "QJ2HV6TW3Z");
  rule.action = action;
  rule.createdAt = Date{700'000'000};
  return rule;
}

InspectorRule makeInspectorRule(std::string title) {
  InspectorRule rule;
  rule.id = Uuid::random();
  rule.title = std::move(title);
  rule.action = InspectorRuleAction::block(403);
  return rule;
}

// A filter that answers the proxy controller at once from the Inspector settings it holds.
struct AnsweringProxyLink final : InspectorProxyLink {
  InspectorSettings held;
  std::size_t saves = 0;
  void load(Done<InspectorSettings> done) override { done(held); }
  void save(const InspectorSettings& configuration, Done<void> done) override {
    ++saves;
    held.enabled = configuration.enabled;
    held.apps = configuration.apps;
    done({});
  }
};

class RulesClientTest : public ::testing::Test {
 protected:
  RulesClientTest() {
    proxy.controller().setLink(proxyLink);
    client.setLink(link);
    QObject::connect(&client, &RulesClient::rulesChanged, [this] { ++rulesSignals; });
    QObject::connect(&client, &RulesClient::settingsChanged, [this] { ++settingsSignals; });
    QObject::connect(&client, &RulesClient::hasFilterSettingsChanged, [this] { ++hasSettingsSignals; });
    QObject::connect(&client, &RulesClient::pendingCrashResponseChanged, [this] { ++pendingSignals; });
    QObject::connect(&client, &RulesClient::organizationRulesChanged, [this] { ++organizationSignals; });
  }

  testing::TempFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{760'000'000});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  UserDefaultsPtr defaults = std::make_shared<UserDefaults>(folder / "defaults.json", clock);
  RulesClient client{scheduler, clock, defaults};
  // Brings the proxy in step with what the client is told, as the application wires it.
  InspectorProxyStep proxy{scheduler, client.filterSettings()};
  std::shared_ptr<AnsweringProxyLink> proxyLink = std::make_shared<AnsweringProxyLink>();

  std::shared_ptr<testing::RecordingRulesLink> link = std::make_shared<testing::RecordingRulesLink>();
  std::vector<std::vector<Rule>>& sentRules = link->rules;
  std::vector<FilterSettings>& sentSettings = link->settings;
  std::vector<FilterSettings>& sentInspector = link->inspector;
  std::vector<std::vector<Rule>>& sentOrganization = link->organization;
  int rulesSignals = 0;
  int settingsSignals = 0;
  int hasSettingsSignals = 0;
  int pendingSignals = 0;
  int organizationSignals = 0;
};

TEST_F(RulesClientTest, StartsEmptyWithDefaultSettings) {
  EXPECT_TRUE(client.rules().empty());
  EXPECT_EQ(client.settings(), FilterSettings{});
  EXPECT_FALSE(client.hasFilterSettings());
  EXPECT_EQ(client.pendingCrashResponse(), std::nullopt);
  EXPECT_TRUE(client.organizationRules().empty());
  EXPECT_EQ(proxy.appliedInspector(), std::nullopt);
  EXPECT_FALSE(proxy.controller().isRunning());
}

// ---- single settings

struct SettingCase {
  std::string name;
  std::function<void(RulesClient&)> operation;
  std::function<bool(const FilterSettings&)> holds;
  bool changesTheDefaults;  // whether the first call really changes the record
  std::size_t sendsAfterTwoCalls;
};

std::vector<SettingCase> settingCases() {
  const VPNClient vpn{"com.example.vpn", "ABCDE12345"};
  return {
      {"prompt time-out clamped to 5", [](RulesClient& c) { c.setPromptTimeout(2); },
       [](const FilterSettings& s) { return s.promptTimeout == 5; }, true, 2},
      {"prompt time-out above the floor", [](RulesClient& c) { c.setPromptTimeout(45); },
       [](const FilterSettings& s) { return s.promptTimeout == 45; }, true, 2},
      {"re-ask interval clamped to 30", [](RulesClient& c) { c.setReAskInterval(10); },
       [](const FilterSettings& s) { return s.reAskInterval == 30; }, true, 2},
      {"measure traffic on (already on)", [](RulesClient& c) { c.setMeasureTraffic(true); },
       [](const FilterSettings& s) { return s.measureTraffic; }, false, 2},
      {"measure traffic off", [](RulesClient& c) { c.setMeasureTraffic(false); },
       [](const FilterSettings& s) { return !s.measureTraffic; }, true, 2},
      {"prefer exact host off", [](RulesClient& c) { c.setPreferExactHost(false); },
       [](const FilterSettings& s) { return !s.preferExactHost; }, true, 2},
      {"allow system programs off", [](RulesClient& c) { c.setAllowSystemPrograms(false); },
       [](const FilterSettings& s) { return !s.allowSystemPrograms; }, true, 2},
      {"answer prompts from the CLI", [](RulesClient& c) { c.setAnswerPromptsFromCLI(true); },
       [](const FilterSettings& s) { return s.answerPromptsFromCLI; }, true, 2},
      {"Inspector from the CLI", [](RulesClient& c) { c.setInspectorFromCLI(true); },
       [](const FilterSettings& s) { return s.inspectorFromCLI; }, true, 2},
      {"kill switch on", [](RulesClient& c) { c.setKillSwitchActive(true); },
       [](const FilterSettings& s) { return s.killSwitchActive; }, true, 1},
      {"kill switch off (already off)", [](RulesClient& c) { c.setKillSwitchActive(false); },
       [](const FilterSettings& s) { return !s.killSwitchActive; }, false, 0},
      {"VPN clients", [vpn](RulesClient& c) { c.setVPNClients({vpn}); },
       [vpn](const FilterSettings& s) { return s.vpnClients == std::set<VPNClient>{vpn}; }, true, 1},
      {"VPN clients emptied (already empty)", [](RulesClient& c) { c.setVPNClients({}); },
       [](const FilterSettings& s) { return s.vpnClients.empty(); }, false, 0},
      {"VPN server endpoints", [](RulesClient& c) { c.setVPNServerEndpoints({"192.0.2.7"}); },
       [](const FilterSettings& s) { return s.vpnServerEndpoints == std::set<std::string>{"192.0.2.7"}; }, true, 1},
      {"VPN server endpoints emptied (already empty)", [](RulesClient& c) { c.setVPNServerEndpoints({}); },
       [](const FilterSettings& s) { return s.vpnServerEndpoints.empty(); }, false, 0},
      {"crash response choice", [](RulesClient& c) { c.setCrashResponseChoice(CrashResponseChoice::upgrade); },
       [](const FilterSettings& s) { return s.crashResponseChoice == CrashResponseChoice::upgrade; }, true, 1},
      {"managed crash response keeps the choice",
       [](RulesClient& c) { c.applyManagedCrashResponse(CrashResponse::block); },
       [](const FilterSettings& s) {
         return s.crashResponse == CrashResponse::block && s.crashResponseChoice == CrashResponseChoice::unset;
       },
       true, 1},
  };
}

TEST_F(RulesClientTest, EachSingleSettingStoresItsFieldAndSendsAlwaysOrOnlyWhenChanged) {
  for (const SettingCase& c : settingCases()) {
    SCOPED_TRACE(c.name);
    RulesClient fresh{scheduler, clock, defaults};
    auto freshLink = std::make_shared<testing::RecordingRulesLink>();
    const std::vector<FilterSettings>& sent = freshLink->settings;
    int changeSignals = 0;
    fresh.setLink(freshLink);
    QObject::connect(&fresh, &RulesClient::settingsChanged, [&] { ++changeSignals; });

    c.operation(fresh);
    EXPECT_TRUE(c.holds(fresh.settings()));
    EXPECT_EQ(changeSignals, c.changesTheDefaults ? 1 : 0);
    c.operation(fresh);
    EXPECT_EQ(changeSignals, c.changesTheDefaults ? 1 : 0) << "an equal value is stored silently";
    ASSERT_EQ(sent.size(), c.sendsAfterTwoCalls);
    for (const FilterSettings& s : sent) EXPECT_EQ(s, fresh.settings()) << "the whole record is sent";
    EXPECT_TRUE(sentInspector.empty());
  }
}

TEST_F(RulesClientTest, ANonFiniteTimingIsIgnoredSoTheSettingsStaySendable) {
  client.setPromptTimeout(std::numeric_limits<double>::quiet_NaN());
  client.setReAskInterval(std::numeric_limits<double>::infinity());
  EXPECT_EQ(client.settings(), FilterSettings{});
  EXPECT_TRUE(sentSettings.empty());
}

TEST_F(RulesClientTest, SingleSettingsKeepEveryOtherField) {
  client.setKillSwitchActive(true);
  client.setPromptTimeout(60);
  FilterSettings expected;
  expected.killSwitchActive = true;
  expected.promptTimeout = 60;
  EXPECT_EQ(client.settings(), expected);
  ASSERT_EQ(sentSettings.size(), 2u);
  EXPECT_EQ(sentSettings.back(), expected);
}

// ---- rules

TEST_F(RulesClientTest, SetRulesSendsEveryTimeAndSignalsOnlyRealChanges) {
  const std::vector<Rule> list{makeRule("com.example.a"), makeRule("com.example.b")};
  client.setRules(list);
  client.setRules(list);
  EXPECT_EQ(client.rules(), list);
  EXPECT_EQ(sentRules, (std::vector<std::vector<Rule>>{list, list}));
  EXPECT_EQ(rulesSignals, 1);
}

TEST_F(RulesClientTest, UpdateRuleReplacesInPlaceAndNeverAdds) {
  Rule a = makeRule("com.example.a");
  Rule b = makeRule("com.example.b");
  Rule c = makeRule("com.example.c");
  client.receiveRules({a, b, c});

  Rule changedB = b;
  changedB.action = Verdict::deny;
  client.updateRule(changedB);
  EXPECT_EQ(client.rules(), (std::vector<Rule>{a, changedB, c}));

  Rule stranger = makeRule("com.example.stranger");
  client.updateRule(stranger);
  ASSERT_EQ(sentRules.size(), 2u);
  EXPECT_EQ(sentRules[1], (std::vector<Rule>{a, changedB, c})) << "the unchanged list goes out once";
  EXPECT_EQ(rulesSignals, 2) << "the receive and the real update";
}

TEST_F(RulesClientTest, UpdateRuleReplacesEveryRuleSharingTheId) {
  Rule a = makeRule("com.example.a");
  Rule twin = makeRule("com.example.twin");
  twin.id = a.id;
  Rule b = makeRule("com.example.b");
  client.receiveRules({a, b, twin});
  Rule replacement = makeRule("com.example.new");
  replacement.id = a.id;
  client.updateRule(replacement);
  EXPECT_EQ(client.rules(), (std::vector<Rule>{replacement, b, replacement}));
}

TEST_F(RulesClientTest, RemoveRuleDropsEveryMatchAndSendsOnceEvenWhenNothingWentAway) {
  Rule a = makeRule("com.example.a");
  Rule b = makeRule("com.example.b");
  Rule twin = makeRule("com.example.twin");
  twin.id = a.id;
  client.receiveRules({a, b, twin});

  client.removeRule(a.id);
  EXPECT_EQ(client.rules(), (std::vector<Rule>{b}));
  client.removeRule(Uuid::random());
  EXPECT_EQ(client.rules(), (std::vector<Rule>{b}));
  EXPECT_EQ(sentRules, (std::vector<std::vector<Rule>>{{b}, {b}}));
  EXPECT_EQ(rulesSignals, 2);
}

TEST_F(RulesClientTest, ReceivedRulesAreStoredAndNeverSent) {
  const std::vector<Rule> list{makeRule("com.example.a")};
  client.receiveRules(list);
  client.receiveRules(list);
  EXPECT_EQ(client.rules(), list);
  EXPECT_TRUE(sentRules.empty());
  EXPECT_EQ(rulesSignals, 1);
}

TEST_F(RulesClientTest, OperationsWithoutALinkStillApplyLocally) {
  RulesClient bare{scheduler, clock, defaults};
  Rule a = makeRule("com.example.a");
  bare.setRules({a});
  bare.setKillSwitchActive(true);
  bare.setOrganizationRules({a});
  bare.pushOrganizationRules();
  bare.receiveSettings(FilterSettings{});
  EXPECT_EQ(bare.rules(), (std::vector<Rule>{a}));
  EXPECT_FALSE(bare.settings().killSwitchActive) << "the received record replaced the local edit";
}

// ---- whole settings and the Inspector

TEST_F(RulesClientTest, UpdateSettingsStoresAndSendsTheWholeRecord) {
  FilterSettings edited;
  edited.defaultVerdict = Verdict::deny;
  edited.vpnServerEndpoints = {"198.51.100.7"};
  client.updateSettings(edited);
  client.updateSettings(edited);
  EXPECT_EQ(client.settings(), edited);
  EXPECT_EQ(sentSettings, (std::vector<FilterSettings>{edited, edited}));
  EXPECT_EQ(settingsSignals, 1);
}

TEST_F(RulesClientTest, ApplyInspectorSendsAsAnInspectorChangeAndLeavesTheProxyAlone) {
  InspectorSettings inspector;
  inspector.enabled = true;
  inspector.apps = {AppMatcher::signedBy("com.example.browser")};
  EXPECT_TRUE(client.applyInspector(inspector));
  EXPECT_EQ(client.settings().inspector, inspector);
  ASSERT_EQ(sentInspector.size(), 1u);
  EXPECT_EQ(sentInspector[0], client.settings());
  EXPECT_TRUE(sentSettings.empty());
  EXPECT_EQ(scheduler->pendingTasks(), 0u);
  EXPECT_EQ(proxy.appliedInspector(), std::nullopt);
}

// ---- the owner's crash response

TEST_F(RulesClientTest, ACrashResponseChosenBeforeTheSettingsWaitsAndGoesOutWithTheFirstOnes) {
  client.setCrashResponse(CrashResponse::block);
  EXPECT_TRUE(sentSettings.empty());
  EXPECT_EQ(client.pendingCrashResponse(), CrashResponse::block);
  EXPECT_EQ(client.settings().crashResponse, CrashResponse::keepOpen);
  EXPECT_EQ(pendingSignals, 1);

  FilterSettings fromFilter;
  fromFilter.promptTimeout = 40;
  std::vector<std::string> calls;
  testing::NamedSettingsObserver observer("settings", calls);
  const std::vector<FilterSettings>& observed = observer.reported;
  client.addSettingsObserver(&observer);
  client.receiveSettings(fromFilter);

  EXPECT_EQ(client.pendingCrashResponse(), std::nullopt);
  EXPECT_EQ(pendingSignals, 2);
  ASSERT_EQ(sentSettings.size(), 1u);
  EXPECT_EQ(sentSettings[0].crashResponse, CrashResponse::block);
  EXPECT_EQ(sentSettings[0].crashResponseChoice, CrashResponseChoice::owner);
  EXPECT_EQ(sentSettings[0].promptTimeout, 40) << "built on the received record";
  EXPECT_EQ(client.settings(), sentSettings[0]);
  EXPECT_EQ(observed, (std::vector<FilterSettings>{fromFilter})) << "observers see what the filter reported";

  client.receiveSettings(client.settings());
  EXPECT_EQ(sentSettings.size(), 1u) << "the pending response goes out once";
}

TEST_F(RulesClientTest, APendingCrashResponseTheFilterAlreadyHoldsSendsNothing) {
  client.setCrashResponse(CrashResponse::block);
  FilterSettings fromFilter;
  fromFilter.crashResponse = CrashResponse::block;
  fromFilter.crashResponseChoice = CrashResponseChoice::owner;
  client.receiveSettings(fromFilter);
  EXPECT_TRUE(sentSettings.empty());
  EXPECT_EQ(client.pendingCrashResponse(), std::nullopt);
}

TEST_F(RulesClientTest, AnOwnersCrashResponseOnceTheSettingsAreKnown) {
  client.receiveSettings(FilterSettings{});
  client.setCrashResponse(CrashResponse::keepOpen);
  ASSERT_EQ(sentSettings.size(), 1u) << "same response, but the choice becomes the owner's";
  EXPECT_EQ(sentSettings[0].crashResponseChoice, CrashResponseChoice::owner);
  client.setCrashResponse(CrashResponse::keepOpen);
  EXPECT_EQ(sentSettings.size(), 1u) << "already the owner's choice";
  client.setCrashResponse(CrashResponse::block);
  ASSERT_EQ(sentSettings.size(), 2u);
  EXPECT_EQ(sentSettings[1].crashResponse, CrashResponse::block);
  EXPECT_EQ(client.pendingCrashResponse(), std::nullopt);
}

// ---- receiving settings

TEST_F(RulesClientTest, ReceivingSettingsStoresThemAndTellsBothObserversInOrder) {
  std::vector<std::string> calls;
  testing::NamedSettingsObserver modules("settings", calls);
  testing::NamedSettingsObserver managed("managed", calls);
  client.addSettingsObserver(&modules);
  client.addSettingsObserver(&managed);
  client.addSettingsObserver(&modules);  // already told: still once, in its place
  FilterSettings fromFilter;
  fromFilter.promptTimeout = 12;

  client.receiveSettings(fromFilter);
  client.receiveSettings(fromFilter);
  EXPECT_EQ(client.settings(), fromFilter);
  EXPECT_TRUE(client.hasFilterSettings());
  EXPECT_EQ(hasSettingsSignals, 1);
  EXPECT_EQ(settingsSignals, 1) << "the same record again is stored silently";
  const std::string twelve = std::to_string(12.0);
  EXPECT_EQ(calls, (std::vector<std::string>{"settings " + twelve, "managed " + twelve, "settings " + twelve,
                                             "managed " + twelve}));
  EXPECT_TRUE(sentSettings.empty()) << "receiving sends nothing by itself";
}

// ---- the proxy step

TEST_F(RulesClientTest, TheProxyFollowsReceivedSettingsInAMainThreadTask) {
  FilterSettings fromFilter;
  fromFilter.inspector.enabled = true;
  fromFilter.inspector.apps = {AppMatcher::signedBy("com.example.browser")};
  fromFilter.inspector.rules = {makeInspectorRule("block ads")};
  client.receiveSettings(fromFilter);

  InspectorSettings expected = fromFilter.inspector;
  expected.rules.clear();
  EXPECT_EQ(proxy.appliedInspector(), expected);
  EXPECT_EQ(proxy.controller().applyCount(), 0u) << "the task is not run inline";
  EXPECT_EQ(scheduler->runPending(), 1u);
  EXPECT_EQ(proxy.controller().applyCount(), 1u);
  EXPECT_TRUE(proxy.controller().isRunning());
  EXPECT_EQ(proxyLink->held.apps, fromFilter.inspector.apps);

  fromFilter.inspector.enabled = false;
  client.receiveSettings(fromFilter);
  EXPECT_EQ(scheduler->runPending(), 1u);
  EXPECT_FALSE(proxy.controller().isRunning());
}

TEST_F(RulesClientTest, SettingsDifferingOnlyInInspectorRulesStartOneProxyTask) {
  FilterSettings first;
  first.inspector.enabled = true;
  first.inspector.apps = {AppMatcher::path("/usr/bin/curl")};
  first.inspector.rules = {makeInspectorRule("one")};
  FilterSettings second = first;
  second.inspector.rules = {makeInspectorRule("two"), makeInspectorRule("three")};

  client.receiveSettings(first);
  client.receiveSettings(second);
  EXPECT_EQ(scheduler->runPending(), 1u);
  EXPECT_EQ(proxy.controller().applyCount(), 1u);
  EXPECT_EQ(client.settings(), second) << "the settings themselves still follow";
}

TEST_F(RulesClientTest, TheFirstReceivedDefaultsStillReachTheProxyOnce) {
  client.receiveSettings(FilterSettings{});
  client.receiveSettings(FilterSettings{});
  EXPECT_EQ(scheduler->runPending(), 1u);
  EXPECT_FALSE(proxy.controller().isRunning());
  EXPECT_EQ(proxy.controller().applyCount(), 1u);
}

TEST_F(RulesClientTest, AProxyTaskOutlivingItsClientDoesNothing) {
  {
    RulesClient shortLived{scheduler, clock, defaults};
    InspectorProxyStep shortLivedProxy{scheduler, shortLived.filterSettings()};
    FilterSettings fromFilter;
    fromFilter.inspector.enabled = true;
    fromFilter.inspector.apps = {AppMatcher::any()};
    shortLived.receiveSettings(fromFilter);
  }
  EXPECT_EQ(scheduler->runPending(), 1u);
}

TEST_F(RulesClientTest, AnObserverTakenOffIsNotToldAgainEvenWhenTakenOffWhileOthersAreTold) {
  std::vector<std::string> calls;
  testing::NamedSettingsObserver later("later", calls);
  // The first observer takes the later one off while it is told.
  struct TakingOff final : FilterSettingsObserver {
    TakingOff(RulesClient& rules, FilterSettingsObserver& other, std::vector<std::string>& calls)
        : rules(rules), other(other), calls(calls) {}
    void filterSettingsReported(const FilterSettings&) override {
      calls.push_back("first");
      rules.removeSettingsObserver(&other);
    }
    RulesClient& rules;
    FilterSettingsObserver& other;
    std::vector<std::string>& calls;
  } first(client, later, calls);
  client.addSettingsObserver(&first);
  client.addSettingsObserver(&later);
  client.receiveSettings(FilterSettings{});
  client.receiveSettings(FilterSettings{});
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "first"}));
  client.removeSettingsObserver(&first);
  EXPECT_TRUE(client.settingsObservers().empty());
}

TEST_F(RulesClientTest, SessionRulesNeedALinkAndOneTheFilterDidNotTakeIsSaid) {
  RulesClient bare{scheduler, clock, defaults};
  EXPECT_FALSE(bare.canAddSessionRules());
  QSignalSpy bareNotAdded(&bare, &RulesClient::sessionRuleNotAdded);
  bare.addSessionRule(makeRule("com.example.a"));
  EXPECT_EQ(bareNotAdded.count(), 0) << "nothing was tried";

  ASSERT_TRUE(client.canAddSessionRules());
  QSignalSpy notAdded(&client, &RulesClient::sessionRuleNotAdded);
  const Rule taken = makeRule("com.example.b");
  client.addSessionRule(taken);
  EXPECT_EQ(notAdded.count(), 0);
  link->takesSessionRules = false;
  client.addSessionRule(makeRule("com.example.c"));
  ASSERT_EQ(notAdded.count(), 1);
  EXPECT_EQ(notAdded.at(0).at(0).toString(),
            "The decision until restart did not reach the filter, so it is not in force.");
  ASSERT_EQ(link->sessionRules.size(), 2u);
  EXPECT_EQ(link->sessionRules[0], taken);
  EXPECT_TRUE(client.rules().empty()) << "a rule until restart is never one of the rules";
  EXPECT_TRUE(sentRules.empty());
}

// ---- organisation rules

TEST_F(RulesClientTest, SettingOrganizationRulesSendsNothing) {
  const std::vector<Rule> list{makeRule("com.example.managed", Verdict::deny)};
  client.setOrganizationRules(list);
  client.setOrganizationRules(list);
  EXPECT_EQ(client.organizationRules(), list);
  EXPECT_EQ(organizationSignals, 1);
  EXPECT_TRUE(sentOrganization.empty());
}

TEST_F(RulesClientTest, AnEmptyListReachesOnlyAFilterThatOnceReceivedOrganizationRules) {
  client.pushOrganizationRules();
  EXPECT_TRUE(sentOrganization.empty()) << "fresh installation";
  EXPECT_FALSE(defaults->contains(RulesClient::organizationRulesPushedKey));

  const std::vector<Rule> list{makeRule("com.example.managed", Verdict::deny)};
  client.setOrganizationRules(list);
  client.pushOrganizationRules();
  EXPECT_EQ(defaults->boolValue(RulesClient::organizationRulesPushedKey), true);

  client.setOrganizationRules({});
  client.pushOrganizationRules();
  EXPECT_EQ(sentOrganization, (std::vector<std::vector<Rule>>{list, {}}));
}

TEST_F(RulesClientTest, ThePushedFlagOutlivesTheProcess) {
  ASSERT_TRUE(defaults->setBool(RulesClient::organizationRulesPushedKey, true));
  RulesClient later{scheduler, clock, std::make_shared<UserDefaults>(folder / "defaults.json", clock)};
  auto laterLink = std::make_shared<testing::RecordingRulesLink>();
  const std::vector<std::vector<Rule>>& sent = laterLink->organization;
  later.setLink(laterLink);
  later.pushOrganizationRules();
  EXPECT_EQ(sent, (std::vector<std::vector<Rule>>{{}}));
}

// ---- network restriction

TEST_F(RulesClientTest, NetworkRestriction) {
  struct Case {
    std::string name;
    bool networkLock;
    bool travelMode;
    std::optional<double> updateLockFromNow;
    bool restricted;
  };
  const std::vector<Case> cases{
      {"nothing on", false, false, std::nullopt, false}, {"network lock", true, false, std::nullopt, true},
      {"travel mode", false, true, std::nullopt, true},  {"update lock a second ahead", false, false, 1, true},
      {"update lock now", false, false, 0, false},       {"update lock a second past", false, false, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilterSettings settings;
    settings.networkLock = c.networkLock;
    settings.travelMode = c.travelMode;
    if (c.updateLockFromNow) settings.updateLockUntil = clock->now() + *c.updateLockFromNow;
    client.receiveSettings(settings);
    EXPECT_EQ(client.isNetworkRestricted(), c.restricted);
  }
}

TEST_F(RulesClientTest, TheUpdateLockEndsWhenItsMomentPasses) {
  FilterSettings settings;
  settings.updateLockUntil = clock->now() + 1;
  client.receiveSettings(settings);
  EXPECT_TRUE(client.isNetworkRestricted());
  clock->advance(2s);
  EXPECT_FALSE(client.isNetworkRestricted());
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// Each narrow face tells of exactly its own changes, once for each change of the client's.
TEST_F(RulesClientTest, EachFaceSignalsItsOwnChangesOnly) {
  int faceRules = 0;
  int faceSettings = 0;
  int faceHasSettings = 0;
  int faceOrganization = 0;
  int facePending = 0;
  QObject::connect(&client.rulesState(), &RulesState::rulesChanged, [&] { ++faceRules; });
  QObject::connect(&client.filterSettings(), &FilterSettingsState::settingsChanged, [&] { ++faceSettings; });
  QObject::connect(&client.filterSettings(), &FilterSettingsState::hasFilterSettingsChanged,
                   [&] { ++faceHasSettings; });
  QObject::connect(&client.organizationRulesState(), &OrganizationRulesState::organizationRulesChanged,
                   [&] { ++faceOrganization; });
  QObject::connect(&client.crashResponseState(), &CrashResponseState::pendingCrashResponseChanged,
                   [&] { ++facePending; });

  struct Step {
    const char* name;
    std::function<void()> change;
    std::array<int, 5> expected;  // rules, settings, has settings, organisation, pending
  };
  const std::vector<Step> steps = {
      {"rules", [&] { client.setRules({makeRule("org.mozilla.firefox")}); }, {1, 0, 0, 0, 0}},
      {"settings", [&] { client.setMeasureTraffic(false); }, {1, 1, 0, 0, 0}},
      {"pending crash response", [&] { client.setCrashResponse(CrashResponse::block); }, {1, 1, 0, 0, 1}},
      {"organisation rules", [&] { client.setOrganizationRules({makeRule("org.gnome.Epiphany")}); }, {1, 1, 0, 1, 1}},
      // The report, then the held response applied to it: two settings changes.
      {"first report", [&] { client.receiveSettings(FilterSettings{}); }, {1, 3, 1, 1, 2}},
  };
  for (const Step& step : steps) {
    step.change();
    EXPECT_EQ((std::array<int, 5>{faceRules, faceSettings, faceHasSettings, faceOrganization, facePending}),
              step.expected)
        << step.name;
  }
  EXPECT_EQ(faceRules, rulesSignals);
  EXPECT_EQ(faceSettings, settingsSignals);
  EXPECT_EQ(faceOrganization, organizationSignals);
  EXPECT_EQ(facePending, pendingSignals);
  EXPECT_EQ(faceHasSettings, hasSettingsSignals);
}

// What a face is asked lands in the client and leaves through its link, as the client's own call.
TEST_F(RulesClientTest, TheFacesWriteThroughTheClient) {
  const Rule kept = makeRule("org.mozilla.firefox");
  const Rule removed = makeRule("org.gnome.Epiphany", Verdict::deny);
  client.rulesState().setRules({kept, removed});
  client.rulesState().removeRule(removed.id);
  EXPECT_EQ(client.rules(), std::vector<Rule>{kept});
  ASSERT_EQ(sentRules.size(), 2u);
  EXPECT_EQ(sentRules.back(), std::vector<Rule>{kept});

  client.filterSettings().setPromptTimeout(1);
  EXPECT_EQ(client.settings().promptTimeout, FilterSettingsState::minimumPromptTimeout);
  ASSERT_FALSE(sentSettings.empty());
  EXPECT_EQ(sentSettings.back().promptTimeout, FilterSettingsState::minimumPromptTimeout);
  EXPECT_EQ(&client.filterSettings().settings(), &client.settings());

  client.organizationRulesState().setOrganizationRules({removed});
  EXPECT_TRUE(sentOrganization.empty()) << "setting the organisation rules sends nothing";
  client.organizationRulesState().pushOrganizationRules();
  ASSERT_EQ(sentOrganization.size(), 1u);
  EXPECT_EQ(sentOrganization.front(), std::vector<Rule>{removed});

  client.crashResponseState().setCrashResponse(CrashResponse::block);
  EXPECT_EQ(client.pendingCrashResponse(), CrashResponse::block) << "held until the filter's settings are known";
  EXPECT_EQ(client.crashResponseState().pendingCrashResponse(), CrashResponse::block);
}

}  // namespace
}  // namespace corvane
