#include <gtest/gtest.h>

#include <QQuickItem>
#include <fstream>

#include "RulesTestSupport.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/rules/RulesViewModel.hpp"
#include "corvane/shared/ruletools/RulesFile.hpp"

namespace corvane {
namespace {

using testing::FakeRulesEnvironment;
using testing::ViewHarness;

QString textOf(ViewHarness& view, const char* name) { return view.property(name, "text").toString(); }

// The window and the view in it at one size.
void resize(ViewHarness& view, int width, int height) {
  view.window()->resize(width, height);
  view.root()->setProperty("width", width);
  view.root()->setProperty("height", height);
  view.settle();
}

// The confirm button of a restriction control's dialog, which lives on the window's overlay.
QQuickItem* confirmButton(QQuickItem* control) {
  QObject* dialog = control ? control->findChild<QObject*>("restrictionDialog") : nullptr;
  if (!dialog || !dialog->property("visible").toBool()) return nullptr;
  auto* content = dialog->property("contentItem").value<QQuickItem*>();
  return content ? content->findChild<QQuickItem*>("restrictionConfirm") : nullptr;
}

TEST(RulesViewsTest, GeekTableRestrictionAndPrecedence) {
  FakeRulesEnvironment env;
  env.geek = true;
  env.addRule(AppMatcher::signedBy("com.example.Mail"), Verdict::allow);
  env.addRule(AppMatcher::signedBy("com.example.Mail"), Verdict::deny, HostMatcher::exact("ads.example.com"), 443);
  env.logFlow("com.example.Mail", "ads.example.com", 443);
  RulesViewModel rules(&env);
  ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Rules", "RulesView", {{"model", QVariant::fromValue<QObject*>(&rules)}}));
  resize(view, 980, 640);
  EXPECT_EQ(textOf(view, "footerCount"), "2 rules, listed in evaluation order");
  EXPECT_EQ(textOf(view, "everythingElseCaption"), "default verdict, applies when no rule matches");
  EXPECT_EQ(view.property("ruleRow0", "key").toString().toStdString(), env.rules.rules()[1].id.text());
  view.grab("rules-geek-view.png");

  // Network Lock from the toolbar: a dialog first, the settings only on confirming.
  auto* lock = view.find<QQuickItem>("toolbarLock");
  ASSERT_NE(lock, nullptr);
  ASSERT_TRUE(view.click(lock->findChild<QQuickItem*>("restrictionToggleButton")));
  view.settle();
  EXPECT_TRUE(rules.geekRules()->lock()->confirming());
  EXPECT_TRUE(env.sentSettings.empty());
  ASSERT_NE(confirmButton(lock), nullptr);
  ASSERT_TRUE(view.click(confirmButton(lock)));
  view.settle();
  ASSERT_EQ(env.sentSettings.size(), 1u);
  EXPECT_TRUE(env.sentSettings.back().networkLock);
  rules.geekRules()->flush();
  view.settle();
  EXPECT_EQ(textOf(view, "everythingElseCaption"), "Network Lock cuts everything");

  ASSERT_TRUE(view.click("howPrecedenceWorks"));
  view.settle();
  ASSERT_NE(view.find<QQuickItem>("precedencePane"), nullptr);
  EXPECT_EQ(textOf(view, "exampleSummary"), "Network Lock is on, so this connection is cut whatever the rules say.");
  EXPECT_EQ(view.property("exampleVerdict", "title").toString(), "Denied");
  view.grab("rules-precedence-view.png");
  ASSERT_TRUE(view.click("backToRules"));
  view.settle();
  EXPECT_FALSE(rules.geekRules()->showsPrecedence());
}

TEST(RulesViewsTest, EditorShowsWhyItCannotSave) {
  FakeRulesEnvironment env;
  env.geek = true;
  RulesViewModel rules(&env);
  ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Rules", "RulesView", {{"model", QVariant::fromValue<QObject*>(&rules)}}));
  resize(view, 980, 640);
  EXPECT_EQ(textOf(view, "overlayTitle"), "No rules");
  ASSERT_TRUE(view.click("overlayNewRule"));
  view.settle();
  ASSERT_NE(view.find<QQuickItem>("ruleEditor"), nullptr);
  EXPECT_EQ(textOf(view, "editorTitle"), "New Rule");
  EXPECT_FALSE(view.property("primaryButton", "enabled").toBool());
  EXPECT_EQ(textOf(view, "validationMessage"), "Enter a signing identifier, for example deb.firefox.firefox.");
  EXPECT_EQ(textOf(view, "summarySentence"), "Allow this app to any host.");
  EXPECT_TRUE(view.property("appCaption", "visible").toBool()) << "no program seen yet";
  EXPECT_FALSE(view.property("deleteButton", "visible").toBool());
  view.grab("rules-editor-view.png");

  rules.geekRules()->editor()->setSigningIdentifier("com.example.Mail");
  view.settle();
  EXPECT_TRUE(view.property("primaryButton", "enabled").toBool());
  ASSERT_TRUE(view.click("primaryButton"));
  view.settle(20);
  EXPECT_EQ(env.rules.rules().size(), 1u);
  EXPECT_EQ(view.find<QQuickItem>("ruleEditor"), nullptr) << "the sheet closes on saving";
}

TEST(RulesViewsTest, TheIdentifierFieldTakesReturnAndEscapeWhileItListsPrograms) {
  FakeRulesEnvironment env;
  env.geek = true;
  env.logFlow("com.example.Alpha", "a.example.com", 443, TransportProtocol::tcp, "TEAMA");
  env.logFlow("com.example.Beta", "b.example.com", 443);
  RulesViewModel rules(&env);
  ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Rules", "RulesView", {{"model", QVariant::fromValue<QObject*>(&rules)}}));
  resize(view, 980, 640);
  rules.geekRules()->startNewRule();
  view.settle();
  ASSERT_TRUE(view.click("identifierInput"));
  ASSERT_TRUE(view.property("suggestionList", "visible").toBool());
  view.key(Qt::Key_Up);  // from Alpha, the first by name, it wraps to Beta, the last
  view.key(Qt::Key_Return);
  view.settle();
  RuleEditorModel* editor = rules.geekRules()->editor();
  ASSERT_NE(editor, nullptr) << "Return picked the program; it did not save and close the sheet";
  EXPECT_EQ(editor->signingIdentifier(), "com.example.Beta");
  EXPECT_TRUE(env.sentRules.empty());
  EXPECT_FALSE(view.property("suggestionList", "visible").toBool());

  ASSERT_TRUE(view.click("identifierInput"));
  ASSERT_TRUE(view.property("suggestionList", "visible").toBool());
  view.key(Qt::Key_Escape);
  view.settle();
  EXPECT_NE(rules.geekRules()->editor(), nullptr) << "Escape only closed the list";
  EXPECT_FALSE(view.property("suggestionList", "visible").toBool());
  view.key(Qt::Key_Escape);
  view.settle(20);
  EXPECT_EQ(rules.geekRules()->editor(), nullptr) << "then Escape cancels the sheet";
  EXPECT_TRUE(env.sentRules.empty());
}

TEST(RulesViewsTest, SimpleListsAndTheSwitchToGeek) {
  FakeRulesEnvironment env;
  env.addRule(AppMatcher::signedBy("com.example.Mail"), Verdict::allow);
  env.addRule(AppMatcher::any(), Verdict::deny, HostMatcher::suffix("ads.example"));
  RulesViewModel rules(&env);
  ViewHarness view(AppearanceValues{.dark = true});
  ASSERT_TRUE(view.load("Corvane.Rules", "RulesView", {{"model", QVariant::fromValue<QObject*>(&rules)}}));
  resize(view, 900, 640);
  EXPECT_EQ(textOf(view, "detailedNoteText"), "1 more detailed rule is (per server or port) visible in Geek mode.");
  EXPECT_EQ(view.property("usageLine", "text").toString(), "Not used yet");
  view.grab("rules-simple-view.png");

  // Travel Mode from the panel's switch: confirmed, then off again at once.
  auto* travel = view.find<QQuickItem>("travelControl");
  ASSERT_NE(travel, nullptr);
  ASSERT_TRUE(view.click(travel->findChild<QQuickItem*>("restrictionSwitch")));
  view.settle();
  ASSERT_TRUE(rules.simpleRules()->travel()->confirming());
  ASSERT_NE(confirmButton(travel), nullptr);
  ASSERT_TRUE(view.click(confirmButton(travel)));
  view.settle();
  ASSERT_EQ(env.sentSettings.size(), 1u);
  EXPECT_TRUE(env.sentSettings.back().travelMode);
  ASSERT_TRUE(view.click(travel->findChild<QQuickItem*>("restrictionSwitch")));
  view.settle();
  ASSERT_EQ(env.sentSettings.size(), 2u);
  EXPECT_FALSE(env.sentSettings.back().travelMode);

  ASSERT_TRUE(view.click("switchToGeek"));
  view.settle(20);
  EXPECT_TRUE(env.geek);
  EXPECT_TRUE(rules.geek());
  EXPECT_NE(view.find<QQuickItem>("geekRules"), nullptr);
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(RulesViewsTest, TheToolbarsRulesFileTheImportEntryAndTheOrganisationsRules) {
  FakeRulesEnvironment env;
  env.glow = true;
  env.managed = true;
  env.rules.setOrganizationRules(
      {testing::rule(AppMatcher::path("/usr/bin/curl"), Verdict::deny, HostMatcher::suffix("tracker.example"))});
  env.importFile = env.folder.path() / "missing.json";
  RulesViewModel rules(&env);
  for (bool dark : {false, true}) {
    ViewHarness view(AppearanceValues{.dark = dark});
    ASSERT_TRUE(view.load("Corvane.Rules", "RulesView", {{"model", QVariant::fromValue<QObject*>(&rules)}}));
    resize(view, 980, 720);
    EXPECT_EQ(view.property("presetsMenu", "title").toString(), "Presets");
    EXPECT_EQ(view.property("fileMenu", "title").toString(), "File");
    EXPECT_TRUE(view.property("rulesImportEntry", "visible").toBool());
    EXPECT_EQ(textOf(view, "rulesImportEntryTitle"), "No rules yet");
    EXPECT_TRUE(view.property("organizationRulesBox", "visible").toBool());
    EXPECT_EQ(textOf(view, "organizationRuleSummary"), "Deny curl *.tracker.example");
    view.grab(dark ? "rules-simple-actions-dark.png" : "rules-simple-actions-light.png");

    // The entry's button opens the panel; a file that is not there is said in the alert.
    ASSERT_TRUE(view.click("rulesImportEntryButton"));
    view.settle();
    EXPECT_EQ(env.importPanels, dark ? 2 : 1);
    auto* notice = view.find<QObject>("rulesNoticeDialog");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->property("visible").toBool());
    EXPECT_EQ(notice->property("title").toString(), "Import failed");
    view.grab(dark ? "rules-import-failed-dark.png" : "rules-import-failed-light.png");
    rules.simpleRules()->actions()->dismissNotice();
    view.settle();
    EXPECT_FALSE(notice->property("visible").toBool());
  }

  // A rules file: the confirmation, and Merge takes its rule in.
  {
    const std::filesystem::path file = env.folder.path() / "corvane-rules.json";
    std::ofstream(file) << *encodeRulesFile({testing::rule(AppMatcher::signedBy("com.example.Mail"), Verdict::allow)});
    env.importFile = file;
    ViewHarness view;
    ASSERT_TRUE(view.load("Corvane.Rules", "RulesView", {{"model", QVariant::fromValue<QObject*>(&rules)}}));
    resize(view, 980, 720);
    ASSERT_TRUE(view.click("rulesImportEntryButton"));
    view.settle();
    auto* dialog = view.find<QObject>("rulesImportDialog");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->property("visible").toBool());
    EXPECT_FALSE(dialog->property("title").toString().isEmpty());
    view.grab("rules-import-confirm-light.png");
    auto* content = dialog->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(view.click(content->findChild<QQuickItem*>("rulesImportMerge")));
    view.settle();
    EXPECT_FALSE(dialog->property("visible").toBool());
    ASSERT_EQ(env.rules.rules().size(), 1u);
    EXPECT_EQ(env.rules.rules()[0].app, AppMatcher::signedBy("com.example.Mail"));
    EXPECT_EQ(view.find<QObject>("rulesNoticeDialog")->property("title").toString(), "Rules merged");
    rules.simpleRules()->actions()->dismissNotice();
  }

  // Classic geek: the menus in the toolbar, no entry, and no organisation box once unmanaged.
  env.glow = false;
  env.setRulesManaged(false);
  env.switchToGeekMode();
  ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Rules", "RulesView", {{"model", QVariant::fromValue<QObject*>(&rules)}}));
  resize(view, 980, 640);
  ASSERT_NE(rules.geekRules(), nullptr);
  EXPECT_EQ(view.property("fileMenu", "title").toString(), "File");
  EXPECT_FALSE(view.property("rulesImportEntry", "visible").toBool());
  EXPECT_FALSE(view.property("organizationRulesBox", "visible").toBool());
  view.grab("rules-geek-actions.png");

  // Glow geek: the entry above the table.
  env.glow = true;
  RulesViewModel glowRules(&env);
  ViewHarness glowView(AppearanceValues{.dark = true});
  ASSERT_TRUE(glowView.load("Corvane.Rules", "RulesView", {{"model", QVariant::fromValue<QObject*>(&glowRules)}}));
  resize(glowView, 980, 640);
  EXPECT_TRUE(glowView.property("rulesImportEntry", "visible").toBool());
  EXPECT_EQ(textOf(glowView, "rulesImportEntryTitle"), "Import rules");
  glowView.grab("rules-geek-glow-actions-dark.png");
}

}  // namespace
}  // namespace corvane
