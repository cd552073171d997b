// The Rules toolbar's presets and rules file and the organisation's box, as their models show
// them: the rules client's list changing through presets and imports, the panels the environment
// shows, the notices that report each outcome, and the read-only organisation rules.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <fstream>

#include "RulesTestSupport.hpp"
#include "corvane/app/rules/OrganizationRulesModel.hpp"
#include "corvane/app/rules/RulesActionsModel.hpp"
#include "corvane/shared/rules/RuleSignature.hpp"

namespace corvane {
namespace {

using testing::FakeRulesEnvironment;

void writeText(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

std::vector<RuleSignature> signatures(const std::vector<Rule>& rules) {
  std::vector<RuleSignature> all;
  for (const Rule& rule : rules) all.push_back(RuleSignature::of(rule));
  return all;
}

TEST(RulesActionsModelTest, ExportThenImportThroughThePanelsWithReplaceAndMerge) {
  FakeRulesEnvironment env;
  RulesActionsModel actions(&env);
  EXPECT_FALSE(actions.canExport()) << "nothing to export from an empty list";
  actions.exportAll();
  EXPECT_EQ(env.exportPanels, 0);

  env.addRule(AppMatcher::signedBy("com.example.Mail"), Verdict::allow);
  env.addRule(AppMatcher::path("/usr/bin/curl"), Verdict::deny, HostMatcher::exact("ads.example.com"), 443);
  const std::vector<Rule> original = env.rules.rules();
  ASSERT_TRUE(actions.canExport());

  // A cancelled save panel: nothing written, nothing said.
  actions.exportAll();
  EXPECT_EQ(env.exportPanels, 1);
  EXPECT_FALSE(actions.showsNotice());

  env.exportFile = env.folder.path() / "corvane-rules.json";
  actions.exportAll();
  ASSERT_TRUE(std::filesystem::exists(*env.exportFile));
  ASSERT_TRUE(actions.showsNotice());
  EXPECT_EQ(actions.noticeTitle(), "Rules exported");
  actions.dismissNotice();
  EXPECT_FALSE(actions.showsNotice());

  // Merging the same rules back adds none: they are all there already.
  env.importFile = env.exportFile;
  QSignalSpy changed(&actions, &RulesActionsModel::changed);
  actions.startImport();
  EXPECT_EQ(env.importPanels, 1);
  ASSERT_TRUE(actions.showsConfirmation());
  EXPECT_GT(changed.count(), 0);
  EXPECT_FALSE(actions.confirmationTitle().isEmpty());
  EXPECT_FALSE(actions.replaceTitle().isEmpty());
  EXPECT_FALSE(actions.mergeTitle().isEmpty());
  EXPECT_EQ(actions.cancelTitle(), "Cancel");
  actions.confirmImport(true);
  EXPECT_FALSE(actions.showsConfirmation());
  EXPECT_EQ(actions.noticeTitle(), "Rules merged");
  EXPECT_EQ(env.rules.rules(), original);
  actions.dismissNotice();

  // Replace after the list changed: the file's rules, and only them.
  env.rules.setRules({testing::rule(AppMatcher::signedBy("com.example.Other"), Verdict::ask)});
  actions.startImport();
  ASSERT_TRUE(actions.showsConfirmation());
  actions.confirmImport(false);
  EXPECT_EQ(actions.noticeTitle(), "Rules replaced");
  EXPECT_EQ(signatures(env.rules.rules()), signatures(original));
  ASSERT_FALSE(env.sentRules.empty());
  EXPECT_EQ(signatures(env.sentRules.back()), signatures(original)) << "the new list went to the filter";

  // Cancel leaves the list as it was.
  actions.dismissNotice();
  const std::size_t sent = env.sentRules.size();
  actions.startImport();
  actions.cancelImport();
  EXPECT_FALSE(actions.showsConfirmation());
  EXPECT_FALSE(actions.showsNotice());
  EXPECT_EQ(env.sentRules.size(), sent);
}

TEST(RulesActionsModelTest, AFileThatIsNoRulesFileSaysSoInASentenceAndAsksNothing) {
  FakeRulesEnvironment env;
  env.addRule(AppMatcher::signedBy("com.example.Mail"), Verdict::allow);
  const std::vector<Rule> before = env.rules.rules();
  RulesActionsModel actions(&env);

  const std::filesystem::path folder = env.folder.path();
  writeText(folder / "notes.json", "these are my notes");
  writeText(folder / "object.json", R"({"rules": []})");
  for (const std::optional<std::filesystem::path>& file : std::vector<std::optional<std::filesystem::path>>{
           folder / "notes.json", folder / "object.json", folder / "missing.json", folder}) {
    SCOPED_TRACE(file->string());
    env.importFile = file;
    actions.startImport();
    EXPECT_FALSE(actions.showsConfirmation());
    ASSERT_TRUE(actions.showsNotice());
    EXPECT_EQ(actions.noticeTitle(), "Import failed");
    const QString message = actions.noticeMessage();
    EXPECT_FALSE(message.isEmpty());
    EXPECT_TRUE(message.front().isUpper()) << message.toStdString();
    EXPECT_TRUE(message.endsWith('.')) << message.toStdString();
    actions.dismissNotice();
  }
  // A cancelled open panel does nothing at all.
  env.importFile.reset();
  actions.startImport();
  EXPECT_FALSE(actions.showsConfirmation());
  EXPECT_FALSE(actions.showsNotice());
  EXPECT_EQ(env.rules.rules(), before);
}

TEST(RulesActionsModelTest, APresetIsAddedOnceThenTakenBack) {
  FakeRulesEnvironment env;
  RulesActionsModel actions(&env);
  const QVariantList presets = actions.presets();
  ASSERT_EQ(presets.size(), 3);
  EXPECT_EQ(presets[0].toMap()["label"].toString(), "Allow the system's packaged programs");
  EXPECT_FALSE(presets[0].toMap()["withdraws"].toBool());
  EXPECT_FALSE(presets[0].toMap()["help"].toString().isEmpty());

  actions.choosePreset(0);
  ASSERT_EQ(env.rules.rules().size(), 1u);
  EXPECT_EQ(env.rules.rules()[0].app, AppMatcher::signedPrefix("deb."));
  EXPECT_EQ(env.rules.rules()[0].action, Verdict::allow);
  EXPECT_EQ(actions.noticeTitle(), "Allow the system's packaged programs");
  actions.dismissNotice();
  EXPECT_TRUE(actions.presets()[0].toMap()["withdraws"].toBool());
  EXPECT_EQ(actions.presets()[0].toMap()["label"].toString(), "Ask about the system's packaged programs again");

  actions.choosePreset(0);
  EXPECT_TRUE(env.rules.rules().empty());
  EXPECT_EQ(actions.noticeTitle(), "Ask about the system's packaged programs again");
  EXPECT_FALSE(actions.presets()[0].toMap()["withdraws"].toBool());

  // Entries that are not there change nothing.
  actions.dismissNotice();
  const std::size_t sent = env.sentRules.size();
  actions.choosePreset(-1);
  actions.choosePreset(3);
  EXPECT_EQ(env.sentRules.size(), sent);
  EXPECT_FALSE(actions.showsNotice());
}

TEST(RulesActionsModelTest, TheImportEntryInvitesMoreWhileThereAreNoRules) {
  FakeRulesEnvironment env;
  RulesActionsModel actions(&env);
  EXPECT_EQ(actions.entryTitle(), "No rules yet");
  EXPECT_TRUE(actions.entryRaised());
  EXPECT_EQ(actions.entryButtonTitle(), "Import rules...");
  QSignalSpy changed(&actions, &RulesActionsModel::changed);
  env.addRule(AppMatcher::signedBy("com.example.Mail"), Verdict::allow);
  EXPECT_GT(changed.count(), 0);
  EXPECT_EQ(actions.entryTitle(), "Import rules");
  EXPECT_EQ(actions.entrySubtitle(), "Bring in rules from a Corvane rules file.");
  EXPECT_FALSE(actions.entryRaised());
}

TEST(OrganizationRulesModelTest, ShowsTheProfilesRulesReadOnlyOnlyWhileItManagesThem) {
  FakeRulesEnvironment env;
  Rule blocked =
      testing::rule(AppMatcher::path("/usr/bin/curl"), Verdict::deny, HostMatcher::suffix("tracker.example"), 443);
  Rule off = testing::rule(AppMatcher::signedBy("com.example.Mail"), Verdict::allow);
  off.enabled = false;
  Rule expired = testing::rule(AppMatcher::signedBy("com.example.Chat"), Verdict::allow);
  expired.expiresAt = env.now() - 1;
  env.rules.setOrganizationRules({blocked, off, expired});
  OrganizationRulesModel organization(&env);
  EXPECT_FALSE(organization.shown());
  EXPECT_TRUE(organization.rows().isEmpty()) << "a profile that does not manage the rules shows nothing";

  QSignalSpy changed(&organization, &OrganizationRulesModel::changed);
  env.setRulesManaged(true);
  EXPECT_EQ(changed.count(), 1);
  ASSERT_TRUE(organization.shown());
  EXPECT_EQ(organization.count(), "3");
  const QVariantList rows = organization.rows();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].toMap()["summary"].toString(), "Deny curl *.tracker.example port 443");
  EXPECT_EQ(rows[0].toMap()["verdict"].toInt(), static_cast<int>(Verdict::deny));
  EXPECT_EQ(rows[0].toMap()["detail"].toString(), "/usr/bin/curl");
  EXPECT_EQ(rows[0].toMap()["state"].toString(), "");
  EXPECT_EQ(rows[1].toMap()["state"].toString(), "Turned off");
  EXPECT_EQ(rows[2].toMap()["state"].toString(), "Expired, no longer applies");

  env.rules.setOrganizationRules({});
  EXPECT_EQ(changed.count(), 2);
  EXPECT_TRUE(organization.rows().isEmpty());
  EXPECT_EQ(organization.emptyText(), "The configuration profile manages the rules but sets none.");
}

}  // namespace
TEST(OrganizationRulesModelTest, CaptionSaysHowManyOfTheUsersRulesAreOverridden) {
  const QString base = QStringLiteral(
      "A configuration profile sets these rules. They are checked before your own and cannot be changed here.");
  struct Case {
    int userRulesForCurl;
    QString ending;
  };
  const Case cases[] = {
      {0, QString()},
      {1, QStringLiteral(" 1 of your rules is overridden by them.")},
      {2, QStringLiteral(" 2 of your rules are overridden by them.")},
  };
  for (const Case& c : cases) {
    FakeRulesEnvironment env;
    env.setRulesManaged(true);
    env.rules.setOrganizationRules({testing::rule(AppMatcher::path("/usr/bin/curl"), Verdict::deny)});
    // A rule of another program is never overridden by the organisation's curl rule.
    env.addRule(AppMatcher::path("/usr/bin/wget"), Verdict::allow);
    OrganizationRulesModel organization(&env);
    QSignalSpy changed(&organization, &OrganizationRulesModel::changed);
    for (int i = 0; i < c.userRulesForCurl; ++i) {
      env.addRule(AppMatcher::path("/usr/bin/curl"), Verdict::allow, HostMatcher::exact("example.com"),
                  static_cast<std::uint16_t>(443 + i));
    }
    EXPECT_EQ(organization.overriddenCount(), c.userRulesForCurl);
    EXPECT_EQ(organization.caption(), base + c.ending) << c.userRulesForCurl;
    EXPECT_EQ(changed.count(), c.userRulesForCurl) << "the caption follows the user's own rules";
  }
  // An organisation rule that is off overrides nothing.
  FakeRulesEnvironment env;
  env.setRulesManaged(true);
  Rule off = testing::rule(AppMatcher::path("/usr/bin/curl"), Verdict::deny);
  off.enabled = false;
  env.rules.setOrganizationRules({off});
  env.addRule(AppMatcher::path("/usr/bin/curl"), Verdict::allow);
  OrganizationRulesModel organization(&env);
  EXPECT_EQ(organization.caption(), base);
}

}  // namespace corvane
