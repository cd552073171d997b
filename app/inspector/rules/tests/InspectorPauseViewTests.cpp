// The views offscreen: the Rules tab with its rows and the refusal line, the empty tab, the pause
// editor of a held request and of a held response, the chips of the queue, and the banner.

#include <gtest/gtest.h>

#include <QQuickItem>

#include "ScriptedRuleStateLink.hpp"
#include "TempFolder.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/filtercontrol/DemoInspectorRuleState.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/inspector/rules/InspectorPausedBannerModel.hpp"
#include "corvane/app/inspector/rules/InspectorRulesTabModel.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

using testing::ScriptedRuleStateLink;
using testing::ViewHarness;
using namespace std::chrono_literals;

struct ViewTest : ::testing::Test {
  ::corvane::testing::TempFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromUnix(1'767'000'000));
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  UserDefaultsPtr defaults = std::make_shared<UserDefaults>(folder / "defaults.json", clock);
  RulesClient rules{scheduler, clock, defaults};
  std::shared_ptr<ScriptedRuleStateLink> link = std::make_shared<ScriptedRuleStateLink>();
  InspectorRulesStore store{scheduler};
  std::unique_ptr<InspectorRulesTabModel> tab;
  ViewHarness view;

  InspectorRuleEditorEnvironment* environment = nullptr;

  void make(std::vector<InspectorRule> list, std::vector<InspectorPausedItem> held) {
    InspectorSettings inspector;
    inspector.rules = std::move(list);
    rules.applyInspector(inspector);
    InspectorPauseParts parts;
    parts.store = &store;
    parts.settings = &rules.filterSettings();
    parts.clock = clock;
    parts.mainThread = scheduler;
    parts.editorEnvironment = environment;
    tab = std::make_unique<InspectorRulesTabModel>(parts);
    store.start(link);
    link->reply(InspectorRuleState{std::move(held), {{demoInspectorRules()[0].id.text(), 1284}}});
    ASSERT_TRUE(view.load("Corvane.Inspector.Rules", "InspectorRulesTab",
                          {{"model", QVariant::fromValue<QObject*>(tab.get())}}));
    // The tab as the window lays it out: the pause editor's strip may take two lines.
    qobject_cast<QQuickItem*>(view.root())->setSize(QSizeF(1180, 760));
    view.window()->resize(1180, 760);
    view.settle();
  }
  QString text(const QString& name) { return view.property(name, "text").toString(); }
  bool shown(const QString& name) {
    QQuickItem* item = view.find<QQuickItem>(name);
    return item != nullptr && item->isVisible();
  }
};

TEST_F(ViewTest, TheTabListsTheRulesWithCountsAndSaysARefusedList) {
  make(demoInspectorRules(), {});
  EXPECT_EQ(text("ruleTitle0"), "Staging API instead of production");
  EXPECT_TRUE(text("ruleHits0").startsWith("1") && text("ruleHits0").endsWith("284 hits"))
      << text("ruleHits0").toStdString();
  EXPECT_EQ(text("ruleTitle4"), "Rewrite") << "an empty title shows the kind";
  EXPECT_EQ(text("ruleMatch1"), "gnome-software, POST odrs.gnome.org /1.0/*");
  EXPECT_TRUE(shown("rulesFootnote"));
  EXPECT_FALSE(shown("applyError"));
  EXPECT_TRUE(shown("pausedEmpty"));
  ASSERT_TRUE(view.click("ruleOn2"));
  EXPECT_FALSE(rules.settings().inspector.rules[2].enabled);
  rules.reportSettingsNotApplied("The filter refused the change.");
  view.settle();
  EXPECT_TRUE(shown("applyError"));
  EXPECT_EQ(text("applyError"), "The rules were not applied. The filter refused the change.");
}

struct WatchedNothing : InspectorRuleEditorEnvironment {
  std::vector<AppMatcher> watchedApps() const override { return {}; }
  std::optional<AppIdentity> latestEvent(const AppMatcher&) const override { return std::nullopt; }
};

TEST_F(ViewTest, NewRuleOpensTheEditorSheetAndEscapeTakesItDown) {
  WatchedNothing watched;
  environment = &watched;
  make(demoInspectorRules(), {});
  ASSERT_TRUE(view.click("newRuleButton"));
  view.settle();
  ASSERT_NE(tab->editor(), nullptr);
  QObject* dialog = view.find<QObject>("ruleEditorDialog");
  ASSERT_NE(dialog, nullptr);
  view.settle(300);
  EXPECT_TRUE(dialog->property("visible").toBool()) << dialog->metaObject()->className();
  EXPECT_NE(view.find<QQuickItem>("ruleEditorSheet"), nullptr);
  tab->editor()->cancel();
  view.settle(300);
  EXPECT_FALSE(tab->editorOpen());
  EXPECT_FALSE(dialog->property("visible").toBool());
}

TEST_F(ViewTest, AnEmptyListShowsTheEmptyStateWithItsOwnButton) {
  make({}, {});
  EXPECT_TRUE(shown("rulesEmpty"));
  EXPECT_FALSE(shown("rulesList"));
  EXPECT_TRUE(shown("newRuleButton"));
  ASSERT_TRUE(view.click("emptyNewRuleButton"));
  EXPECT_TRUE(tab->editorOpen());
}

TEST_F(ViewTest, AHeldRequestIsEditedAndExecuted) {
  make(demoInspectorRules(), {demoPausedItems(clock->now())[0]});
  EXPECT_EQ(text("pauseTitle"), "Request paused by breakpoint \"Review submissions\"");
  EXPECT_EQ(text("countdownText"), "gnome-software waits. Times out in 48 s and continues unchanged.");
  EXPECT_FALSE(shown("waitingStrip"));
  EXPECT_TRUE(shown("bodyEditor"));
  EXPECT_TRUE(shown("methodField"));
  EXPECT_FALSE(shown("statusBox"));
  EXPECT_TRUE(shown("pauseResponseToggle"));
  EXPECT_EQ(view.find<QQuickItem>("headerMark0")->isVisible(), false);
  ASSERT_TRUE(view.click("addHeader"));
  EXPECT_EQ(text("headerMark4"), "added");
  ASSERT_TRUE(view.click("answer1"));
  EXPECT_TRUE(shown("mockStatusField"));
  EXPECT_FALSE(view.property("saveRewriteToggle", "enabled").toBool());
  ASSERT_TRUE(view.click("executeButton"));
  ASSERT_EQ(link->answers.size(), 1u);
  EXPECT_EQ(link->answers.front().decision.action, InspectorPauseDecision::Action::mock);
  EXPECT_FALSE(view.property("buttonBar", "enabled").toBool() && view.property("executeButton", "enabled").toBool());
  link->answer(InspectorPauseOutcome::refused);
  view.settle();
  EXPECT_TRUE(shown("outcomeBanner"));
  ASSERT_TRUE(view.click("dismissOutcome"));
  view.settle();
  EXPECT_TRUE(shown("pausedEmpty"));
}

TEST_F(ViewTest, TheEditorsButtonsAndFieldsSayWhatEachDoes) {
  make(demoInspectorRules(), {demoPausedItems(clock->now())[0]});
  struct Case {
    const char* object;
    const char* property;
    const char* text;
  };
  const Case cases[] = {
      {"abortButton", "text", "Abort"},
      {"continueButton", "text", "Continue unchanged"},
      {"executeButton", "text", "Execute"},
      {"methodField", "label", "Method"},
      {"methodField", "prompt", "GET"},
      {"urlField", "label", "URL"},
      {"urlField", "prompt", "https://example.com/"},
      {"pauseResponseToggle", "label", "Also pause the response"},
      {"saveRewriteToggle", "label", "Save these edits as a rewrite rule"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(view.property(c.object, c.property).toString(), QString::fromUtf8(c.text))
        << c.object << "." << c.property;
  }
}

TEST_F(ViewTest, AHeldResponseShowsItsStatusAndNoMock) {
  make(demoInspectorRules(), {demoPausedItems(clock->now())[1]});
  EXPECT_TRUE(shown("statusBox"));
  EXPECT_FALSE(shown("methodField"));
  EXPECT_EQ(text("statusHint"), "OK");
  EXPECT_EQ(view.find<QQuickItem>("answer1"), nullptr);
  EXPECT_FALSE(shown("pauseResponseToggle"));
  EXPECT_EQ(text("forRequest"), "For GET https://api.spotify.com/v1/me/player?market=from_token");
}

TEST_F(ViewTest, ThreeHeldItemsShowTheirChipsAndAClickPicksOne) {
  const std::vector<InspectorPausedItem> items = demoPausedItems(clock->now());
  make(demoInspectorRules(), items);
  EXPECT_TRUE(shown("waitingStrip"));
  EXPECT_EQ(text("waitingText"), "3 waiting");
  ASSERT_TRUE(view.click("pausedChip1"));
  view.settle();
  EXPECT_TRUE(shown("statusBox")) << "the held response is shown";
  EXPECT_EQ(tab->queue().pausedSelection(), items[1].id);
}

TEST_F(ViewTest, TheBannerSaysHowManyWait) {
  make({}, demoPausedItems(clock->now()));
  InspectorPauseParts parts;
  parts.store = &store;
  bool showed = false;
  parts.showRules = [&] { showed = true; };
  InspectorPausedBannerModel banner(parts);
  ViewHarness bannerView;
  ASSERT_TRUE(bannerView.load("Corvane.Inspector.Rules", "InspectorPausedBanner",
                              {{"model", QVariant::fromValue<QObject*>(&banner)}}));
  EXPECT_EQ(bannerView.property("edgeBannerText", "text").toString(),
            "3 requests are paused by breakpoints and wait for you.");
  ASSERT_TRUE(bannerView.click("pausedBannerShow"));
  EXPECT_TRUE(showed);
}

}  // namespace
}  // namespace corvane
