#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/shared/guard/GuardRecords.hpp"

namespace corvane {
namespace {

Uuid fixedID(std::uint8_t last) {
  Uuid id;
  id.bytes[15] = last;
  return id;
}

ExecInfo curl() {
  ExecInfo exec;
  exec.path = "/usr/bin/curl";
  exec.pid = 4000;
  exec.ppid = 1;
  exec.parentPath = "/usr/bin/dash";
  exec.uid = 1000;
  exec.signingID = "deb.curl.curl";
  exec.cdhash = "ab12";
  exec.category = SigningCategory::platform;
  exec.isPlatform = true;
  return exec;
}

TEST(GuardRecordsTest, EventHasTheSharedJsonFormAndReadsBackEqual) {
  GuardEvent event;
  event.id = fixedID(1);
  event.time = Date{100.5};
  event.exec = curl();
  event.allowed = false;
  event.reason = GuardDecision::Reason::blockRule;
  event.enforced = true;
  const std::string text = json::toText(event).value();
  EXPECT_EQ(text,
            R"({"allowed":false,"enforced":true,"exec":{"arguments":[],"category":1,"cdhash":"ab12","isPlatform":true,)"
            R"("parentPath":"/usr/bin/dash","path":"/usr/bin/curl","pid":4000,"ppid":1,"quarantined":false,)"
            R"("signingID":"deb.curl.curl","uid":1000},"id":"00000000-0000-0000-0000-000000000001",)"
            R"("reason":"blockRule","time":100.5})");
  EXPECT_EQ(json::fromText<GuardEvent>(text).value(), event);
}

TEST(GuardRecordsTest, RuleAndStatusRoundTripWithOptionalFieldsLeftOut) {
  GuardRule rule{fixedID(2),
                 GuardRule::Kind::signingID,
                 "org.example.tool",
                 "TEAM1",
                 GuardRule::Action::block,
                 std::nullopt,
                 false,
                 Date{5}};
  const std::string text = json::toText(rule).value();
  EXPECT_EQ(text, R"({"action":"block","created":5.0,"enabled":false,"id":"00000000-0000-0000-0000-000000000002",)"
                  R"("kind":"signingID","teamID":"TEAM1","value":"org.example.tool"})");
  EXPECT_EQ(json::fromText<GuardRule>(text).value(), rule);

  GuardStatus status{
      GuardClientState::needsFullDiskAccess, "/home is not watched", GuardMode::lockdown, true, "1", 7, 2};
  EXPECT_EQ(json::fromText<GuardStatus>(json::toText(status).value()).value(), status);
  status.detail.reset();
  EXPECT_EQ(json::toText(status).value(),
            R"({"blocked":2,"client":"needsFullDiskAccess","failOpen":true,"launchesSeen":7,"mode":"lockdown",)"
            R"("version":"1"})");
}

TEST(GuardRecordsTest, ConfigReadsMissingModeAsMonitorAndMissingRulesAsNone) {
  EXPECT_EQ(json::fromText<GuardConfig>("{}").value(), (GuardConfig{GuardMode::monitor, {}}));
  EXPECT_EQ(json::fromText<GuardConfig>(R"({"mode":"off"})").value(), (GuardConfig{GuardMode::off, {}}));
  GuardConfig config{GuardMode::protect,
                     {{fixedID(3), GuardRule::Kind::pathPrefix, "/opt/tools/", std::nullopt, GuardRule::Action::allow,
                       "tools", true, Date{-1}}}};
  EXPECT_EQ(json::fromText<GuardConfig>(json::toText(config).value()).value(), config);
}

struct BadRecord {
  const char* name;
  const char* text;
};

class GuardConfigDecodeFailureTest : public ::testing::TestWithParam<BadRecord> {};

TEST_P(GuardConfigDecodeFailureTest, IsRefusedWithASentence) {
  const auto result = json::fromText<GuardConfig>(GetParam().text);
  ASSERT_FALSE(result.has_value());
  EXPECT_FALSE(result.error().message.empty());
  EXPECT_EQ(result.error().message.back(), '.');
}

constexpr const char* goodRule =
    R"({"id":"00000000-0000-0000-0000-000000000002","kind":"cdhash","value":"ab","action":"allow","enabled":true,"created":0})";

INSTANTIATE_TEST_SUITE_P(
    Cases, GuardConfigDecodeFailureTest,
    ::testing::Values(
        BadRecord{"unknownMode", R"({"mode":"strict"})"}, BadRecord{"modeNotText", R"({"mode":2})"},
        BadRecord{"rulesNotList", R"({"rules":{}})"},
        BadRecord{
            "unknownKind",
            R"({"rules":[{"id":"00000000-0000-0000-0000-000000000002","kind":"hash","value":"ab","action":"allow","enabled":true,"created":0}]})"},
        BadRecord{
            "unknownAction",
            R"({"rules":[{"id":"00000000-0000-0000-0000-000000000002","kind":"cdhash","value":"ab","action":"deny","enabled":true,"created":0}]})"},
        BadRecord{
            "missingEnabled",
            R"({"rules":[{"id":"00000000-0000-0000-0000-000000000002","kind":"cdhash","value":"ab","action":"allow","created":0}]})"},
        BadRecord{
            "badID",
            R"({"rules":[{"id":"nope","kind":"cdhash","value":"ab","action":"allow","enabled":true,"created":0}]})"},
        BadRecord{
            "oneBadRuleOfTwo",
            R"({"rules":[)"
            R"({"id":"00000000-0000-0000-0000-000000000002","kind":"cdhash","value":"ab","action":"allow","enabled":true,"created":0},)"
            R"({"id":"00000000-0000-0000-0000-000000000003","kind":"cdhash","value":"ab","action":"allow","enabled":"yes","created":0}]})"},
        BadRecord{"notAnObject", R"([])"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GuardRecordsTest, GoodRuleTextOfTheFailureTableReads) {
  // The failure table's rules differ from this one in one field each.
  EXPECT_TRUE(json::fromText<GuardRule>(goodRule).has_value());
}

TEST(GuardRecordsTest, SigningCategoryIsItsIntegerAndNoOther) {
  for (SigningCategory category : allSigningCategories) {
    ExecInfo exec = curl();
    exec.category = category;
    const json::Value v = json::to(exec);
    EXPECT_EQ(v["category"].get<int>(), static_cast<int>(category));
    EXPECT_EQ(json::from<ExecInfo>(v).value(), exec);
  }
  json::Value v = json::to(curl());
  for (int bad : {11, -2, 100}) {
    v["category"] = bad;
    EXPECT_FALSE(json::from<ExecInfo>(v).has_value()) << bad;
  }
  v["category"] = 1.5;
  EXPECT_FALSE(json::from<ExecInfo>(v).has_value());
}

TEST(GuardRecordsTest, EventNeedsEveryField) {
  GuardEvent event{fixedID(4), Date{1}, curl(), true, GuardDecision::Reason::platform, true};
  const json::Value whole = json::to(event);
  for (const char* key : {"id", "time", "exec", "allowed", "reason", "enforced"}) {
    json::Value missing = whole;
    missing.erase(key);
    EXPECT_FALSE(json::from<GuardEvent>(missing).has_value()) << key;
  }
  for (const char* key :
       {"path", "pid", "ppid", "uid", "cdhash", "category", "isPlatform", "quarantined", "arguments"}) {
    json::Value missing = whole;
    missing["exec"].erase(key);
    EXPECT_FALSE(json::from<GuardEvent>(missing).has_value()) << key;
  }
  json::Value wide = whole;
  wide["exec"]["pid"] = 2147483648LL;
  EXPECT_FALSE(json::from<GuardEvent>(wide).has_value());
  wide = whole;
  wide["exec"]["uid"] = -1;
  EXPECT_FALSE(json::from<GuardEvent>(wide).has_value());
}

TEST(GuardRecordsTest, RawValuesFollowCaseOrder) {
  const std::vector<std::string_view> reasons{"platform",
                                              "ownTeam",
                                              "allowRule",
                                              "blockRule",
                                              "monitorOnly",
                                              "untrustedFromInternet",
                                              "untrustedFromRiskyPath",
                                              "trustedSigner",
                                              "notAllowlisted",
                                              "allowedByMode"};
  for (std::size_t i = 0; i < reasons.size(); ++i) {
    const auto reason = static_cast<GuardDecision::Reason>(i);
    EXPECT_EQ(guardReasonRawValue(reason), reasons[i]);
    EXPECT_EQ(guardReasonFromRawValue(reasons[i]), reason);
  }
  EXPECT_EQ(guardReasonFromRawValue("Platform"), std::nullopt);
  EXPECT_EQ(guardModeFromRawValue("lockdown"), GuardMode::lockdown);
  EXPECT_EQ(guardModeRawValue(GuardMode::off), "off");
  EXPECT_EQ(guardClientStateFromRawValue("notEntitled"), GuardClientState::notEntitled);
}

TEST(GuardRecordsTest, UntrustedCategoriesAndLabels) {
  struct Row {
    SigningCategory category;
    bool untrusted;
    std::string_view label;
  };
  const Row rows[] = {
      {SigningCategory::invalid, true, "Invalid signature"},
      {SigningCategory::platform, false, "Debian"},
      {SigningCategory::testFlight, false, "TestFlight"},
      {SigningCategory::development, false, "Unlisted package"},
      {SigningCategory::appStore, false, "Flatpak or Snap"},
      {SigningCategory::enterprise, false, "Enterprise"},
      {SigningCategory::developerID, false, "Known maker"},
      {SigningCategory::localSigning, true, "User-changeable"},
      {SigningCategory::rosetta, false, "Rosetta"},
      {SigningCategory::oopJIT, false, "JIT"},
      {SigningCategory::none, true, "Unsigned"},
      {SigningCategory::unknown, false, "Unknown"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(isUntrusted(row.category), row.untrusted) << row.label;
    EXPECT_EQ(signingCategoryLabel(row.category), row.label);
  }
  EXPECT_EQ(guardReasonLabel(GuardDecision::Reason::ownTeam), "Corvane itself");
  EXPECT_EQ(guardReasonLabel(GuardDecision::Reason::allowedByMode), "Allowed in Protect mode");
}

TEST(GuardRuleTest, DisplayValueShowsATeamOnlyOnSigningIdentifierRules) {
  struct Row {
    GuardRule::Kind kind;
    std::optional<std::string> team;
    std::string shown;
  };
  const Row rows[] = {
      {GuardRule::Kind::signingID, "T1", "id.x (T1)"},
      {GuardRule::Kind::signingID, "", "id.x ()"},
      {GuardRule::Kind::signingID, std::nullopt, "id.x"},
      {GuardRule::Kind::teamID, "T1", "id.x"},
      {GuardRule::Kind::cdhash, "T1", "id.x"},
      {GuardRule::Kind::pathPrefix, "T1", "id.x"},
  };
  for (const Row& row : rows) {
    GuardRule rule;
    rule.kind = row.kind;
    rule.value = "id.x";
    rule.teamID = row.team;
    EXPECT_EQ(rule.displayValue(), row.shown);
  }
}

TEST(GuardRuleTest, ProposedRuleTakesTheMostSpecificIdentity) {
  struct Row {
    const char* name;
    std::optional<std::string> signingID;
    std::optional<std::string> teamID;
    std::string cdhash;
    SigningCategory category;
    GuardRule::Kind kind;
    std::string value;
    std::optional<std::string> ruleTeam;
  };
  const Row rows[] = {
      {"signed with team", "org.x", "T1", "aa", SigningCategory::developerID, GuardRule::Kind::signingID, "org.x",
       "T1"},
      {"no team", "deb.curl.curl", std::nullopt, "aa", SigningCategory::platform, GuardRule::Kind::cdhash, "aa",
       std::nullopt},
      {"empty team", "org.x", "", "aa", SigningCategory::developerID, GuardRule::Kind::cdhash, "aa", std::nullopt},
      {"empty signing id", "", "T1", "aa", SigningCategory::developerID, GuardRule::Kind::cdhash, "aa", std::nullopt},
      {"invalid with hash", std::nullopt, std::nullopt, "aa", SigningCategory::invalid, GuardRule::Kind::pathPrefix,
       "/opt/x/run", std::nullopt},
      {"empty hash", std::nullopt, std::nullopt, "", SigningCategory::none, GuardRule::Kind::pathPrefix, "/opt/x/run",
       std::nullopt},
  };
  for (const Row& row : rows) {
    ExecInfo exec;
    exec.path = "/opt/x/run";
    exec.signingID = row.signingID;
    exec.teamID = row.teamID;
    exec.cdhash = row.cdhash;
    exec.category = row.category;
    const GuardRule rule = GuardRule::proposedFor(exec, GuardRule::Action::block, "run", fixedID(9), Date{3});
    EXPECT_EQ(rule.kind, row.kind) << row.name;
    EXPECT_EQ(rule.value, row.value) << row.name;
    EXPECT_EQ(rule.teamID, row.ruleTeam) << row.name;
    EXPECT_EQ(rule.action, GuardRule::Action::block);
    EXPECT_EQ(rule.label, "run");
    EXPECT_TRUE(rule.enabled);
    EXPECT_EQ(rule.id, fixedID(9));
    EXPECT_EQ(rule.created, Date{3});
    EXPECT_TRUE(rule.matches(exec)) << row.name;
  }
}

TEST(GuardRuleTest, MatchesByItsKind) {
  ExecInfo exec;
  exec.path = "/opt/tools/bin/run";
  exec.signingID = "org.x";
  exec.teamID = "T1";
  exec.cdhash = "abcdef";
  struct Row {
    GuardRule::Kind kind;
    std::string value;
    std::optional<std::string> team;
    bool enabled;
    bool matches;
  };
  const Row rows[] = {
      {GuardRule::Kind::cdhash, "abcdef", std::nullopt, true, true},
      {GuardRule::Kind::cdhash, "ABCDEF", std::nullopt, true, true},
      {GuardRule::Kind::cdhash, "abcde", std::nullopt, true, false},
      {GuardRule::Kind::cdhash, "abcdef", std::nullopt, false, false},
      {GuardRule::Kind::signingID, "org.x", "T1", true, true},
      {GuardRule::Kind::signingID, "org.x", "T2", true, false},
      {GuardRule::Kind::signingID, "org.x", std::nullopt, true, false},
      {GuardRule::Kind::teamID, "T1", std::nullopt, true, true},
      {GuardRule::Kind::teamID, "T", std::nullopt, true, false},
      {GuardRule::Kind::pathPrefix, "/opt/tools", std::nullopt, true, true},
      {GuardRule::Kind::pathPrefix, "/opt/tools/", std::nullopt, true, true},
      {GuardRule::Kind::pathPrefix, "/opt/tools/bin/run", std::nullopt, true, true},
      {GuardRule::Kind::pathPrefix, "/opt/to", std::nullopt, true, false},
      {GuardRule::Kind::pathPrefix, "/opt/tools/bin/run2", std::nullopt, true, false},
      {GuardRule::Kind::pathPrefix, "", std::nullopt, true, false},
      {GuardRule::Kind::pathPrefix, "/", std::nullopt, true, true},
  };
  for (const Row& row : rows) {
    GuardRule rule;
    rule.kind = row.kind;
    rule.value = row.value;
    rule.teamID = row.team;
    rule.enabled = row.enabled;
    EXPECT_EQ(rule.matches(exec), row.matches) << guardRuleKindRawValue(row.kind) << " " << row.value;
  }
  ExecInfo unteamed = exec;
  unteamed.teamID.reset();
  GuardRule bySigningID{
      fixedID(1), GuardRule::Kind::signingID, "org.x", std::nullopt, GuardRule::Action::allow, std::nullopt, true,
      Date{}};
  EXPECT_TRUE(bySigningID.matches(unteamed));
}

TEST(GuardEventLogTest, BatchGoesToTheFrontNewestFirstAndTheOldestAreCut) {
  GuardEventLog log;
  log.capacity = 3;
  auto event = [](std::uint8_t n) {
    GuardEvent e;
    e.id = fixedID(n);
    e.time = Date{static_cast<double>(n)};
    return e;
  };
  log.addBatch({event(1), event(2)});
  log.addBatch({event(3), event(4)});
  ASSERT_EQ(log.events.size(), 3u);
  EXPECT_EQ(log.events[0].id, fixedID(4));
  EXPECT_EQ(log.events[1].id, fixedID(3));
  EXPECT_EQ(log.events[2].id, fixedID(2));
  log.addBatch({});
  EXPECT_EQ(log.events.size(), 3u);
}

}  // namespace
}  // namespace corvane
