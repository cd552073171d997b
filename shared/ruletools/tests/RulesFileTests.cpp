// The rules export file byte for byte, import with its skipped rules and failures, merge and
// replace, and the texts that report them.

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "RuleToolsTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/shared/rules/RuleSignature.hpp"
#include "corvane/shared/ruletools/RulesFile.hpp"

namespace corvane {
namespace {

using testing::FakeRuleListClient;
using testing::kToolsNow;
using testing::makeRule;
using testing::TempFolder;

const std::string kAddressTail = " is not a valid IPv4 or IPv6 address.";

std::vector<Rule> threeRules() {
  return {
      makeRule({.id = 1,
                .app = AppMatcher::path("/usr/local/bin/tool"),
                .host = HostMatcher::exact("example.com"),
                .port = 443,
                .transport = TransportProtocol::tcp,
                .action = Verdict::allow,
                .createdAt = kToolsNow,
                .expiresAt = Date::fromUnix(1717200000)}),
      makeRule({.id = 2,
                .app = AppMatcher::signedBy("com.example.app", "TEAM1"),
                .host = HostMatcher::cidr("10.0.0.0", 8),
                .action = Verdict::deny,
                .enabled = false}),
      makeRule({.id = 3, .action = Verdict::ask}),
  };
}

const char* const kThreeRulesFile = R"([
  {
    "action" : "allow",
    "app" : {
      "path" : {
        "_0" : "\/usr\/local\/bin\/tool"
      }
    },
    "createdAt" : "2024-05-01T12:00:00Z",
    "enabled" : true,
    "expiresAt" : "2024-06-01T00:00:00Z",
    "host" : {
      "exact" : {
        "_0" : "example.com"
      }
    },
    "id" : "00000000-0000-4000-8000-000000000001",
    "port" : 443,
    "transport" : "tcp"
  },
  {
    "action" : "deny",
    "app" : {
      "signed" : {
        "identifier" : "com.example.app",
        "teamIdentifier" : "TEAM1"
      }
    },
    "createdAt" : "2024-01-01T00:00:00Z",
    "enabled" : false,
    "host" : {
      "cidr" : {
        "network" : "10.0.0.0",
        "prefix" : 8
      }
    },
    "id" : "00000000-0000-4000-8000-000000000002"
  },
  {
    "action" : "ask",
    "app" : {
      "any" : {

      }
    },
    "createdAt" : "2024-01-01T00:00:00Z",
    "enabled" : true,
    "id" : "00000000-0000-4000-8000-000000000003"
  }
])";

std::string contents(const std::filesystem::path& path) { return *readFile(path); }

void write(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

// A file of `rules` as the export writes it.
std::filesystem::path exportedFile(const TempFolder& folder, const std::vector<Rule>& rules,
                                   const std::string& name = "rules.json") {
  const std::filesystem::path path = folder / name;
  write(path, *encodeRulesFile(rules));
  return path;
}

RuleImport loaded(const RulesImportOutcome& outcome) {
  const auto* l = std::get_if<RulesImportOutcome::Loaded>(&outcome.value);
  if (!l) throw std::logic_error("the import did not load");
  return l->pending;
}

std::string failure(const RulesImportOutcome& outcome) {
  const auto* f = std::get_if<RulesImportOutcome::Failed>(&outcome.value);
  return f ? f->message : "(not failed)";
}

Rule badAddressRule(int id) { return makeRule({.id = id, .host = HostMatcher::address("300.1.1.1")}); }

TEST(RulesFile, ExportWritesTheExactForm) {
  TempFolder folder;
  const auto path = folder / "corvane-rules.json";
  EXPECT_EQ(exportRules(threeRules(), path), (RulesExportOutcome{RulesExportOutcome::Written{3}}));
  EXPECT_EQ(contents(path), kThreeRulesFile);
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  EXPECT_EQ(exportRules({}, path), (RulesExportOutcome{RulesExportOutcome::Written{0}}));
  EXPECT_EQ(contents(path), "[\n\n]");
  EXPECT_EQ(exportWrittenMessage(0), "Wrote 0 rules to the file.");
  EXPECT_EQ(exportWrittenMessage(1), "Wrote 1 rule to the file.");
  EXPECT_EQ(exportWrittenMessage(3), "Wrote 3 rules to the file.");
}

TEST(RulesFile, ExportAndImportRoundTrip) {
  TempFolder folder;
  const auto path = folder / "out.json";
  std::vector<Rule> rules = threeRules();
  rules.push_back(makeRule({.id = 4,
                            .app = AppMatcher::signedPrefix("com.apple."),
                            .host = HostMatcher::suffix("apple.com"),
                            .transport = TransportProtocol::udp}));
  rules.push_back(makeRule({.id = 5, .host = HostMatcher::address("fe80::1"), .port = 0}));
  ASSERT_TRUE(std::holds_alternative<RulesExportOutcome::Written>(exportRules(rules, path).value));
  const RuleImport back = loaded(importRules(path));
  EXPECT_EQ(back.rules, rules);  // ids too: the import rewrites nothing
  EXPECT_TRUE(back.skipped.empty());
  EXPECT_EQ(back.rules[0].app, AppMatcher::path("/usr/local/bin/tool"));

  // Fractions of a second do not survive the file.
  Rule fractional = makeRule({.id = 6, .createdAt = kToolsNow + 0.75});
  ASSERT_TRUE(std::holds_alternative<RulesExportOutcome::Written>(exportRules({fractional}, path).value));
  EXPECT_EQ(loaded(importRules(path)).rules.at(0).createdAt, kToolsNow);
}

TEST(RulesFile, CancelAndExportFailures) {
  TempFolder folder;
  EXPECT_EQ(exportRules(threeRules(), std::nullopt), (RulesExportOutcome{RulesExportOutcome::Cancelled{}}));
  EXPECT_EQ(exportRules(threeRules(), std::filesystem::path()), (RulesExportOutcome{RulesExportOutcome::Cancelled{}}));
  EXPECT_EQ(importRules(std::nullopt), (RulesImportOutcome{RulesImportOutcome::Cancelled{}}));
  EXPECT_EQ(importRules(std::filesystem::path()), (RulesImportOutcome{RulesImportOutcome::Cancelled{}}));

  const RulesExportOutcome noFolder = exportRules(threeRules(), folder / "missing" / "rules.json");
  const auto* failed = std::get_if<RulesExportOutcome::Failed>(&noFolder.value);
  ASSERT_NE(failed, nullptr);
  EXPECT_TRUE(failed->message.starts_with("Could not write the file. ")) << failed->message;
  EXPECT_GT(failed->message.size(), std::string("Could not write the file. ").size());

  // A rule that cannot be written leaves the file that was there untouched.
  const auto existing = folder / "existing.json";
  write(existing, "old content");
  const Rule unwritable = makeRule({.id = 9, .createdAt = Date{1e15}});
  const RulesExportOutcome badDate = exportRules({unwritable}, existing);
  ASSERT_TRUE(std::holds_alternative<RulesExportOutcome::Failed>(badDate.value));
  EXPECT_EQ(std::get<RulesExportOutcome::Failed>(badDate.value).message,
            "Could not write the file. A date outside the years 0 to 9999 cannot be written as ISO 8601 text.");
  EXPECT_EQ(contents(existing), "old content");
}

TEST(RulesFile, UnusableFilesFailAsAWhole) {
  TempFolder folder;
  const std::string rule = R"({"id":"00000000-0000-4000-8000-000000000001","app":{"any":{}},"action":"allow",)"
                           R"("enabled":true,"createdAt":)";
  struct Case {
    const char* name;
    std::optional<std::string> text;  // none: no file at all
  } cases[] = {
      {"missing file", std::nullopt},
      {"not JSON", "[{"},
      {"empty file", ""},
      {"an object, not an array", R"({"rules": []})"},
      {"the rule store's envelope", R"({"version": 1, "rules": []})"},
      {"a date as a number", "[" + rule + "736257600}]"},
      {"a date with a fraction", "[" + rule + R"("2024-05-01T12:00:00.5Z"}])"},
      {"a date without a zone", "[" + rule + R"("2024-05-01T12:00:00"}])"},
      {"one bad rule among good ones", "[" + rule + R"("2024-05-01T12:00:00Z"},{"id":"x"}])"},
      {"an element that is not an object", "[" + rule + R"("2024-05-01T12:00:00Z"}, 3])"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const auto path = folder / ("case" + std::to_string(++n) + ".json");
    if (c.text) write(path, *c.text);
    EXPECT_EQ(failure(importRules(path)), "This file is not a valid Corvane rules export.") << c.name;
  }
  // A folder chosen in place of a file cannot be read either.
  EXPECT_EQ(failure(importRules(folder.path())), "This file is not a valid Corvane rules export.");
  // The same file with a good date and a numeric zone offset loads.
  const auto good = folder / "good.json";
  write(good, "[" + rule + R"("2024-05-01T14:00:00+02:00"}])");
  EXPECT_EQ(loaded(importRules(good)).rules.at(0).createdAt, kToolsNow);
}

TEST(RulesFile, SkippedRulesAreReportedByPosition) {
  TempFolder folder;
  const std::vector<Rule> five = {makeRule({.id = 1}), badAddressRule(2), makeRule({.id = 3}),
                                  makeRule({.id = 4, .host = HostMatcher::cidr("10.0.0.0", 33)}), makeRule({.id = 5})};
  const RuleImport pending = loaded(importRules(exportedFile(folder, five)));
  ASSERT_EQ(pending.rules.size(), 3u);
  EXPECT_EQ(pending.rules[0].id, testing::numberedId(1));
  EXPECT_EQ(pending.rules[2].id, testing::numberedId(5));
  const std::string networkMessage =
      "\"10.0.0.0/33\" is not a valid network. Use an address and a prefix length of 0 to 32 for IPv4 or 0 to 128 for "
      "IPv6, for example 192.168.0.0/16.";
  EXPECT_EQ(pending.skipped,
            (std::vector<RuleImport::Skipped>{{2, "\"300.1.1.1\"" + kAddressTail}, {4, networkMessage}}));
  const std::string summary = "Skipped 2 rules whose host can never match:\nRule 2: \"300.1.1.1\"" + kAddressTail +
                              "\nRule 4: " + networkMessage;
  EXPECT_EQ(RuleImport::skippedSummary(pending.skipped), summary);
  EXPECT_EQ(importTitle(pending), "Import 3 rules");
  EXPECT_EQ(importMessage(pending), "The file holds 3 usable rules.\n\n" + summary);

  // Disabled and expired rules are taken as they are.
  const std::vector<Rule> states = {makeRule({.id = 6, .enabled = false}), makeRule({.id = 7, .expiresAt = kToolsNow})};
  EXPECT_EQ(loaded(importRules(exportedFile(folder, states, "states.json"))).rules, states);
}

TEST(RulesFile, NothingUsableFailsWithTheSummary) {
  TempFolder folder;
  std::vector<Rule> twelve;
  for (int i = 1; i <= 12; ++i) twelve.push_back(badAddressRule(i));
  std::string expected = "Nothing was imported. Skipped 12 rules whose host can never match:";
  for (int i = 1; i <= 10; ++i) expected += "\nRule " + std::to_string(i) + ": \"300.1.1.1\"" + kAddressTail;
  expected += "\nand 2 more.";
  EXPECT_EQ(failure(importRules(exportedFile(folder, twelve))), expected);

  EXPECT_EQ(failure(importRules(exportedFile(folder, {badAddressRule(1)}, "one.json"))),
            "Nothing was imported. Skipped 1 rule whose host can never match:\nRule 1: \"300.1.1.1\"" + kAddressTail);

  std::vector<RuleImport::Skipped> ten;
  for (int i = 1; i <= 10; ++i) ten.push_back({i, "r"});
  EXPECT_EQ(RuleImport::skippedSummary(ten)->find("more"), std::string::npos);
  EXPECT_FALSE(RuleImport::skippedSummary({}));
}

TEST(RulesFile, EmptyArrayLoadsAndReplaceEmptiesTheList) {
  TempFolder folder;
  const RuleImport pending = loaded(importRules(exportedFile(folder, {})));
  EXPECT_TRUE(pending.rules.empty());
  EXPECT_EQ(importTitle(pending), "Import 0 rules");
  EXPECT_EQ(importTitle(std::nullopt), "Import rules");
  EXPECT_EQ(importMessage(pending), "The file holds 0 usable rules.");

  FakeRuleListClient client(threeRules());
  EXPECT_EQ(replaceButtonTitle(3), "Replace all 3 rules");
  EXPECT_EQ(applyImport(client, pending, false),
            (RulesImportReport{"Rules replaced", "Replaced all rules with 0 from the file."}));
  ASSERT_EQ(client.sent.size(), 1u);
  EXPECT_TRUE(client.sent[0].empty());
}

TEST(RulesFile, ReplaceGivesNewIdsAndReportsSkipped) {
  RuleImport pending({threeRules()[0], badAddressRule(8), threeRules()[2]});
  FakeRuleListClient client({makeRule({.id = 50})});
  const RulesImportReport report = applyImport(client, pending, false);
  EXPECT_EQ(report.title, "Rules replaced");
  EXPECT_EQ(report.message,
            "Replaced all rules with 2 from the file.\n\nSkipped 1 rule whose host can never match:\n"
            "Rule 2: \"300.1.1.1\"" +
                kAddressTail);
  ASSERT_EQ(client.sent.size(), 1u);
  const std::vector<Rule>& list = client.sent[0];
  ASSERT_EQ(list.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_NE(list[i].id, pending.rules[i].id);
    Rule sameId = list[i];
    sameId.id = pending.rules[i].id;
    EXPECT_EQ(sameId, pending.rules[i]);
  }
}

TEST(RulesFile, MergeAddsOnlyNewSignaturesWithNewIds) {
  const Rule existing = makeRule({.id = 1, .host = HostMatcher::exact("a.com"), .port = 443, .action = Verdict::deny});
  Rule sameButState = existing;  // differs only in id, enabled, dates: a duplicate
  sameButState.id = testing::numberedId(2);
  sameButState.enabled = false;
  sameButState.expiresAt = kToolsNow;
  sameButState.createdAt = kToolsNow;
  Rule otherAction = existing;
  otherAction.id = testing::numberedId(3);
  otherAction.action = Verdict::allow;
  const Rule fresh = makeRule({.id = 4, .app = AppMatcher::path("/bin/x")});

  const std::vector<Rule> merged = rulesToMerge({sameButState, otherAction, fresh, fresh}, {existing});
  ASSERT_EQ(merged.size(), 3u) << "a rule twice in the file is added twice";
  EXPECT_EQ(RuleSignature::of(merged[0]), RuleSignature::of(otherAction));
  EXPECT_EQ(RuleSignature::of(merged[1]), RuleSignature::of(fresh));
  EXPECT_EQ(RuleSignature::of(merged[2]), RuleSignature::of(fresh));
  const std::set<Uuid> ids = {merged[0].id, merged[1].id, merged[2].id, otherAction.id, fresh.id};
  EXPECT_EQ(ids.size(), 5u) << "merged rules get new ids";

  FakeRuleListClient client({existing});
  RuleImport pending({sameButState, otherAction, fresh, badAddressRule(9)});
  EXPECT_EQ(mergeButtonTitle(pending, client.rules()), "Merge, adding 2 new rules");
  const RulesImportReport report = applyImport(client, pending, true);
  EXPECT_EQ(report.title, "Rules merged");
  EXPECT_EQ(report.message,
            "Added 2 new rules.\n\nSkipped 1 rule whose host can never match:\nRule 4: \"300.1.1.1\"" + kAddressTail);
  ASSERT_EQ(client.sent.size(), 1u);
  ASSERT_EQ(client.sent[0].size(), 3u);
  EXPECT_EQ(client.sent[0][0], existing);
}

TEST(RulesFile, MergeOfNothingNewStillSendsAndReadsTheCurrentList) {
  const Rule a = makeRule({.id = 1, .port = 53});
  const Rule b = makeRule({.id = 2, .port = 80});
  RuleImport pending({a, b});
  FakeRuleListClient client({a, b});
  EXPECT_EQ(mergeButtonTitle(pending, client.rules()), "Merge, adding 0 new rules");
  EXPECT_EQ(applyImport(client, pending, true), (RulesImportReport{"Rules merged", "Added 0 new rules."}));
  ASSERT_EQ(client.sent.size(), 1u);
  EXPECT_EQ(client.sent[0], (std::vector<Rule>{a, b}));

  // The list as it is when the user picks counts, not as it was when the file was read.
  client.replaceWithoutSending({a});
  EXPECT_EQ(mergeButtonTitle(pending, client.rules()), "Merge, adding 1 new rule");
  EXPECT_EQ(applyImport(client, pending, true).message, "Added 1 new rule.");
  EXPECT_EQ(client.sent.back().size(), 2u);
  EXPECT_EQ(replaceButtonTitle(1), "Replace all 1 rule");
  EXPECT_EQ(replaceButtonTitle(0), "Replace all 0 rules");
}

}  // namespace
}  // namespace corvane
