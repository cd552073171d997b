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
