#include <gtest/gtest.h>

#include <QSignalSpy>

#include "RulesTestSupport.hpp"
#include "corvane/app/kit/Tone.hpp"
#include "corvane/app/rules/DefaultVerdictModel.hpp"
#include "corvane/app/rules/GeekRulesModel.hpp"
#include "corvane/app/rules/PrecedencePaneModel.hpp"
#include "corvane/app/rules/RestrictionControlModel.hpp"
#include "corvane/app/rules/RuleEditorModel.hpp"
#include "corvane/app/rules/SimpleRulesModel.hpp"

namespace corvane {
namespace {

using testing::FakeRulesEnvironment;

TEST(RestrictionControlTest, TurningOnAsksFirstAndOffActsAtOnce) {
  FakeRulesEnvironment env;
  RestrictionControlModel lock(&env.rules.filterSettings(), RestrictionMode::lock);
  RestrictionControlModel travel(&env.rules.filterSettings(), RestrictionMode::travel);

  lock.request(true);
  EXPECT_TRUE(lock.confirming());
  EXPECT_FALSE(lock.isOn());
  EXPECT_TRUE(env.sentSettings.empty());
  lock.cancel();
  EXPECT_FALSE(lock.confirming());
  EXPECT_TRUE(env.sentSettings.empty()) << "Cancel sends nothing";

  travel.request(true);
  travel.confirm();
  lock.request(true);
  lock.confirm();
  ASSERT_EQ(env.sentSettings.size(), 2u);
  EXPECT_TRUE(env.sentSettings.back().networkLock);
  EXPECT_TRUE(env.sentSettings.back().travelMode) << "one restriction leaves the other as it is";
  EXPECT_EQ(lock.symbol(), "lock.shield.fill");
  EXPECT_EQ(travel.symbol(), "airplane");
  EXPECT_EQ(lock.accessibilityValue(), "On");

  travel.request(false);
  ASSERT_EQ(env.sentSettings.size(), 3u);
  EXPECT_FALSE(env.sentSettings.back().travelMode);
  EXPECT_TRUE(env.sentSettings.back().networkLock);
  EXPECT_FALSE(travel.confirming()) << "no dialog to turn off";

  EXPECT_EQ(lock.dialogTitle(), "Turn on Network Lock?");
  EXPECT_EQ(travel.confirmTitle(), "Turn On Travel Mode");
  EXPECT_TRUE(lock.confirmDestructive());
  EXPECT_FALSE(travel.confirmDestructive());
}

TEST(RestrictionControlTest, TheToggleTakesItsRestrictionsToneOnlyWhileOn) {
  FakeRulesEnvironment env;
  RestrictionControlModel lock(&env.rules.filterSettings(), RestrictionMode::lock);
  RestrictionControlModel travel(&env.rules.filterSettings(), RestrictionMode::travel);
  EXPECT_EQ(lock.tint(), Tone::Red);
  EXPECT_EQ(travel.tint(), Tone::AmberMark);
  EXPECT_EQ(lock.glowTint(), Tone::Red);
  EXPECT_EQ(travel.glowTint(), Tone::AmberMark);
  for (const RestrictionControlModel* off : {&lock, &travel}) {
    EXPECT_EQ(off->toggleFill(), Tone::Raised);
    EXPECT_EQ(off->toggleOutline(), Tone::Hairline);
    EXPECT_EQ(off->toggleText(), Tone::Primary);
  }
  travel.request(true);
  travel.confirm();
  lock.request(true);
  lock.confirm();
  ASSERT_TRUE(lock.isOn());
  ASSERT_TRUE(travel.isOn());
  EXPECT_EQ(lock.toggleFill(), Tone::RedOnTint);
  EXPECT_EQ(lock.toggleOutline(), Tone::Red);
  EXPECT_EQ(lock.toggleText(), Tone::Red);
  EXPECT_EQ(travel.toggleFill(), Tone::AmberOnTint);
  EXPECT_EQ(travel.toggleOutline(), Tone::AmberMark);
  EXPECT_EQ(travel.toggleText(), Tone::AmberMark);
}

TEST(RestrictionControlTest, AChangeTheFilterDidNotTakeShowsAsAnError) {
  FakeRulesEnvironment env;
  env.link->refusesSettings = true;
  RestrictionControlModel lock(&env.rules.filterSettings(), RestrictionMode::lock);
  RestrictionControlModel travel(&env.rules.filterSettings(), RestrictionMode::travel);
  lock.request(true);
  lock.confirm();
  EXPECT_EQ(lock.errorText(), "Network Lock: The filter refused the change.");
  EXPECT_TRUE(travel.errorText().isEmpty()) << "only the control that made the change says so";

  env.link->refusesSettings = false;
  lock.request(false);
  EXPECT_TRUE(lock.errorText().isEmpty()) << "a change that went through clears the error";
}

TEST(DefaultVerdictTest, ShowsDenyWhileRestrictedAndSendsOnlyTheVerdict) {
  FakeRulesEnvironment env;
  DefaultVerdictModel control(&env.rules.filterSettings());
  EXPECT_EQ(control.selection(), static_cast<int>(Verdict::ask));
  EXPECT_EQ(control.help(), "Applies when no rule matches.");
  control.choose(static_cast<int>(Verdict::allow));
  ASSERT_EQ(env.sentSettings.size(), 1u);
  FilterSettings expected;
  expected.defaultVerdict = Verdict::allow;
  EXPECT_EQ(env.sentSettings.back(), expected);

  FilterSettings restricted = env.rules.settings();
  restricted.networkLock = true;
  restricted.travelMode = true;
  env.rules.receiveSettings(restricted);
  EXPECT_TRUE(control.restricted());
  EXPECT_EQ(control.selection(), static_cast<int>(Verdict::deny));
  EXPECT_EQ(control.help(), "Network Lock cuts everything.");
  control.choose(static_cast<int>(Verdict::ask));
  EXPECT_EQ(env.sentSettings.size(), 2u - 1u) << "no change while restricted";

  FilterSettings updating = expected;
  updating.updateLockUntil = env.now() + 600;
  env.rules.receiveSettings(updating);
  EXPECT_EQ(control.selection(), static_cast<int>(Verdict::deny));
  EXPECT_EQ(control.help(), "Applies when no rule matches.");
}

TEST(RuleEditorModelTest, NewAndEditedRulesSaveInTheirPlace) {
  FakeRulesEnvironment env;
  const Rule first = env.addRule(AppMatcher::signedBy("com.example.A"), Verdict::allow);
  const Rule second = env.addRule(AppMatcher::signedBy("com.example.B"), Verdict::deny);

  Rule fresh;
  fresh.id = Uuid::random();
  fresh.app = AppMatcher::signedBy("");
  fresh.action = Verdict::allow;
  fresh.createdAt = env.now();
  RuleEditorModel editor(&env, fresh, true);
  QSignalSpy closed(&editor, &RuleEditorModel::closed);
  EXPECT_EQ(editor.title(), "New Rule");
  EXPECT_EQ(editor.primaryTitle(), "Add Rule");
  EXPECT_FALSE(editor.showsDelete());
  EXPECT_FALSE(editor.canSave());
  EXPECT_EQ(editor.validationMessage(), "Enter a signing identifier, for example deb.firefox.firefox.");
  editor.save();
  EXPECT_TRUE(env.sentRules.empty());
  EXPECT_EQ(closed.count(), 0) << "an invalid draft keeps the sheet open";

  editor.setSigningIdentifier("com.example.C");
  editor.setPortEnabled(true);
  EXPECT_EQ(editor.portText(), "443");
  editor.setPortText("");
  EXPECT_EQ(editor.validationMessage(), "Port must be between 1 and 65535.");
  editor.setPortText("8a0b8");
  EXPECT_EQ(editor.portText(), "808") << "letters never reach the value";
  editor.save();
  ASSERT_EQ(env.rules.rules().size(), 3u);
  EXPECT_EQ(env.rules.rules().back().app, AppMatcher::signedBy("com.example.C"));
  EXPECT_EQ(env.rules.rules().back().port, 808);
  EXPECT_EQ(closed.count(), 1);

  Rule edited = first;
  RuleEditorModel edit(&env, edited, false);
  EXPECT_EQ(edit.title(), "Edit Rule");
  EXPECT_EQ(edit.primaryTitle(), "Save");
  edit.setAction(static_cast<int>(Verdict::deny));
  edit.save();
  EXPECT_EQ(env.rules.rules().front().id, first.id) << "an edited rule keeps its place";
  EXPECT_EQ(env.rules.rules().front().action, Verdict::deny);

  RuleEditorModel remove(&env, second, false);
  remove.deleteRule();
  EXPECT_EQ(env.rules.rules().size(), 2u);

  // A rule removed while its editor was open is added at the end on saving.
  RuleEditorModel vanished(&env, second, false);
  vanished.save();
  EXPECT_EQ(env.rules.rules().back().id, second.id);
}

TEST(RuleEditorModelTest, ExplainsTheDraftAndItsOverlap) {
  FakeRulesEnvironment env;
  env.addRule(AppMatcher::signedBy("com.example.Mail"), Verdict::allow);
  const Rule rule =
      env.addRule(AppMatcher::signedBy("com.example.Mail"), Verdict::deny, HostMatcher::exact("a.example.com"), 443);
  RuleEditorModel editor(&env, rule, false);
  EXPECT_EQ(editor.summarySentence(), "Deny Mail to a.example.com on port 443.");
  EXPECT_EQ(editor.scoreText(), "6 of 7");
  EXPECT_EQ(editor.overlapState(), RuleEditorModel::OverlapList);
  ASSERT_EQ(editor.overlapRows()->count(), 1);
  EXPECT_EQ(editor.overlapRows()->get(0).value("tag").toString(), "beats");
  EXPECT_EQ(editor.overlapRows()->get(0).value("hostText").toString(), "any host");
  editor.setEnabled(false);
  EXPECT_EQ(editor.overlapCaption(), "This rule is off, so it does not compete.");

  editor.setExpires(true);
  EXPECT_TRUE(editor.canSave()) << "expiry proposed an hour after the editor opened";
  env.clock->advanceNow(std::chrono::hours(2));
  editor.flush();
  EXPECT_EQ(editor.validationMessage(), "Expiry must be in the future.");
  editor.applyExpiryPreset(86400);
  EXPECT_TRUE(editor.canSave());
  EXPECT_EQ(editor.draft().expiresAt, env.now() + 86400);
}

TEST(RuleEditorModelTest, SuggestsSeenProgramsAndFillsFromAPick) {
  FakeRulesEnvironment env;
  Rule fresh;
  fresh.id = Uuid::random();
  fresh.app = AppMatcher::signedBy("");
  RuleEditorModel editor(&env, fresh, true);
  EXPECT_TRUE(editor.seenAppsEmpty());
  EXPECT_FALSE(editor.moveHighlight(1)) << "no list: the key passes on";

  env.logFlow("com.example.Beta", "b.example.com", 443, TransportProtocol::tcp, "TEAMB");
  env.logFlow("com.example.Alpha", "a.example.com", 443);
  editor.flush();
  EXPECT_FALSE(editor.seenAppsEmpty());
  editor.setTeamIdentifier("OLDTEAM");
  editor.setIdentifierFocused(true);
  ASSERT_TRUE(editor.showsSuggestions());
  EXPECT_EQ(editor.suggestions()->get(0).value("name").toString(), "Alpha");
  EXPECT_TRUE(editor.moveHighlight(-1));
  EXPECT_EQ(editor.highlight(), 1) << "up from the first wraps to the last";
  EXPECT_EQ(editor.suggestions()->get(1).value("fill").toInt(), static_cast<int>(Tone::SuggestionTint));
  EXPECT_EQ(editor.suggestions()->get(0).value("fill").toInt(), static_cast<int>(Tone::Clear));
  EXPECT_TRUE(editor.moveHighlight(1));
  EXPECT_EQ(editor.highlight(), 0);
  EXPECT_TRUE(editor.pickHighlighted());
  EXPECT_EQ(editor.signingIdentifier(), "com.example.Alpha");
  EXPECT_EQ(editor.teamIdentifier(), "") << "a program without team clears the team";
  EXPECT_FALSE(editor.identifierFocused());

  editor.setIdentifierFocused(true);
  editor.setSigningIdentifier("bet");
  ASSERT_EQ(editor.suggestions()->count(), 1);
  editor.pick(editor.suggestions()->get(0).value("key").toString());
  EXPECT_EQ(editor.signingIdentifier(), "com.example.Beta");
  EXPECT_EQ(editor.teamIdentifier(), "TEAMB");
  EXPECT_FALSE(editor.closeSuggestions()) << "closed already";
}

TEST(PrecedencePaneModelTest, SeedsAContestedFlowAndExplainsIt) {
  FakeRulesEnvironment env;
  PrecedencePaneModel empty(&env);
  empty.appeared();
  EXPECT_FALSE(empty.hasProbe());
  EXPECT_EQ(empty.appMenuTitle(), "App");
  EXPECT_FALSE(empty.appMenuEnabled());
  EXPECT_EQ(empty.port(), "443");

  env.addRule(AppMatcher::signedBy("com.example.Mail"), Verdict::allow);
  env.addRule(AppMatcher::signedBy("com.example.Mail"), Verdict::deny, HostMatcher::exact("imap.example.com"));
  env.logFlow("com.example.Mail", "imap.example.com", 993);
  env.logFlow("com.example.Other", "", 53, TransportProtocol::other);
  PrecedencePaneModel pane(&env);
  pane.appeared();
  ASSERT_TRUE(pane.hasProbe());
  EXPECT_EQ(pane.appMenuTitle(), "Mail");
  EXPECT_EQ(pane.headerLine(), "imap.example.com:993 tcp");
  EXPECT_EQ(pane.verdictTitle(), "Denied");
  EXPECT_EQ(pane.summary(), "2 rules match. The winner has specificity 4 and decides: Deny.");
  ASSERT_EQ(pane.candidates()->count(), 2);
  EXPECT_TRUE(pane.candidates()->get(0).value("wins").toBool());
  const auto tone = [&](int row, const char* key) {
    return static_cast<Tone>(pane.candidates()->get(row).value(key).toInt());
  };
  EXPECT_EQ(tone(0, "fill"), Tone::AccentTint) << "the winner stands out";
  EXPECT_EQ(tone(0, "ink"), Tone::Primary);
  EXPECT_EQ(tone(0, "programTone"), Tone::Secondary);
  EXPECT_EQ(tone(1, "fill"), Tone::Clear);
  EXPECT_EQ(tone(1, "ink"), Tone::Tertiary);
  EXPECT_EQ(tone(1, "programTone"), Tone::Tertiary);
  EXPECT_FALSE(pane.showsDefaultRow());

  pane.setPort("+x");
  EXPECT_EQ(pane.headerLine(), "imap.example.com:0 tcp");

  FilterSettings locked = env.rules.settings();
  locked.networkLock = true;
  env.rules.receiveSettings(locked);
  pane.flush();
  EXPECT_EQ(pane.summary(), "Network Lock is on, so this connection is cut whatever the rules say.");
  EXPECT_EQ(pane.defaultVerdictSentence(), "The default verdict applies. Network Lock is on and overrides every step.");

  pane.setPreferExactHost(false);
  ASSERT_FALSE(env.sentSettings.empty());
  EXPECT_FALSE(env.sentSettings.back().preferExactHost) << "the switch changes the filter's setting";
  pane.flush();
  EXPECT_EQ(pane.exactHostSentence().left(27), "It counts filled fields onl");
}

TEST(PrecedencePaneModelTest, ShowsAtMostEightCandidatesAndTheDefaultRow) {
  FakeRulesEnvironment env;
  env.logFlow("com.example.Mail", "imap.example.com", 993);
  PrecedencePaneModel pane(&env);
  pane.appeared();
  EXPECT_TRUE(pane.showsDefaultRow());
  EXPECT_EQ(pane.summary(), "No rule matches, so the default verdict Ask applies.");
  std::vector<Rule> rules;
  for (int i = 0; i < 12; ++i) env.addRule(AppMatcher::signedBy("com.example.Mail"), Verdict::allow, {}, {}, 1000 + i);
  pane.flush();
  EXPECT_EQ(pane.candidates()->count(), 8);
  EXPECT_EQ(pane.summary(), "12 rules match. The winner has specificity 0 and decides: Allow.");
}

TEST(GeekRulesModelTest, EachRowsExpiryHasTheToneOfItsUrgency) {
  FakeRulesEnvironment env;
  env.geek = true;
  struct Case {
    std::optional<double> expiresIn;
    Tone tone;
  };
  const Case cases[] = {{std::nullopt, Tone::Tertiary}, {86400, Tone::Primary}, {60, Tone::Amber}, {-10, Tone::Red}};
  std::vector<Rule> list;
  for (const Case& c : cases) {
    Rule rule;
    rule.id = Uuid::random();
    rule.app = AppMatcher::signedBy("com.example.Mail");
    rule.action = Verdict::allow;
    rule.createdAt = env.now() - 1000;
    if (c.expiresIn) rule.expiresAt = env.now() + *c.expiresIn;
    list.push_back(rule);
  }
  env.rules.receiveRules(list);
  GeekRulesModel geek(&env);
  geek.flush();
  ASSERT_EQ(geek.rows()->count(), static_cast<int>(std::size(cases)));
  for (const Case& c : cases) {
    const QString key = QString::fromStdString(list[&c - cases].id.text());
    bool found = false;
    for (int i = 0; i < geek.rows()->count(); ++i) {
      if (geek.rows()->get(i).value("key").toString() != key) continue;
      found = true;
      EXPECT_EQ(geek.rows()->get(i).value("expiryTone").toInt(), static_cast<int>(c.tone)) << "row " << i;
    }
    EXPECT_TRUE(found);
  }
}

TEST(GeekRulesModelTest, ListsInEvaluationOrderWithHitsAndSearch) {
  FakeRulesEnvironment env;
  env.geek = true;
  const Rule wide = env.addRule(AppMatcher::signedBy("com.example.Mail", "TEAMM"), Verdict::allow);
  const Rule narrow = env.addRule(AppMatcher::signedBy("com.example.Mail", "TEAMM"), Verdict::deny,
                                  HostMatcher::exact("ads.example.com"));
  env.logFlow("com.example.Mail", "ads.example.com", 443, TransportProtocol::tcp, "TEAMM");
  env.logFlow("com.example.Mail", "ads.example.com", 443, TransportProtocol::tcp, "TEAMM");
  env.logFlow("com.example.Mail", "imap.example.com", 993, TransportProtocol::tcp, "TEAMM");
  GeekRulesModel geek(&env);
  geek.flush();
  ASSERT_EQ(geek.rows()->count(), 2);
  EXPECT_EQ(geek.rows()->get(0).value("key").toString().toStdString(), narrow.id.text());
  EXPECT_EQ(geek.rows()->get(0).value("hits").toLongLong(), 2);
  EXPECT_EQ(geek.rows()->get(0).value("hitsHelp").toString(), "2 flows in the current log decided by this rule.");
  EXPECT_EQ(geek.rows()->get(1).value("hits").toLongLong(), 1);
  const auto tone = [&](int row, const char* key) {
    return static_cast<Tone>(geek.rows()->get(row).value(key).toInt());
  };
  EXPECT_EQ(tone(0, "hostTone"), Tone::Primary) << "a named host";
  EXPECT_EQ(tone(1, "hostTone"), Tone::Tertiary) << "any host";
  EXPECT_EQ(tone(0, "portTone"), Tone::Tertiary);
  EXPECT_EQ(tone(0, "protoTone"), Tone::Tertiary);
  EXPECT_EQ(tone(0, "hitsTone"), Tone::Primary);
  EXPECT_EQ(geek.footerCount(), "2 rules, listed in evaluation order");
  EXPECT_EQ(geek.footerTally(), "2 active, 0 disabled, 0 expired");

  geek.setSearch("teamm");
  geek.flush();
  EXPECT_EQ(geek.rows()->count(), 2) << "a team is found through the program detail";
  geek.setSearch("nothing");
  geek.flush();
  EXPECT_EQ(geek.overlay(), GeekRulesModel::OverlayNoMatches);
  EXPECT_EQ(geek.overlaySymbol(), "magnifyingglass");
  EXPECT_EQ(geek.footerCount(), "2 rules, listed in evaluation order");

  // A reveal of a hidden rule clears the search and selects only it.
  geek.select(QString::fromStdString(wide.id.text()), false);
  env.setPendingRuleReveal(narrow.id);
  EXPECT_FALSE(env.reveal);
  EXPECT_EQ(env.search, "");
  EXPECT_EQ(geek.selection(), QStringList{QString::fromStdString(narrow.id.text())});
  EXPECT_EQ(geek.scrollTarget(), 0);

  const QVariantMap menu = geek.menuFor(QString::fromStdString(narrow.id.text()));
  EXPECT_TRUE(menu.value("single").toBool());
  EXPECT_EQ(menu.value("toggleTitle").toString(), "Disable");
  EXPECT_EQ(menu.value("deleteTitle").toString(), "Delete Rule");

  geek.setEnabled(QString::fromStdString(narrow.id.text()), false);
  geek.flush();
  EXPECT_TRUE(geek.rows()->get(0).value("dimmed").toBool()) << "listed in its place, dimmed";
  EXPECT_EQ(geek.rows()->get(0).value("hits").toLongLong(), 0) << "a disabled rule counts nothing";
  EXPECT_EQ(geek.rows()->get(1).value("hits").toLongLong(), 3);

  geek.deleteRules({QString::fromStdString(narrow.id.text())});
  EXPECT_TRUE(geek.selection().isEmpty());
  EXPECT_EQ(env.rules.rules().size(), 1u);
  geek.deleteRules({});
  EXPECT_EQ(env.rules.rules().size(), 1u);
}

TEST(GeekRulesModelTest, EverythingElseFollowsTheRestrictions) {
  FakeRulesEnvironment env;
  GeekRulesModel geek(&env);
  EXPECT_EQ(geek.overlay(), GeekRulesModel::OverlayNoRules);
  EXPECT_EQ(geek.overlaySymbol(), "list.bullet.rectangle");
  EXPECT_EQ(geek.noRulesDescription(), "Every flow falls through to the default verdict, currently Ask.");
  FilterSettings travel = env.rules.settings();
  travel.travelMode = true;
  env.rules.receiveSettings(travel);
  EXPECT_EQ(geek.everythingElseVerdict(), static_cast<int>(Verdict::deny));
  EXPECT_EQ(geek.everythingElseCaption(), "Travel Mode forces Deny");

  geek.startNewRule();
  ASSERT_NE(geek.editor(), nullptr);
  EXPECT_TRUE(geek.editor()->title() == "New Rule");
  geek.editor()->cancel();
  QCoreApplication::processEvents();
  EXPECT_EQ(geek.editor(), nullptr);
  EXPECT_TRUE(env.sentRules.empty()) << "a cancelled editor sends nothing";
}

TEST(SimpleRulesModelTest, WholeProgramRulesAndTheRest) {
  FakeRulesEnvironment env;
  const Rule allowed = env.addRule(AppMatcher::signedBy("com.example.Mail"), Verdict::allow);
  const Rule blocked = env.addRule(AppMatcher::path("/usr/bin/curl"), Verdict::deny);
  env.addRule(AppMatcher::any(), Verdict::ask);
  const Rule hosted = env.addRule(AppMatcher::any(), Verdict::deny, HostMatcher::suffix("ads.example"));
  env.logFlow("com.example.Mail", "imap.example.com", 993);
  env.logFlow("com.example.Mail", "imap.example.com", 993);
  SimpleRulesModel simple(&env);
  ASSERT_EQ(simple.allowed()->count(), 1);
  EXPECT_EQ(simple.allowed()->get(0).value("appName").toString(), "Mail");
  EXPECT_EQ(simple.allowed()->get(0).value("usageLine").toString(), "Used 2 times");
  ASSERT_EQ(simple.blocked()->count(), 1);
  EXPECT_EQ(simple.blocked()->get(0).value("appName").toString(), "curl");
  EXPECT_EQ(simple.noteText(), "2 more detailed rules are (per server or port) visible in Geek mode.");

  env.setPendingRuleReveal(blocked.id);
  EXPECT_EQ(simple.highlighted().toStdString(), blocked.id.text());
  EXPECT_FALSE(env.reveal);
  EXPECT_FALSE(env.geek);

  env.setPendingRuleReveal(hosted.id);
  EXPECT_TRUE(env.geek) << "a rule the simple lists do not show goes to geek mode";
  EXPECT_EQ(env.reveal, hosted.id) << "and the request stays for the geek table";

  simple.setEnabled(QString::fromStdString(allowed.id.text()), false);
  simple.flush();
  EXPECT_EQ(simple.allowed()->get(0).value("usageLine").toString(), "Turned off");
  simple.remove(QString::fromStdString(allowed.id.text()));
  simple.flush();
  EXPECT_EQ(simple.allowed()->count(), 0);
}

}  // namespace
}  // namespace corvane
