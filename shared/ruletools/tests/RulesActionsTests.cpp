// The rules actions' preset menu, notices and export, and the import flow from a chosen file to
// the user's decision.

#include <gtest/gtest.h>

#include <fstream>

#include "RuleToolsTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/shared/ruletools/RulePreset.hpp"
#include "corvane/shared/ruletools/RulesActions.hpp"
#include "corvane/shared/ruletools/RulesFile.hpp"
#include "corvane/shared/ruletools/RulesImportFlow.hpp"

namespace corvane {
namespace {

using testing::FakeRuleListClient;
using testing::kToolsNow;
using testing::makeRule;
using testing::TempFolder;

const RulePreset& dns() { return *RulePreset::named("dns"); }
const RulePreset& packaged() { return *RulePreset::named("packaged"); }

const char* const kAskAgain = "Corvane will ask about each of these connections again.";

TEST(RulesActions, PresetMenuFollowsTheList) {
  FakeRuleListClient client({makeRule({.id = 1, .port = 53, .transport = TransportProtocol::udp})});
  RulesActions actions(client);
  std::vector<PresetMenuEntry> menu = actions.presetMenu();
  ASSERT_EQ(menu.size(), 3u);
  EXPECT_EQ(menu[0], (PresetMenuEntry{&packaged(), false, "Allow the system's packaged programs", "square.stack.3d.up",
                                      packaged().detail}));
  EXPECT_EQ(menu[1], (PresetMenuEntry{&dns(), false, "Allow DNS", "network",
                                      "Allows DNS on port 53 over UDP and TCP, and DNS over TLS on port 853."}))
      << "a partly present preset offers only the adding entry";
  EXPECT_EQ(menu[2].label, "Allow local network");

  actions.applyPreset(dns(), kToolsNow);
  menu = actions.presetMenu();
  EXPECT_EQ(menu[1], (PresetMenuEntry{&dns(), true, "Ask about DNS again", "arrow.uturn.backward",
                                      "Removes the rules this preset added, so Corvane asks about each of these "
                                      "connections again."}));
  EXPECT_FALSE(menu[0].withdraws);
}

TEST(RulesActions, PresetNotices) {
  FakeRuleListClient client;
  RulesActions actions(client);
  EXPECT_FALSE(actions.notice());

  actions.applyPreset(dns(), kToolsNow);
  ASSERT_TRUE(actions.notice());
  EXPECT_EQ(actions.notice()->title, "Allow DNS");
  EXPECT_EQ(actions.notice()->message, "Added 3 rules.");
  const Uuid first = actions.notice()->id;

  actions.applyPreset(dns(), kToolsNow);
  EXPECT_EQ(actions.notice()->message, "These rules were already present. Nothing changed.");
  EXPECT_NE(actions.notice()->id, first) << "a new notice even for the same preset";
  EXPECT_EQ(client.sent.size(), 1u);

  actions.applyPreset(packaged(), kToolsNow);
  EXPECT_EQ(actions.notice()->message, "Added 1 rule.");

  actions.withdrawPreset(dns(), kToolsNow);
  EXPECT_EQ(actions.notice()->title, "Ask about DNS again");
  EXPECT_EQ(actions.notice()->message, std::string("Removed 3 rules. ") + kAskAgain);

  actions.dismissNotice();
  actions.withdrawPreset(dns(), kToolsNow);
  EXPECT_FALSE(actions.notice()) << "withdrawing what is not there says nothing";

  actions.withdrawPreset(packaged(), kToolsNow);
  EXPECT_EQ(actions.notice()->message, std::string("Removed 1 rule. ") + kAskAgain);
}

TEST(RulesActions, WithdrawMessageNamesTheDefaultThatNowApplies) {
  const std::string follow = "These connections now follow your default for apps without a rule (";
  const std::string tail = "). Choose Ask in Settings, Decisions to be asked about each one.";
  struct Case {
    const char* name;
    RuleToolSettings settings;
    std::string ending;
  } cases[] = {
      {"default ask, no restriction", {}, kAskAgain},
      {"default deny", {.defaultVerdict = Verdict::deny}, follow + "Deny" + tail},
      {"default allow", {.defaultVerdict = Verdict::allow}, follow + "Allow" + tail},
      {"travel mode denies what no rule matches", {.travelMode = true}, follow + "Deny" + tail},
      {"network lock", {.defaultVerdict = Verdict::allow, .networkLock = true}, follow + "Deny" + tail},
      {"update lock in force", {.updateLockUntil = kToolsNow + 1}, follow + "Ask" + tail},
      {"update lock over", {.updateLockUntil = kToolsNow}, kAskAgain},
  };
  for (const Case& c : cases) {
    const Rule copy1 = makeRule({.id = 1, .app = AppMatcher::signedPrefix("deb.")});
    const Rule copy2 = makeRule({.id = 2, .app = AppMatcher::signedPrefix("deb."), .enabled = false});
    FakeRuleListClient client({copy1, copy2}, c.settings);
    RulesActions actions(client);
    actions.withdrawPreset(packaged(), kToolsNow);
    ASSERT_TRUE(actions.notice()) << c.name;
    EXPECT_EQ(actions.notice()->title, "Ask about the system's packaged programs again");
    EXPECT_EQ(actions.notice()->message, "Removed 2 rules. " + c.ending) << c.name;
  }
}

TEST(RulesActions, ExportNotices) {
  TempFolder folder;
  FakeRuleListClient client;
  RulesActions actions(client);
  EXPECT_FALSE(actions.canExport());

  client.replaceWithoutSending({makeRule({.id = 1}), makeRule({.id = 2})});
  EXPECT_TRUE(actions.canExport());
  actions.exportAll(std::nullopt);
  EXPECT_FALSE(actions.notice()) << "a cancelled panel shows nothing";

  actions.exportAll(folder / "corvane-rules.json");
  ASSERT_TRUE(actions.notice());
  EXPECT_EQ(actions.notice()->title, "Rules exported");
  EXPECT_EQ(actions.notice()->message, "Wrote 2 rules to the file.");
  EXPECT_EQ(*readFile(folder / "corvane-rules.json"), *encodeRulesFile(client.rules()));

  actions.exportAll(folder / "no-such-folder" / "x.json");
  EXPECT_EQ(actions.notice()->title, "Export failed");
  EXPECT_TRUE(actions.notice()->message.starts_with("Could not write the file. "));
  EXPECT_TRUE(client.sent.empty()) << "exporting never changes the list";
}

std::filesystem::path fileWith(const TempFolder& folder, const std::string& name, const std::string& text) {
  const std::filesystem::path path = folder / name;
  std::ofstream(path) << text;
  return path;
}

TEST(RulesImportFlow, FromFileToDecision) {
  TempFolder folder;
  const std::vector<Rule> current = {makeRule({.id = 1, .port = 53}), makeRule({.id = 2, .port = 80}),
                                     makeRule({.id = 3, .port = 443}), makeRule({.id = 4, .port = 22})};
  const std::vector<Rule> file = {current[0], makeRule({.id = 5, .port = 8080}),
                                  makeRule({.id = 6, .host = HostMatcher::address("300.1.1.1")})};
  const auto path = fileWith(folder, "in.json", *encodeRulesFile(file));
  FakeRuleListClient client(current);
  RulesImportFlow flow(client);
  EXPECT_FALSE(flow.confirmation());

  flow.startImport(std::nullopt);
  EXPECT_FALSE(flow.pendingImport());
  EXPECT_FALSE(flow.notice());

  flow.startImport(path);
  ASSERT_TRUE(flow.pendingImport());
  EXPECT_FALSE(flow.notice());
  const std::string skipped =
      "Skipped 1 rule whose host can never match:\nRule 3: \"300.1.1.1\" is not a valid IPv4 or IPv6 address.";
  EXPECT_EQ(flow.confirmation(),
            (RulesImportFlow::Confirmation{"Import 2 rules", "The file holds 2 usable rules.\n\n" + skipped,
                                           "Replace all 4 rules", "Merge, adding 1 new rule", "Cancel"}));
  // The buttons count against the list as it is now.
  client.replaceWithoutSending({current[1]});
  EXPECT_EQ(flow.confirmation()->replaceButton, "Replace all 1 rule");
  EXPECT_EQ(flow.confirmation()->mergeButton, "Merge, adding 2 new rules");
  EXPECT_EQ(flow.confirmation()->title, "Import 2 rules");

  flow.confirm(true);
  EXPECT_FALSE(flow.pendingImport());
  ASSERT_TRUE(flow.notice());
  EXPECT_EQ(flow.notice()->title, "Rules merged");
  EXPECT_EQ(flow.notice()->message, "Added 2 new rules.\n\n" + skipped);
  ASSERT_EQ(client.sent.size(), 1u);
  EXPECT_EQ(client.sent[0].size(), 3u);

  flow.dismissNotice();
  EXPECT_FALSE(flow.notice());
  flow.confirm(false);  // nothing pending: nothing happens
  EXPECT_EQ(client.sent.size(), 1u);
  EXPECT_FALSE(flow.notice());

  flow.startImport(path);
  flow.cancel();
  EXPECT_FALSE(flow.pendingImport());
  EXPECT_EQ(client.sent.size(), 1u) << "cancelling leaves the list untouched";

  flow.startImport(path);
  flow.confirm(false);
  EXPECT_EQ(flow.notice()->title, "Rules replaced");
  EXPECT_EQ(flow.notice()->message, "Replaced all rules with 2 from the file.\n\n" + skipped);
  EXPECT_EQ(client.rules().size(), 2u);
}

TEST(RulesImportFlow, FailedImportShowsANoticeAndNoDialog) {
  TempFolder folder;
  FakeRuleListClient client({makeRule({.id = 1})});
  RulesImportFlow flow(client);
  flow.startImport(fileWith(folder, "bad.json", "{}"));
  EXPECT_FALSE(flow.pendingImport());
  EXPECT_FALSE(flow.confirmation());
  ASSERT_TRUE(flow.notice());
  EXPECT_EQ(flow.notice()->title, "Import failed");
  EXPECT_EQ(flow.notice()->message, "This file is not a valid Corvane rules export.");

  flow.startImport(
      fileWith(folder, "unusable.json", *encodeRulesFile({makeRule({.id = 2, .host = HostMatcher::exact("a b")})})));
  EXPECT_EQ(flow.notice()->message,
            "Nothing was imported. Skipped 1 rule whose host can never match:\nRule 1: \"a b\" is not a valid "
            "hostname, for example www.example.com.");
  EXPECT_TRUE(client.sent.empty());
}

TEST(RulesImportFlow, EntryTexts) {
  EXPECT_EQ(
      rulesImportEntryTexts(true),
      (RulesImportEntryTexts{"No rules yet",
                             "Import a Corvane rules file to start, or add rules from Connections and Apps.", true}));
  EXPECT_EQ(rulesImportEntryTexts(false),
            (RulesImportEntryTexts{"Import rules", "Bring in rules from a Corvane rules file.", false}));
}

}  // namespace
}  // namespace corvane
