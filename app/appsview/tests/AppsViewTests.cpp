// The Apps section offscreen: the list of programs with its search and empty states, the arrow
// keys, the reveal handshake, a server row's menu setting and removing the rule for its host, the
// rules column's switch, removal, editor and reveal, and the app-wide verdict control.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>
#include <mutex>

#include "AppsTestSupport.hpp"
#include "QtTestSupport.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/appsview/AppsViewModel.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"

namespace corvane {
namespace {

using testing::FakeAppsEnvironment;
using testing::ViewHarness;

const std::string firefoxKey = "signed:deb.firefox-esr.firefox-esr|";
const std::string curlKey = "path:/usr/bin/curl";
const std::string spotifyKey = "signed:com.spotify.client|SPOTIFY1";

struct AppsView : ::testing::Test {
  AppsView() {
    // Oldest first: the list shows the latest first.
    env.logFlow("/opt/spotify/spotify", "spclient.wg.spotify.com", 443, Verdict::allow, "com.spotify.client",
                "SPOTIFY1", 30);
    env.logFlow("/usr/bin/curl", "deb.debian.org", 80, Verdict::deny, {}, {}, 20);
    env.logFlow("/usr/bin/curl", "deb.debian.org", 443, Verdict::allow, {}, {}, 15);
    env.logFlow("/usr/bin/curl", "example.org", 443, Verdict::allow, {}, {}, 12);
    env.logFlow("/usr/lib/firefox-esr/firefox-esr", "www.mozilla.org", 443, Verdict::allow,
                "deb.firefox-esr.firefox-esr", {}, 10);
  }

  bool load() {
    if (!view.load("Corvane.Appsview", "AppsView", {{"model", QVariant::fromValue(&model)}})) return false;
    view.window()->resize(1100, 760);
    layOut();
    return true;
  }
  void refresh() {
    model.flush();
    layOut();
  }
  // Events first, then a frame: the layouts place their items before a click aims at them.
  void layOut() {
    view.settle();
    (void)view.grabImage();
    view.settle();
  }
  QString text(const QString& name) { return view.property(name, "text").toString(); }
  bool visible(const QString& name) {
    QQuickItem* item = view.find(name);
    return item && item->isVisible();
  }

  FakeAppsEnvironment env;
  AppsViewModel model{&env};
  ViewHarness view;
};

TEST_F(AppsView, ListsProgramsLatestFirstAndSelectsTheFirstOnAppear) {
  ASSERT_TRUE(load());
  ASSERT_EQ(model.apps()->count(), 3);
  EXPECT_EQ(model.apps()->get(0).value("key").toString().toStdString(), firefoxKey);
  EXPECT_EQ(model.apps()->get(1).value("key").toString().toStdString(), curlKey);
  EXPECT_EQ(model.selection().toStdString(), firefoxKey);
  EXPECT_EQ(text(QString::fromStdString("appSummary_" + curlKey)), "3 connections, 2 servers");
  EXPECT_EQ(text(QString::fromStdString("appDenied_" + curlKey)), "1");
  EXPECT_FALSE(visible(QString::fromStdString("appDenied_" + firefoxKey)));
  EXPECT_EQ(text("detailName"), "firefox-esr");
  EXPECT_EQ(text("detailPath"), "/usr/lib/firefox-esr/firefox-esr");

  // A new flow of a new program puts it on top, live.
  env.logFlow("/usr/bin/thunderbird", "imap.example.net", 993, Verdict::ask);
  refresh();
  ASSERT_EQ(model.apps()->count(), 4);
  EXPECT_EQ(model.apps()->get(0).value("name").toString(), "thunderbird");
  EXPECT_EQ(model.selection().toStdString(), firefoxKey);
  view.grab("apps-view.png");
}

TEST_F(AppsView, TheDetailShowsAFileNamesHiddenCharactersEscaped) {
  const std::string spoof = "/home/mallory/\u202Exofrif\nSigned, team Mozilla Corporation";
  env.logFlow(spoof, "example.org", 443, Verdict::allow, {}, {}, 1);
  ASSERT_TRUE(load());
  model.select(QString::fromStdString("path:" + spoof));
  refresh();
  EXPECT_EQ(text("detailName").toStdString(), "\\u202Exofrif\\nSigned, team Mozilla Corporation");
  EXPECT_EQ(text("detailPath").toStdString(), "/home/mallory/\\u202Exofrif\\nSigned, team Mozilla Corporation");
  // The icon is still looked up by the real path.
  EXPECT_EQ(model.detail()->path().toStdString(), spoof);
}

TEST_F(AppsView, TheSearchFiltersNamesAndIdentifiersAndKeepsAHiddenSelection) {
  ASSERT_TRUE(load());
  model.select(QString::fromStdString(curlKey));
  view.settle();
  ASSERT_TRUE(view.click("searchInput"));
  view.type("SPOT");
  view.settle();
  EXPECT_EQ(model.query(), "SPOT");
  ASSERT_EQ(model.apps()->count(), 1);
  EXPECT_EQ(model.apps()->get(0).value("key").toString().toStdString(), spotifyKey);
  // The selected curl is hidden: the placeholder, but the selection stays.
  EXPECT_TRUE(visible("selectApp"));
  EXPECT_EQ(text("selectTitle"), "Select an app");
  EXPECT_EQ(model.selection().toStdString(), curlKey);

  model.setQuery("com.spotify.cl");  // the signing identifier
  view.settle();
  EXPECT_EQ(model.apps()->count(), 1);
  model.setQuery("nothing like it");
  view.settle();
  EXPECT_TRUE(visible("noApps"));
  EXPECT_EQ(text("noAppsTitle"), "No apps yet");
  model.setQuery("");
  view.settle();
  EXPECT_FALSE(visible("noApps"));
  EXPECT_EQ(model.apps()->count(), 3);
  EXPECT_FALSE(visible("selectApp"));
  EXPECT_EQ(text("detailName"), "curl");
}

TEST_F(AppsView, ArrowKeysMoveTheSelectionAndHoldAtTheEnds) {
  ASSERT_TRUE(load());
  ASSERT_TRUE(view.click(QString::fromStdString("appRow_" + curlKey)));
  EXPECT_EQ(model.selection().toStdString(), curlKey);
  view.key(Qt::Key_Down);
  EXPECT_EQ(model.selection().toStdString(), spotifyKey);
  view.key(Qt::Key_Down);
  EXPECT_EQ(model.selection().toStdString(), spotifyKey);
  view.key(Qt::Key_Up);
  view.key(Qt::Key_Up);
  view.key(Qt::Key_Up);
  EXPECT_EQ(model.selection().toStdString(), firefoxKey);
  view.settle();
  EXPECT_EQ(text("detailName"), "firefox-esr");
}

TEST(AppsViewEmpty, AnEmptyLogShowsBothPlaceholdersAndKeysDoNothing) {
  FakeAppsEnvironment env;
  AppsViewModel model(&env);
  ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Appsview", "AppsView", {{"model", QVariant::fromValue(&model)}}));
  view.settle();
  EXPECT_TRUE(view.find("noApps")->isVisible());
  EXPECT_TRUE(view.find("selectApp")->isVisible());
  view.key(Qt::Key_Down);
  EXPECT_EQ(model.selection(), "");
  EXPECT_EQ(model.detail(), nullptr);
}

TEST_F(AppsView, ARevealSelectsTheProgramClearsAHidingSearchAndConsumesTheRequest) {
  ASSERT_TRUE(load());
  model.setQuery("firefox");
  env.setPendingAppReveal(curlKey);
  view.settle();
  EXPECT_EQ(env.pending, std::nullopt);
  EXPECT_EQ(model.query(), "");
  EXPECT_EQ(model.selection().toStdString(), curlKey);
  EXPECT_EQ(text("detailName"), "curl");

  // A search that shows the program stays.
  model.setQuery("spot");
  env.setPendingAppReveal(spotifyKey);
  EXPECT_EQ(model.query(), "spot");
  EXPECT_EQ(model.selection().toStdString(), spotifyKey);

  // A program not in the log: selected, with the placeholder.
  env.setPendingAppReveal("path:/usr/bin/gone");
  view.settle();
  EXPECT_EQ(env.pending, std::nullopt);
  EXPECT_EQ(model.selection(), "path:/usr/bin/gone");
  EXPECT_TRUE(visible("selectApp"));
}

TEST(AppsViewReveal, ARequestLeftBeforeTheSectionAppearsWinsOverTheFirstProgram) {
  FakeAppsEnvironment env;
  env.logFlow("/usr/bin/curl", "example.org", 443, Verdict::allow, {}, {}, 5);
  env.logFlow("/usr/bin/wget", "ftp.gnu.org", 443, Verdict::allow);
  env.pending = curlKey;
  AppsViewModel model(&env);
  model.appear();
  EXPECT_EQ(model.selection().toStdString(), curlKey);
  EXPECT_EQ(env.pending, std::nullopt);
}

TEST(AppsViewReveal, AHiddenSectionLeavesTheRequestAndItsListAloneUntilItAppears) {
  FakeAppsEnvironment env;
  env.logFlow("/usr/bin/curl", "example.org", 443, Verdict::allow, {}, {}, 5);
  AppsViewModel model(&env);
  model.appear();
  model.disappear();
  env.logFlow("/usr/bin/wget", "ftp.gnu.org", 443, Verdict::allow);
  env.setPendingAppReveal("path:/usr/bin/wget");
  model.flush();
  EXPECT_EQ(model.apps()->count(), 1);
  EXPECT_EQ(env.pending, "path:/usr/bin/wget");
  model.appear();
  EXPECT_EQ(model.apps()->count(), 2);
  EXPECT_EQ(model.selection(), "path:/usr/bin/wget");
  EXPECT_EQ(env.pending, std::nullopt);
}

TEST(AppsViewDemo, DemoModeOpensAtTheProgramItsStagingTextNames) {
  FakeAppsEnvironment env;
  env.logFlow("/usr/bin/thunderbird", "imap.example.net", 993, Verdict::allow, {}, {}, 5);
  env.logFlow("/usr/bin/curl", "example.org", 443, Verdict::allow);
  env.demo = true;
  env.demoName = "thunderbird";
  AppsViewModel named(&env);
  named.appear();
  EXPECT_EQ(named.selection(), "path:/usr/bin/thunderbird");
  env.demoName = "slack";
  AppsViewModel unknown(&env);
  unknown.appear();
  EXPECT_EQ(unknown.selection().toStdString(), curlKey);
}

TEST_F(AppsView, AServerRowsMenuAllowsBlocksAndRemovesTheRuleForItsHost) {
  ASSERT_TRUE(load());
  model.select(QString::fromStdString(curlKey));
  layOut();
  const QString host = "deb.debian.org";
  EXPECT_EQ(view.property("serversTitle", "title").toString(), "Servers");
  ASSERT_TRUE(view.click("serverMenu_" + host));
  layOut();
  ASSERT_TRUE(view.click("allowHost_" + host));
  view.settle();
  ASSERT_EQ(env.rules().size(), 1u);
  EXPECT_EQ(env.rules()[0].app, AppMatcher::path("/usr/bin/curl"));
  EXPECT_EQ(env.rules()[0].host, HostMatcher::exact(host.toStdString()));
  EXPECT_EQ(env.rules()[0].action, Verdict::allow);
  ASSERT_EQ(env.base.sentRules.size(), 1u);
  refresh();

  // The menu opens with Allow off and the remove item added.
  ASSERT_TRUE(view.click("serverMenu_" + host));
  layOut();
  EXPECT_FALSE(view.property("allowHost_" + host, "enabled").toBool());
  EXPECT_TRUE(view.property("denyHost_" + host, "enabled").toBool());
  ASSERT_TRUE(view.find("removeHost_" + host));
  ASSERT_TRUE(view.click("denyHost_" + host));
  refresh();
  ASSERT_EQ(env.rules().size(), 1u);
  EXPECT_EQ(env.rules()[0].action, Verdict::deny);

  ASSERT_TRUE(view.click("serverMenu_" + host));
  layOut();
  EXPECT_FALSE(view.property("denyHost_" + host, "enabled").toBool());
  ASSERT_TRUE(view.click("removeHost_" + host));
  refresh();
  EXPECT_TRUE(env.rules().empty());
  EXPECT_EQ(env.base.sentRules.size(), 3u);
  ASSERT_TRUE(view.click("serverMenu_" + host));
  layOut();
  EXPECT_EQ(view.find("removeHost_" + host), nullptr);
  EXPECT_TRUE(view.property("allowHost_" + host, "enabled").toBool());
}

TEST_F(AppsView, TheRulesColumnListsTheProgramsRulesAndChangesThemThroughTheRulesClient) {
  const Rule wide = testing::rule(AppMatcher::path("/usr/bin/curl"), Verdict::deny);
  const Rule anyApp = testing::rule(AppMatcher::any(), Verdict::deny, HostMatcher::suffix("tracker.example"));
  const Rule otherApp = testing::rule(AppMatcher::path("/usr/bin/wget"), Verdict::allow);
  env.holdRules({wide, anyApp, otherApp});
  env.setGeek(true);
  ASSERT_TRUE(load());
  model.select(QString::fromStdString(curlKey));
  refresh();
  const QString wideId = QString::fromStdString(wide.id.text());
  EXPECT_EQ(view.property("rulesTitle", "detail").toString(), "2");
  EXPECT_EQ(text("ruleHost_" + wideId), "Any host");
  EXPECT_EQ(view.property("ruleTag_" + wideId, "title").toString(), "Deny");
  EXPECT_EQ(text("ruleExpiry_" + wideId), "expires never");
  EXPECT_TRUE(view.find("ruleRow_" + QString::fromStdString(anyApp.id.text())));
  EXPECT_FALSE(view.find("ruleRow_" + QString::fromStdString(otherApp.id.text())));
  EXPECT_EQ(view.property("serversTitle", "title").toString(), "Hosts");
  EXPECT_TRUE(visible("pulsePanel"));

  // The switch turns the rule off in place.
  ASSERT_TRUE(view.click("ruleSwitch_" + wideId));
  refresh();
  ASSERT_EQ(env.rules().size(), 3u);
  EXPECT_EQ(env.rules()[0].id, wide.id);
  EXPECT_FALSE(env.rules()[0].enabled);

  // Edit opens the editor on the stored rule; New Rule... on a new one.
  ASSERT_TRUE(view.click("ruleEdit_" + wideId));
  view.settle();
  ASSERT_NE(model.detail()->editor(), nullptr);
  EXPECT_FALSE(model.detail()->editor()->isNew());
  EXPECT_TRUE(visible("ruleEditor"));
  model.detail()->editor()->cancel();
  view.settle();
  EXPECT_EQ(model.detail()->editor(), nullptr);
  ASSERT_TRUE(view.click("newRule"));
  view.settle();
  ASSERT_NE(model.detail()->editor(), nullptr);
  EXPECT_TRUE(model.detail()->editor()->isNew());
  model.detail()->editor()->cancel();
  view.settle();

  // The row's context menu: Show in Rules; then the remove button.
  QQuickItem* row = view.find("ruleRow_" + wideId);
  ASSERT_NE(row, nullptr);
  const QPoint inRow = row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint();
  QTest::mouseClick(view.window(), Qt::RightButton, Qt::NoModifier, inRow);
  layOut();
  ASSERT_TRUE(view.click("showInRules_" + wideId));
  EXPECT_EQ(env.revealedRules, std::vector<Uuid>{wide.id});
  ASSERT_TRUE(view.click("ruleRemove_" + wideId));
  refresh();
  EXPECT_EQ(env.rules().size(), 2u);
  EXPECT_EQ(view.property("rulesTitle", "detail").toString(), "1");
}

TEST_F(AppsView, AProgramWithoutRulesSaysWhatDecidesInTheModesWords) {
  ASSERT_TRUE(load());
  model.select(QString::fromStdString(curlKey));
  refresh();
  EXPECT_EQ(text("noRules"), "Corvane asks you, or uses the default, when this app connects.");
  FilterSettings settings = env.filterSettings().settings();
  settings.defaultVerdict = Verdict::allow;
  settings.travelMode = true;
  env.filterSettings().updateSettings(settings);
  env.setGeek(true);
  refresh();
  EXPECT_EQ(text("noRules"), "No rules match this app. The default verdict Deny applies.");
}

TEST_F(AppsView, TheWholeAppControlReplacesTheProgramsAppWideRules) {
  const Rule allowAll = testing::rule(AppMatcher::path("/usr/bin/curl"), Verdict::allow);
  Rule disabledDeny = testing::rule(AppMatcher::path("/usr/bin/curl"), Verdict::deny);
  disabledDeny.enabled = false;
  const Rule perHost =
      testing::rule(AppMatcher::path("/usr/bin/curl"), Verdict::allow, HostMatcher::exact("example.org"));
  env.holdRules({allowAll, disabledDeny, perHost});
  ASSERT_TRUE(load());
  model.select(QString::fromStdString(curlKey));
  refresh();
  EXPECT_EQ(view.property("wholeApp", "selection").toInt(), static_cast<int>(Verdict::allow));
  // Simple words: the deny segment says Block; the order is Allow, Ask, Deny.
  EXPECT_EQ(text("segmentTitle2"), "Block");

  ASSERT_TRUE(view.click("segment2"));
  refresh();
  ASSERT_EQ(env.rules().size(), 2u);
  EXPECT_EQ(env.rules()[0].id, perHost.id);
  EXPECT_EQ(env.rules()[1].action, Verdict::deny);
  EXPECT_TRUE(env.rules()[1].enabled);
  EXPECT_EQ(view.property("wholeApp", "selection").toInt(), static_cast<int>(Verdict::deny));
  EXPECT_EQ(model.apps()->get(model.apps()->indexOf(QString::fromStdString(curlKey))).value("verdict").toInt(),
            static_cast<int>(Verdict::deny));

  ASSERT_TRUE(view.click("segment1"));  // Ask: no app-wide rule
  refresh();
  ASSERT_EQ(env.rules().size(), 1u);
  EXPECT_EQ(env.rules()[0].id, perHost.id);
  EXPECT_EQ(view.property("wholeApp", "selection").toInt(), static_cast<int>(Verdict::ask));
}

TEST_F(AppsView, TheFiguresAndServersFollowTheProgramsFlowsAndTheMode) {
  ASSERT_TRUE(load());
  model.select(QString::fromStdString(curlKey));
  refresh();
  EXPECT_EQ(text("figureValue0"), "3");
  EXPECT_EQ(text("figureValue1"), "2");
  EXPECT_EQ(text("figureValue2"), "1");
  EXPECT_EQ(text("figureValue3"), "2");
  EXPECT_FALSE(visible("pulsePanel"));
  EXPECT_EQ(view.property("serversTitle", "detail").toString(), "2, by connections");
  EXPECT_FALSE(visible("serverPorts_deb.debian.org"));
  EXPECT_EQ(text("serverCount_deb.debian.org"), "2");
  env.setGeek(true);
  view.settle();
  EXPECT_TRUE(visible("serverPorts_deb.debian.org"));
  EXPECT_EQ(text("serverPorts_deb.debian.org"), "80, 443");
  EXPECT_EQ(view.property("serversTitle", "detail").toString(), "2, by flows");
  // 3 flows in the last minutes: the pulse counts them.
  EXPECT_EQ(model.detail()->pulse().size(), 180);
  EXPECT_TRUE(model.detail()->pulseValue().startsWith("2 allowed, 1 denied"));
  EXPECT_TRUE(view.find("dossierSlot"));
}

// The pulse's timer runs only while the section is on screen, in geek mode: hiding the view (as
// the main window does when another section is picked) stops it, showing it again restarts it.
TEST_F(AppsView, ThePulseTicksOnlyWhileTheSectionIsShownInGeekMode) {
  env.setGeek(true);
  ASSERT_TRUE(load());
  model.select(QString::fromStdString(curlKey));
  refresh();
  AppDetailModel* detail = model.detail();
  ASSERT_NE(detail, nullptr);
  EXPECT_TRUE(detail->shown());
  EXPECT_TRUE(detail->pulseTicking());

  auto* root = qobject_cast<QQuickItem*>(view.root());
  ASSERT_NE(root, nullptr);
  root->setVisible(false);
  layOut();
  ASSERT_EQ(model.detail(), detail) << "the same program stays selected while hidden";
  EXPECT_FALSE(detail->shown());
  EXPECT_FALSE(detail->pulseTicking()) << "an off-screen section's pulse does not tick";
  // A refresh while hidden (a rule change, the log) does not start it again.
  detail->refresh();
  EXPECT_FALSE(detail->pulseTicking());

  root->setVisible(true);
  layOut();
  EXPECT_TRUE(detail->shown());
  EXPECT_TRUE(detail->pulseTicking());
  env.setGeek(false);
  model.flush();
  EXPECT_FALSE(detail->pulseTicking()) << "simple mode shows no pulse";
}

// The dossier reads the program with the processes the log saw running it, newest first and each
// once, so it can say that the running program's file was replaced since it started.
TEST(AppsViewDossier, TheDetailPassesTheProcessesSeenRunningTheProgram) {
  FakeAppsEnvironment env;
  auto mutex = std::make_shared<std::mutex>();
  auto reads = std::make_shared<std::vector<std::pair<std::string, std::vector<std::int32_t>>>>();
  env.dossier.read = [mutex, reads](const std::string& path, const std::vector<std::int32_t>& pids) {
    std::lock_guard lock(*mutex);
    reads->emplace_back(path, pids);
    AppDossier dossier;
    dossier.executablePath = path;
    dossier.replacedSinceStart = !pids.empty();
    return dossier;
  };
  env.logFlow("/usr/bin/curl", "example.org", 443, Verdict::allow, {}, {}, 30, 1200);
  env.logFlow("/usr/bin/curl", "example.org", 443, Verdict::allow, {}, {}, 20, 0);
  env.logFlow("/usr/bin/curl", "deb.debian.org", 443, Verdict::allow, {}, {}, 10, 1300);
  env.logFlow("/usr/bin/curl", "example.org", 443, Verdict::allow, {}, {}, 5, 1200);
  env.setGeek(true);
  AppsViewModel model(&env);
  model.appear();
  ASSERT_NE(model.detail(), nullptr);
  AppDossierViewModel* dossier = model.detail()->dossier();
  ASSERT_TRUE(testing::processEventsUntil([&] { return !dossier->loading(); }));
  {
    std::lock_guard lock(*mutex);
    const std::vector<std::pair<std::string, std::vector<std::int32_t>>> once{{"/usr/bin/curl", {1200, 1300}}};
    EXPECT_EQ(*reads, once) << "one read, with each process once, newest first";
  }
  bool replacedShown = false;
  for (const QVariant& row : dossier->rows()) {
    replacedShown = replacedShown || row.toMap().value("value").toString().endsWith("(replaced since it started)");
  }
  EXPECT_TRUE(replacedShown);
}

TEST(AppsViewPulse, ADetailMadeWhileTheSectionIsHiddenDoesNotTick) {
  FakeAppsEnvironment env;
  env.logFlow("/usr/bin/curl", "example.org", 443, Verdict::allow, {}, {}, 5);
  env.logFlow("/usr/bin/wget", "ftp.gnu.org", 443, Verdict::allow);
  env.setGeek(true);
  AppsViewModel model(&env);
  model.appear();
  ASSERT_EQ(model.selection(), "path:/usr/bin/wget");
  model.disappear();
  EXPECT_FALSE(model.detail()->pulseTicking());
  // Another program picked while hidden gets a new detail, made off screen.
  model.select(QString::fromStdString(curlKey));
  ASSERT_NE(model.detail(), nullptr);
  ASSERT_EQ(model.detail()->app().id, curlKey);
  EXPECT_FALSE(model.detail()->shown());
  EXPECT_FALSE(model.detail()->pulseTicking());
  model.appear();
  EXPECT_TRUE(model.detail()->pulseTicking());
}

TEST(AppDetailServers, ListsThirtyServersOnTheScaleOfAll) {
  FakeAppsEnvironment env;
  for (int i = 0; i < 45; ++i) {
    for (int n = 0; n < (i == 0 ? 10 : 1); ++n)
      env.logFlow("/usr/bin/curl", "mirror" + std::to_string(i) + ".example", 443, Verdict::allow);
  }
  AppsViewModel model(&env);
  model.appear();
  ASSERT_NE(model.detail(), nullptr);
  EXPECT_EQ(model.detail()->servers()->count(), 30);
  EXPECT_EQ(model.detail()->serversDetail(), "45, by connections");
  EXPECT_DOUBLE_EQ(model.detail()->servers()->get(0).value("share").toDouble(), 1.0);
  EXPECT_DOUBLE_EQ(model.detail()->servers()->get(1).value("share").toDouble(), 0.1);
}

}  // namespace
}  // namespace corvane
