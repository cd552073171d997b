// The filter client's requests and pushes against a fake filter service.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QSignalSpy>
#include <fstream>

#include "XPCClientTestSupport.hpp"
#include "corvane/app/filtercontrol/XPCClient.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::allowRule;
using testing::ClientHarness;
using testing::ports;

// One request of the client: its selector, its time-out, and a call that records what was
// delivered as text ("absent", "false", or a short form of the answer).
struct RequestCase {
  const char* name;
  const char* method;
  std::chrono::milliseconds timeout;
  const char* noAnswer;
  json::Value goodReply;
  const char* goodResult;
  std::function<void(ClientHarness&, std::vector<std::string>&)> call;
};

template <class T>
std::function<void(std::optional<T>)> recordOptional(std::vector<std::string>& into,
                                                     std::function<std::string(const T&)> show) {
  return [&into, show](std::optional<T> value) { into.push_back(value ? show(*value) : "absent"); };
}

std::function<void(bool)> recordBool(std::vector<std::string>& into) {
  return [&into](bool value) { into.push_back(value ? "true" : "false"); };
}

std::vector<RequestCase> requestCases() {
  FilterSettings settings;
  settings.promptTimeout = 61;
  CrashWatchStatus status;
  status.filterBuild = "77";
  json::Value ca = json::Value::object();
  ca["state"] = "trusted";
  return {
      {"check-in", "appCheckInWithReply:", 3s, "absent", json::to(status), "77",
       [](ClientHarness& h, std::vector<std::string>& out) {
         h.client->appCheckIn(
             recordOptional<CrashWatchStatus>(out, [](const CrashWatchStatus& s) { return s.filterBuild; }));
       }},
      {"settings", "fetchSettingsWithReply:", 3s, "absent", json::to(settings), "61",
       [](ClientHarness& h, std::vector<std::string>& out) {
         h.rulesLink->fetchSettings(recordOptional<FilterSettings>(
             out, [](const FilterSettings& s) { return std::to_string(static_cast<int>(s.promptTimeout)); }));
       }},
      {"filter version", "fetchFilterVersionWithReply:", 3s, "absent", json::Value("4.1"), "4.1",
       [](ClientHarness& h, std::vector<std::string>& out) {
         h.client->fetchFilterVersion(recordOptional<std::string>(out, [](const std::string& v) { return v; }));
       }},
      {"update lock", "fetchSettingsWithReply:", 3s, "false", json::to(settings), "true",
       [](ClientHarness& h, std::vector<std::string>& out) {
         h.rulesLink->setUpdateLock(Date{900000000}, recordBool(out));
       }},
      {"Inspector CA", "inspectorCA:withReply:", 10s, "absent", ca, "trusted",
       [](ClientHarness& h, std::vector<std::string>& out) {
         h.inspectorLink->inspectorCA("status", recordOptional<json::Value>(out, [](const json::Value& v) {
                                        return v["state"].get<std::string>();
                                      }));
       }},
      {"Inspector rule state", "fetchInspectorRuleStateWithReply:", 5s, "absent", ca, "trusted",
       [](ClientHarness& h, std::vector<std::string>& out) {
         h.inspectorLink->fetchInspectorRuleState(
             recordOptional<json::Value>(out, [](const json::Value& v) { return v["state"].get<std::string>(); }));
       }},
      {"pause resolution", "resolveInspectorPause:decision:withReply:", 5s, "false", json::Value(true), "true",
       [](ClientHarness& h, std::vector<std::string>& out) {
         h.inspectorLink->resolveInspectorPause(Uuid::random(), json::Value::object({{"action", "resume"}}),
                                                recordBool(out));
       }},
      {"session rule", "addSessionRule:withReply:", 30s, "false", json::Value(true), "true",
       [](ClientHarness& h, std::vector<std::string>& out) {
         h.rulesLink->addSessionRule(testing::allowRule(443), recordBool(out));
       }},
      {"sessions", "fetchInspectorSessionsAfter:limit:bodies:withReply:", 5s, "absent", ca, "trusted",
       [](ClientHarness& h, std::vector<std::string>& out) {
         h.inspectorLink->fetchInspectorSessions(
             3, 50, true,
             recordOptional<json::Value>(out, [](const json::Value& v) { return v["state"].get<std::string>(); }));
       }},
  };
}

TEST(XPCClientRequests, ASilentFilterGetsTheNoAnswerValueExactlyAtTheTimeOutAndALateReplyIsIgnored) {
  for (const RequestCase& c : requestCases()) {
    SCOPED_TRACE(c.name);
    ClientHarness h;
    ASSERT_TRUE(h.connectAndSettle());
    h.server->silence(c.method);
    std::vector<std::string> delivered;
    c.call(h, delivered);
    ASSERT_TRUE(h.pump([&] { return h.server->heldRequest(c.method).has_value(); }));
    h.scheduler->advance(c.timeout - 1ms);
    EXPECT_TRUE(delivered.empty());
    h.scheduler->advance(1ms);
    EXPECT_EQ(delivered, std::vector<std::string>{c.noAnswer});

    // The answer comes after all: nothing more is delivered.
    h.server->reply(*h.server->heldRequest(c.method), c.goodReply);
    h.server->push("trafficSnapshot:", json::to(TrafficSnapshot::empty()));  // a marker behind it
    ASSERT_TRUE(h.pump([&] { return h.scheduler->pendingTasks() == 0 && h.server->received().size() > 0; }));
    h.scheduler->advance(60s);
    EXPECT_EQ(delivered.size(), 1u);
  }
}

TEST(XPCClientRequests, AnAnswerIsDeliveredOnceAndAReplyOfAnotherRecordIsAbsent) {
  for (const RequestCase& c : requestCases()) {
    SCOPED_TRACE(c.name);
    ClientHarness h;
    ASSERT_TRUE(h.connectAndSettle());
    h.server->answer(c.method, c.goodReply);
    std::vector<std::string> delivered;
    c.call(h, delivered);
    ASSERT_TRUE(h.pump([&] { return !delivered.empty(); }));
    EXPECT_EQ(delivered, std::vector<std::string>{c.goodResult});
    h.scheduler->advance(c.timeout + 1s);
    EXPECT_EQ(delivered.size(), 1u) << "the time-out after an answer delivers nothing";

    // Valid JSON of another shape (a list where a record is due, a record where a string or a
    // Boolean is due).
    const json::Value other = c.goodReply.is_object() ? json::Value::array({1, 2}) : json::Value::object();
    h.server->answer(c.method, other);
    delivered.clear();
    c.call(h, delivered);
    ASSERT_TRUE(h.pump([&] { return !delivered.empty(); }));
    EXPECT_EQ(delivered, std::vector<std::string>{c.noAnswer});
  }
}

TEST(XPCClientRequests, WhileNotRegisteredTheNoAnswerValueComesBeforeTheCallReturnsAndNothingIsSent) {
  for (const RequestCase& c : requestCases()) {
    SCOPED_TRACE(c.name);
    ClientHarness h;
    h.server->answer("registerWithReply:", json::Value(false));
    std::vector<std::string> delivered;
    c.call(h, delivered);  // no connection at all
    EXPECT_EQ(delivered, std::vector<std::string>{c.noAnswer});
    h.scheduler->advance(c.timeout + 1s);
    EXPECT_EQ(delivered.size(), 1u);

    // Connected but refused registration: the same.
    ASSERT_TRUE(h.server->listen());
    h.client->start();
    ASSERT_TRUE(h.pump([&] { return h.server->count("registerWithReply:") == 1; }));
    c.call(h, delivered);
    EXPECT_EQ(delivered.size(), 2u);
    EXPECT_EQ(h.server->count(c.method), 0u);
  }
}

TEST(XPCClientRequests, ARequestWaitingWhenTheConnectionClosesGetsTheNoAnswerValueOnce) {
  ClientHarness h;
  ASSERT_TRUE(h.connectAndSettle());
  h.server->silence("fetchFilterVersionWithReply:");
  std::vector<std::string> delivered;
  h.client->fetchFilterVersion([&](std::optional<std::string> v) { delivered.push_back(v.value_or("absent")); });
  ASSERT_TRUE(h.pump([&] { return h.server->heldRequest("fetchFilterVersionWithReply:").has_value(); }));
  h.server->dropConnections();
  ASSERT_TRUE(h.pump([&] { return !delivered.empty(); }));
  h.scheduler->advance(5s);
  EXPECT_EQ(delivered, std::vector<std::string>{"absent"});
  EXPECT_FALSE(h.logLines("filter call failed: ").empty());
}

TEST(XPCClientRequests, TheUpdateLockGoesOnTheFiltersOwnSettingsAndIsClearedWithNoDate) {
  ClientHarness h;
  ASSERT_TRUE(h.connectAndSettle());
  // Changed elsewhere since the application last read them.
  h.filterSettings.promptTimeout = 77;
  h.server->answer("fetchSettingsWithReply:", json::to(h.filterSettings));
  std::vector<bool> answers;
  h.rulesLink->setUpdateLock(Date{900000000}, [&](bool ok) { answers.push_back(ok); });
  ASSERT_TRUE(h.pump([&] { return answers.size() == 1; }));
  EXPECT_TRUE(answers[0]);
  auto sent = json::from<FilterSettings>(h.server->lastArgs("updateSettings:withReply:")->at(0));
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(sent->promptTimeout, 77);
  EXPECT_EQ(sent->updateLockUntil, std::optional<Date>(Date{900000000}));
  EXPECT_EQ(h.rules->settings().updateLockUntil, std::optional<Date>(Date{900000000}));

  h.filterSettings.updateLockUntil = Date{900000000};
  h.server->answer("fetchSettingsWithReply:", json::to(h.filterSettings));
  h.rulesLink->setUpdateLock(std::nullopt, [&](bool ok) { answers.push_back(ok); });
  ASSERT_TRUE(h.pump([&] { return answers.size() == 2; }));
  EXPECT_TRUE(answers[1]);
  EXPECT_FALSE(h.server->lastArgs("updateSettings:withReply:")->at(0).contains("updateLockUntil"));
  EXPECT_FALSE(h.rules->settings().updateLockUntil.has_value());

  // Refused: false, and the application's copy is left alone.
  h.server->answer("updateSettings:withReply:", json::Value(false));
  h.rulesLink->setUpdateLock(Date{950000000}, [&](bool ok) { answers.push_back(ok); });
  ASSERT_TRUE(h.pump([&] { return answers.size() == 3; }));
  EXPECT_FALSE(answers[2]);
  EXPECT_FALSE(h.rules->settings().updateLockUntil.has_value());
}

TEST(XPCClientRequests, SettingsPushesKeepOrReplaceTheFiltersInspectorAndEndWithTheFiltersSettings) {
  ClientHarness h;
  ASSERT_TRUE(h.connectAndSettle());
  // corvanectl has just changed the Inspector on the filter.
  FilterSettings onFilter = h.filterSettings;
  onFilter.inspector.hosts = {"cli.example"};
  h.server->answer("fetchSettingsWithReply:", json::to(onFilter));

  h.rules->setPromptTimeout(45);  // a general change
  ASSERT_TRUE(h.pump([&] { return h.server->count("updateSettings:withReply:") == 1; }));
  auto sent = json::from<FilterSettings>(h.server->lastArgs("updateSettings:withReply:")->at(0));
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(sent->promptTimeout, 45);
  EXPECT_EQ(sent->inspector.hosts, std::vector<std::string>{"cli.example"});

  InspectorSettings mine = h.rules->settings().inspector;
  mine.hosts = {"app.example"};
  h.rules->applyInspector(mine);  // an Inspector change
  ASSERT_TRUE(h.pump([&] { return h.server->count("updateSettings:withReply:") == 2; }));
  sent = json::from<FilterSettings>(h.server->lastArgs("updateSettings:withReply:")->at(0));
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(sent->inspector.hosts, std::vector<std::string>{"app.example"});

  // Refused: the settings read back afterwards replace the refused ones.
  h.server->answer("updateSettings:withReply:", json::Value(false));
  h.rules->setPromptTimeout(90);
  EXPECT_EQ(h.rules->settings().promptTimeout, 90);
  // Until the refused push is answered, earlier read-backs do not overwrite the change.
  ASSERT_TRUE(h.pump([&] { return !h.rulesLink->hasPendingSettings() && h.rules->settings().promptTimeout == 30; }));
  EXPECT_EQ(h.server->count("updateSettings:withReply:"), 3u);
  EXPECT_EQ(json::from<FilterSettings>(h.server->lastArgs("updateSettings:withReply:")->at(0))->promptTimeout, 90);
}

TEST(XPCClientRequests, ASettingsPushWhoseFetchIsNeverAnsweredSendsNothing) {
  ClientHarness h;
  ASSERT_TRUE(h.connectAndSettle());
  h.server->silence("fetchSettingsWithReply:");
  h.rules->setPromptTimeout(45);
  ASSERT_TRUE(h.pump([&] { return h.server->heldRequest("fetchSettingsWithReply:").has_value(); }));
  QSignalSpy notApplied(h.rules.get(), &RulesClient::settingsNotApplied);
  h.scheduler->advance(60s);
  h.scheduler->runPending();
  EXPECT_EQ(h.server->count("updateSettings:withReply:"), 0u);
  ASSERT_TRUE(h.pump([&] { return notApplied.count() == 1; }));
  EXPECT_EQ(notApplied.at(0).at(0).toString(), "The filter did not answer, so the change did not reach it.");
}

TEST(XPCClientRequests, ASettingsChangeTheFilterRefusesOrCannotReachIsSaidNotTakenAsApplied) {
  ClientHarness h;
  QSignalSpy notApplied(h.rules.get(), &RulesClient::settingsNotApplied);
  h.rules->setPromptTimeout(45);  // no filter yet
  ASSERT_EQ(notApplied.count(), 1);
  EXPECT_EQ(notApplied.at(0).at(0).toString(), "The filter is not connected, so the change did not reach it.");

  ASSERT_TRUE(h.connectAndSettle());
  notApplied.clear();
  h.server->answer("updateSettings:withReply:", json::Value(false));
  FilterSettings locked = h.rules->settings();
  locked.networkLock = true;
  h.rules->updateSettings(locked);
  ASSERT_TRUE(h.pump([&] { return notApplied.count() == 1; }));
  EXPECT_EQ(notApplied.at(0).at(0).toString(), "The filter refused the change.");
  // The settings the filter reads back replace the refused ones.
  ASSERT_TRUE(h.pump([&] { return !h.rulesLink->hasPendingSettings() && !h.rules->settings().networkLock; }));

  notApplied.clear();
  h.server->answer("updateSettings:withReply:", json::Value(true));
  h.rules->updateSettings(locked);
  ASSERT_TRUE(
      h.pump([&] { return h.server->count("updateSettings:withReply:") == 2 && !h.rulesLink->hasPendingSettings(); }));
  EXPECT_EQ(notApplied.count(), 0) << "a change the filter took is not reported";
}

TEST(XPCClientRequests, ARefusedRulesUpdateIsLoggedAndTheRulesInForceAreReadBack) {
  ClientHarness h;
  ASSERT_TRUE(h.connectAndSettle());
  const std::size_t fetched = h.server->count("fetchRulesWithReply:");
  h.server->answer("updateRules:withReply:", json::Value(false));
  // The filter keeps its own list, for instance when the system did not authorize an allow.
  h.server->answer("fetchRulesWithReply:",
                   json::writeRecords(std::vector<Rule>{allowRule(22)}, json::DateForm::referenceSeconds));
  h.rules->setRules({allowRule(80)});
  ASSERT_TRUE(h.pump([&] { return h.logCount("filter refused the rules update") == 1; }));
  EXPECT_EQ(ports(*h.server->lastArgs("updateRules:withReply:")->begin()), std::vector<int>{80});
  // What the user sees is what the filter enforces, not the refused list.
  ASSERT_TRUE(h.pump([&] { return h.server->count("fetchRulesWithReply:") == fetched + 1; }));
  ASSERT_TRUE(h.pump([&] { return h.rules->rules().size() == 1 && h.rules->rules().front().port == 22; }));
}

TEST(XPCClientRequests, ARuleUntilRestartGoesAloneAsOneRecordAndARefusalIsToldNeverTakenForSuccess) {
  struct Case {
    json::Value answer;
    bool told;
  };
  for (const Case& c : {Case{json::Value(true), false}, Case{json::Value(false), true}}) {
    SCOPED_TRACE(c.answer.dump());
    ClientHarness h;
    ASSERT_TRUE(h.connectAndSettle());
    ASSERT_TRUE(h.rules->canAddSessionRules());
    h.server->answer("addSessionRule:withReply:", c.answer);
    QSignalSpy notAdded(h.rules.get(), &RulesClient::sessionRuleNotAdded);
    const Rule rule = allowRule(443);
    h.rules->addSessionRule(rule);
    ASSERT_TRUE(h.pump([&] { return h.server->count("addSessionRule:withReply:") == 1; }));
    const std::optional<json::Value> sent = h.server->lastArgs("addSessionRule:withReply:");
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->size(), 1u);
    EXPECT_EQ(json::from<Rule>((*sent)[0]).value(), rule);
    // A later request's answer arrives behind this one's.
    bool behind = false;
    h.client->fetchFilterVersion([&](std::optional<std::string>) { behind = true; });
    ASSERT_TRUE(h.pump([&] { return behind; }));
    EXPECT_EQ(notAdded.size(), c.told ? 1 : 0);
    // Never part of the stored list, never sent as a replacement of it.
    EXPECT_TRUE(h.rules->rules().empty());
    EXPECT_EQ(h.server->count("updateRules:withReply:"), 0u);
  }
}

TEST(XPCClientRequests, ARuleUntilRestartWithoutARegisteredFilterIsToldAndNothingIsSent) {
  ClientHarness h;
  h.server->answer("registerWithReply:", json::Value(false));
  QSignalSpy notAdded(h.rules.get(), &RulesClient::sessionRuleNotAdded);
  h.rules->addSessionRule(allowRule(443));
  EXPECT_EQ(notAdded.size(), 1);
  EXPECT_EQ(h.server->count("addSessionRule:withReply:"), 0u);
}

TEST(XPCClientRequests, AnEmptyOrganisationListConfirmedClearsTheFlagOnlyWhileTheRulesClientHoldsNone) {
  struct Case {
    bool clientHoldsRules;
    bool flagStays;
  };
  for (const Case& c : {Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(c.clientHoldsRules);
    ClientHarness h;
    ASSERT_TRUE(h.connectAndSettle());
    ASSERT_TRUE(h.defaults->setBool(RulesClient::organizationRulesPushedKey, true));
    if (c.clientHoldsRules) h.rules->setOrganizationRules({allowRule(1)});
    h.rulesLink->sendOrganizationRules({});
    ASSERT_TRUE(h.pump([&] { return h.server->count("updateOrganizationRules:withReply:") == 1; }));
    // Let the answer come back.
    h.client->fetchFilterVersion([](std::optional<std::string>) {});
    ASSERT_TRUE(h.pump([&] { return h.server->count("fetchFilterVersionWithReply:") == 1; }));
    ASSERT_TRUE(h.pump([&] { return h.defaults->contains(RulesClient::organizationRulesPushedKey) == c.flagStays; }));
  }
}

TEST(XPCClientRequests, TheBlocklistIndexGoesAsAFileHandleAndItsAnswerToTheLog) {
  struct Case {
    json::Value answer;  // null: never answered
    std::int64_t expected;
    std::string line;
  };
  const std::vector<Case> cases{
      {json::Value(0), 0, "filter mapped 0 blocklist hashes"},
      {json::Value(12), 12, "filter mapped 12 blocklist hashes"},
      {json::Value(-1), 12, "filter refused the blocklist index"},
      {json::Value(5), 12, "filter mapped 5 blocklist hashes, expected 12"},
      {json::Value(), 12, "filter did not confirm the blocklist index"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ClientHarness h;
    ASSERT_TRUE(h.connectAndSettle());
    const auto file = h.folder.path() / "blocklist.index";
    std::ofstream(file) << "index";
    if (c.answer.is_null()) {
      h.server->silence("updateBlocklistIndex:sha256:withReply:");
    } else {
      h.server->answer("updateBlocklistIndex:sha256:withReply:", c.answer);
    }
    h.client->updateBlocklistIndex(file, "abc123", c.expected);
    ASSERT_TRUE(h.pump([&] { return h.server->count("updateBlocklistIndex:sha256:withReply:") == 1; }));
    if (c.answer.is_null()) {
      h.scheduler->advance(60s - 1ms);
      EXPECT_EQ(h.logCount(c.line), 0u);
      h.scheduler->advance(1ms);
    }
    ASSERT_TRUE(h.pump([&] { return h.logCount(c.line) == 1; }));
    const auto received = h.server->received();
    const auto& frame = received.back();
    EXPECT_EQ(frame.files, 1u);
    EXPECT_EQ(frame.frame["args"], json::Value::array({json::Value::object({{"fd", 0}}), "abc123"}));
  }
}

TEST(XPCClientRequests, AMissingBlocklistIndexIsLoggedOnceAndNothingIsSent) {
  ClientHarness h;
  ASSERT_TRUE(h.connectAndSettle());
  const auto file = h.folder.path() / "gone.index";
  h.client->updateBlocklistIndex(file, "abc", 1);
  EXPECT_EQ(h.logCount("blocklist index not readable at " + file.string()), 1u);
  h.client->fetchFilterVersion([](std::optional<std::string>) {});
  ASSERT_TRUE(h.pump([&] { return h.server->count("fetchFilterVersionWithReply:") == 1; }));
  EXPECT_EQ(h.server->count("updateBlocklistIndex:sha256:withReply:"), 0u);
}

TEST(XPCClientRequests, GoodbyeReturnsAtOnceUnregisteredAndWaitsAtMostItsTimeOutForASilentFilter) {
  ClientHarness h;
  h.client->appGoodbye();  // not registered: nothing sent, nothing waited for
  ASSERT_TRUE(h.connectAndSettle());
  h.server->silence("appGoodbyeWithReply:");
  h.client->appGoodbye(50ms);
  EXPECT_EQ(h.server->count("appGoodbyeWithReply:"), 1u) << "the goodbye reached the filter before the wait ended";
  h.server->answer("appGoodbyeWithReply:", json::Value(true));
  h.client->appGoodbye(20s);  // answered: returns with the answer, long before this
  EXPECT_EQ(h.server->count("appGoodbyeWithReply:"), 2u);
}

TEST(XPCClientRequests, APromptAnswerIsAOneWayFrameWithTheIdAndTheDecision) {
  ClientHarness h;
  ASSERT_TRUE(h.connectAndSettle());
  PromptRequest prompt;
  prompt.id = Uuid::random();
  prompt.deadline = h.clock->now() + 30;
  h.prompts.enqueue(prompt);
  const PromptDecision decision{Verdict::allow, RuleScope::forever, RuleGranularity::appAndHost};
  h.prompts.resolve(prompt.id, decision);
  ASSERT_TRUE(h.pump([&] { return h.server->count("respondToPrompt:decision:") == 1; }));
  const json::Value frame = h.server->received().back().frame;
  EXPECT_FALSE(frame.contains("id"));
  EXPECT_EQ(frame["args"], json::Value::array({prompt.id.text(), json::to(decision)}));
  EXPECT_TRUE(h.prompts.pending().empty());
}

// ---------------------------------------------------------------------------------------------
// Changes made while the filter could not be told

TEST(XPCClientRequests, ARulesChangeMadeWhileTheFilterWasAwayIsSentAfterRegisteringInsteadOfBeingReplaced) {
  ClientHarness h;
  h.server->answer("fetchRulesWithReply:",
                   json::writeRecords(std::vector<Rule>{allowRule(1)}, json::DateForm::referenceSeconds));
  ASSERT_TRUE(h.connectAndSettle());
  ASSERT_TRUE(h.pump([&] { return ports(h.rules->rules()) == std::vector<int>{1}; }));

  h.server->dropConnections();
  ASSERT_TRUE(h.pump([&] { return h.client->isReconnectPending(); }));
  h.rules->setRules({allowRule(1), allowRule(2)});  // the user adds a rule meanwhile
  EXPECT_TRUE(h.rulesLink->hasPendingRules());

  h.scheduler->advance(1s);
  ASSERT_TRUE(
      h.pump([&] { return h.server->count("updateRules:withReply:") == 1 && !h.rulesLink->hasPendingRules(); }));
  EXPECT_EQ(ports(h.server->lastArgs("updateRules:withReply:")->at(0)), (std::vector<int>{1, 2}));
  EXPECT_EQ(h.server->count("fetchRulesWithReply:"), 1u) << "the older list is not fetched over the change";
  EXPECT_EQ(ports(h.rules->rules()), (std::vector<int>{1, 2}));
}

TEST(XPCClientRequests, AChangeMadeBeforeTheFiltersValuesWereEverSeenIsNotKept) {
  // Sending it would replace the filter's rules and settings with the application's blank ones.
  ClientHarness h;
  h.server->answer("fetchRulesWithReply:",
                   json::writeRecords(std::vector<Rule>{allowRule(1)}, json::DateForm::referenceSeconds));
  h.rules->setRules({allowRule(9)});
  h.rules->setPromptTimeout(45);
  EXPECT_FALSE(h.rulesLink->hasPendingRules());
  EXPECT_FALSE(h.rulesLink->hasPendingSettings());
  ASSERT_TRUE(h.connectAndSettle());
  ASSERT_TRUE(h.pump([&] { return ports(h.rules->rules()) == std::vector<int>{1}; }));
  EXPECT_EQ(h.server->count("updateRules:withReply:"), 0u);
  EXPECT_EQ(h.rules->settings().promptTimeout, 30);
}

TEST(XPCClientRequests, ASettingsChangeMadeWhileTheFilterWasAwayIsSentAfterRegistering) {
  ClientHarness h;
  ASSERT_TRUE(h.connectAndSettle());
  h.server->dropConnections();
  ASSERT_TRUE(h.pump([&] { return h.client->isReconnectPending(); }));
  h.rules->setPromptTimeout(45);
  EXPECT_TRUE(h.rulesLink->hasPendingSettings());

  // The filter stores what it is sent, and answers it afterwards.
  h.server->answer("updateSettings:withReply:", [&](const json::Value& args) -> std::optional<json::Value> {
    h.server->answer("fetchSettingsWithReply:", args.at(0));
    return json::Value(true);
  });
  h.scheduler->advance(1s);
  ASSERT_TRUE(
      h.pump([&] { return h.server->count("updateSettings:withReply:") == 1 && !h.rulesLink->hasPendingSettings(); }));
  ASSERT_TRUE(h.pump([&] { return h.server->count("fetchSettingsWithReply:") >= 4; }));
  h.scheduler->runPending();
  EXPECT_EQ(h.rules->settings().promptTimeout, 45);
  EXPECT_EQ(json::from<FilterSettings>(h.server->lastArgs("updateSettings:withReply:")->at(0))->promptTimeout, 45);
}

}  // namespace
}  // namespace corvane
