// The managed payload read from the forced keys: accepted values, the problem of every value that
// is not accepted, the rules entries, and the problem log.

#include "corvane/shared/managed/ManagedSettings.hpp"

#include <gtest/gtest.h>

#include "corvane/platform/Log.hpp"
#include "corvane/platform/Uuid.hpp"

namespace corvane {
namespace {

using Problem = ManagedSettings::Problem;

ManagedSettings loaded(const char* text) {
  ManagedPreferences::Snapshot forced;
  forced.values = json::parse(text).value();
  return ManagedSettings::load(forced);
}

json::Value ruleJson(const char* identifier) {
  return {{"id", Uuid::random().text()},
          {"app", {{"signed", {{"identifier", identifier}}}}},
          {"action", "deny"},
          {"createdAt", "2024-01-01T00:00:00Z"},
          {"enabled", true}};
}

TEST(ManagedSettings, NothingForcedIsTheEmptyPayload) {
  const ManagedSettings payload = loaded("{}");
  EXPECT_EQ(payload, ManagedSettings{});
  EXPECT_FALSE(payload.mode || payload.defaultVerdict || payload.crashResponse || payload.updateChecks ||
               payload.updateInstall);
  EXPECT_FALSE(payload.filterAlwaysOn || payload.lockSettings || payload.rulesManaged);
  EXPECT_TRUE(payload.rules.empty());
  EXPECT_TRUE(payload.problems.empty());
}

TEST(ManagedSettings, AcceptedValuesAreTakenInAnyCase) {
  const ManagedSettings payload = loaded(R"({"Mode": "GeEk", "FilterAlwaysOn": true, "DefaultVerdict": "DENY",
      "CrashResponse": "KEEPopen", "LockSettings": false, "SUEnableAutomaticChecks": false,
      "SUAutomaticallyUpdate": true})");
  EXPECT_EQ(payload.mode, "geek");
  EXPECT_TRUE(payload.filterAlwaysOn);
  EXPECT_EQ(payload.defaultVerdict, Verdict::deny);
  EXPECT_EQ(payload.crashResponse, CrashResponse::keepOpen);
  EXPECT_FALSE(payload.lockSettings);
  EXPECT_EQ(payload.updateChecks, false);
  EXPECT_EQ(payload.updateInstall, true);
  EXPECT_TRUE(payload.problems.empty());
  EXPECT_EQ(loaded(R"({"CrashResponse": "block", "DefaultVerdict": "Ask"})").crashResponse, CrashResponse::block);
  EXPECT_EQ(loaded(R"({"DefaultVerdict": "Allow"})").defaultVerdict, Verdict::allow);
}

TEST(ManagedSettings, TheUpdatersOwnKeysGoBeforeTheEarlierNames) {
  struct Case {
    const char* payload;
    std::optional<bool> checks;
    std::optional<bool> install;
  };
  const Case cases[] = {
      {R"({"AutomaticUpdateChecks": true, "AutomaticUpdateInstall": false})", true, false},
      {R"({"AutomaticUpdateChecks": true, "SUEnableAutomaticChecks": false, "SUAutomaticallyUpdate": true})", true,
       true},
      {R"({"SUEnableAutomaticChecks": false})", false, std::nullopt},
  };
  for (const Case& c : cases) {
    const ManagedSettings payload = loaded(c.payload);
    EXPECT_EQ(payload.updateChecks, c.checks) << c.payload;
    EXPECT_EQ(payload.updateInstall, c.install) << c.payload;
    EXPECT_TRUE(payload.problems.empty()) << c.payload;
  }
  const ManagedSettings wrong = loaded(R"({"AutomaticUpdateInstall": "yes", "SUAutomaticallyUpdate": true})");
  ASSERT_EQ(wrong.problems.size(), 1u);
  EXPECT_EQ(wrong.problems[0].key, "AutomaticUpdateInstall");
  EXPECT_EQ(wrong.updateInstall, std::nullopt) << "a refused new key does not fall back to the old one";
}

TEST(ManagedSettings, EveryValueNotAcceptedIsAProblemInReadingOrderAndKeepsItsField) {
  const ManagedSettings payload = loaded(R"({"SUAutomaticallyUpdate": "yes", "LockSettings": "true",
      "CrashResponse": ["block"], "DefaultVerdict": 2, "FilterAlwaysOn": 1, "Mode": "expert",
      "SUEnableAutomaticChecks": 0})");
  const std::vector<Problem> expected{
      {"Mode", "expected \"simple\" or \"geek\""},
      {"FilterAlwaysOn", "expected a boolean"},
      {"DefaultVerdict", "expected \"allow\", \"ask\" or \"deny\""},
      {"CrashResponse", "expected \"keepOpen\" or \"block\""},
      {"LockSettings", "expected a boolean"},
      {"SUEnableAutomaticChecks", "expected a boolean"},
      {"SUAutomaticallyUpdate", "expected a boolean"},
  };
  EXPECT_EQ(payload.problems, expected);
  ManagedSettings fields = payload;
  fields.problems.clear();
  EXPECT_EQ(fields, ManagedSettings{}) << "no field falls back to another reading";
  EXPECT_EQ(loaded(R"({"Mode": true})").problems.size(), 1u);
}

TEST(ManagedSettings, RulesAreManagedWithTheValidEntriesAndEachRejectedOneIsAProblem) {
  json::Value forced = {{"Rules", {ruleJson("org.example.a"), {{"app", "nonsense"}}, ruleJson("org.example.c")}}};
  ManagedPreferences::Snapshot snapshot;
  snapshot.values = forced;
  const ManagedSettings payload = ManagedSettings::load(snapshot);
  EXPECT_TRUE(payload.rulesManaged);
  ASSERT_EQ(payload.rules.size(), 2u);
  EXPECT_EQ(payload.rules[1].app, AppMatcher::signedBy("org.example.c"));
  ASSERT_EQ(payload.problems.size(), 1u);
  EXPECT_EQ(payload.problems[0].key, "Rules[1]");
  EXPECT_FALSE(payload.problems[0].reason.empty());

  const ManagedSettings empty = loaded(R"({"Rules": []})");
  EXPECT_TRUE(empty.rulesManaged) << "an empty array manages the rules with an empty list";
  EXPECT_TRUE(empty.rules.empty());

  const ManagedSettings unusable = loaded(R"({"Rules": {"not": "a list"}})");
  EXPECT_FALSE(unusable.rulesManaged);
  EXPECT_EQ(unusable.problems, (std::vector<Problem>{{"Rules", "expected an array of rules"}}));
}

TEST(ManagedSettings, AnUntrustedFileIsAProblemAndEveryProblemIsLogged) {
  ManagedPreferences::Snapshot refused;
  refused.problem = "The managed preferences were ignored: others can write to it.";
  const ManagedSettings payload = ManagedSettings::load(refused);
  ASSERT_EQ(payload.problems.size(), 1u);
  EXPECT_EQ(payload.problems[0].key, ManagedSettings::fileKey);

  ScopedLogCapture log;
  loaded(R"({"Mode": "expert", "LockSettings": 1})").logProblems();
  EXPECT_TRUE(log.sink().contains("managed preference Mode ignored: expected \"simple\" or \"geek\""));
  EXPECT_TRUE(log.sink().contains("managed preference LockSettings ignored: expected a boolean"));
  ASSERT_EQ(log.sink().lines().size(), 2u);
  EXPECT_EQ(log.sink().lines()[0].level, LogLevel::error);
  EXPECT_EQ(log.sink().lines()[0].category, "managed");
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

ManagedRules parsed(const char* text) { return ManagedRules::parse(json::parse(text).value()); }

TEST(ManagedRulesForms, ATextHoldingTheArrayElementsThatAreNotDictionariesAndMissingKeys) {
  struct Case {
    const char* name;
    const char* value;
    std::size_t accepted;
    std::vector<ManagedRules::Rejected> rejected;
    std::optional<std::string> message;
  };
  const Case cases[] = {
      {"a text holding the array", R"("[{\"app\":{\"any\":{}},\"action\":\"deny\"}]")", 1, {}, std::nullopt},
      {"a text holding an object", R"("{\"app\":1}")", 0, {}, "expected a JSON array of rules"},
      {"a text that is not JSON", R"("[{")", 0, {}, "expected a JSON array of rules"},
      {"a number among dictionaries",
       R"([{"app":{"any":{}},"action":"deny"}, 7, {"app":{"any":{}},"action":"allow","port":443}])",
       2,
       {{1, "not a dictionary"}},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ManagedRules rules = parsed(c.value);
    EXPECT_EQ(rules.accepted.size(), c.accepted);
    EXPECT_EQ(rules.rejected, c.rejected);
    EXPECT_EQ(rules.message, c.message);
  }
  const ManagedRules withoutApp = parsed(R"([{"action":"deny"}])");
  ASSERT_EQ(withoutApp.rejected.size(), 1u);
  EXPECT_NE(withoutApp.rejected[0].message.find("app"), std::string::npos) << withoutApp.rejected[0].message;
}

TEST(ManagedRulesForms, RulesWithoutAnIdGetOneFromTheirContentSoRereadingGivesAnEqualList) {
  const char* text = R"([{"app":{"path":{"_0":"/usr/bin/curl"}},"action":"deny"},
                         {"app":{"path":{"_0":"/usr/bin/curl"}},"action":"deny"},
                         {"app":{"path":{"_0":"/usr/bin/wget"}},"action":"deny"}])";
  const ManagedRules first = parsed(text);
  ASSERT_EQ(first.accepted.size(), 2u) << "the repeated rule is dropped";
  EXPECT_TRUE(first.rejected.empty()) << "without a problem";
  EXPECT_NE(first.accepted[0].id, first.accepted[1].id);
  EXPECT_EQ(first.accepted[0].createdAt, Date::fromUnix(0));
  EXPECT_TRUE(first.accepted[0].enabled);
  const std::string idText = first.accepted[0].id.text();
  EXPECT_EQ(idText[14], '5') << "a name-based UUID: " << idText;
  EXPECT_EQ(parsed(text).accepted, first.accepted);
}

}  // namespace
}  // namespace corvane
