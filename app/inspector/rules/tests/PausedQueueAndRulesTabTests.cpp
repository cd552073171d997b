// The paused queue, the editor's model and the Rules tab over a real rules client and a store on
// a scripted link, with a manual clock: the shown item and its chips, an editor kept until its
// answer completes, the refusal and the lost answer, the countdown, and the tab's list operations
// with the line that says the filter did not take a list.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include "ModelChangeLog.hpp"
#include "ScriptedRuleStateLink.hpp"
#include "TempFolder.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/inspector/rules/InspectorPausedBannerModel.hpp"
#include "corvane/app/inspector/rules/InspectorRulesTabModel.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

using testing::ScriptedRuleStateLink;
using namespace std::chrono_literals;

InspectorRule ruleNamed(std::string title, InspectorRuleAction action = InspectorRuleAction::block(403)) {
  InspectorRule rule;
  rule.id = Uuid::random();
  rule.title = std::move(title);
  rule.action = std::move(action);
  return rule;
}

InspectorPausedItem heldBy(const InspectorRule& rule, std::string url, Date now) {
  InspectorPausedItem item;
  item.id = Uuid::random();
  item.ruleID = rule.id;
  item.ruleTitle = rule.title;
  item.app = {std::nullopt, std::nullopt, "/usr/bin/curl", std::nullopt};
  item.pausedAt = now;
  item.deadline = now + 60;
  item.request.method = "POST";
  item.request.url = std::move(url);
  item.request.headers = {{"Accept", "*/*"}};
  return item;
}

std::vector<std::string> titles(const std::vector<InspectorRule>& rules) {
  std::vector<std::string> out;
  for (const InspectorRule& rule : rules) out.push_back(rule.title);
  return out;
}

struct TabTest : ::testing::Test {
  testing::TempFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{800'000'000});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  UserDefaultsPtr defaults = std::make_shared<UserDefaults>(folder / "defaults.json", clock);
  RulesClient rules{scheduler, clock, defaults};
  std::shared_ptr<ScriptedRuleStateLink> link = std::make_shared<ScriptedRuleStateLink>();
  InspectorRulesStore store{scheduler};
  std::unique_ptr<InspectorRulesTabModel> tab;

  InspectorRule a = ruleNamed("A"), b = ruleNamed("B", InspectorRuleAction::breakpoint({true, true})),
                c = ruleNamed("C");

  void SetUp() override {
    setRules({a, b, c});
    InspectorPauseParts parts;
    parts.store = &store;
    parts.settings = &rules.filterSettings();
    parts.clock = clock;
    parts.mainThread = scheduler;
    tab = std::make_unique<InspectorRulesTabModel>(parts);
    store.start(link);
  }
  void setRules(std::vector<InspectorRule> list) {
    InspectorSettings inspector = rules.settings().inspector;
    inspector.rules = std::move(list);
    rules.applyInspector(inspector);
  }
  void hold(std::vector<InspectorPausedItem> items) {
    link->reply(InspectorRuleState{std::move(items), {}});
    scheduler->advance(500ms);
  }
  InspectorPausedQueueModel& queue() { return tab->queue(); }
  InspectorPauseEditorModel* editor() { return queue().editor(); }
};

TEST_F(TabTest, OneHeldItemHasNoStripAndTwoShowTheFirstUntilAnotherIsPicked) {
  EXPECT_FALSE(queue().hasItems());
  const InspectorPausedItem first = heldBy(b, "https://shop.example/cart?x=1", clock->now());
  const InspectorPausedItem second = heldBy(b, "https://shop.example", clock->now());
  hold({first});
  ASSERT_NE(editor(), nullptr);
  EXPECT_FALSE(queue().showStrip());
  hold({first, second});
  EXPECT_TRUE(queue().showStrip());
  EXPECT_EQ(queue().waitingText(), "2 waiting");
  KeyedListModel& chips = *queue().chips();
  ASSERT_EQ(chips.count(), 2);
  EXPECT_EQ(chips.get(0)["label"].toString(), "POST /cart");
  EXPECT_EQ(chips.get(1)["label"].toString(), "POST ");
  EXPECT_TRUE(chips.get(0)["shown"].toBool());
  testing::ModelChangeLog log(chips);
  editor()->setMethod("PUT");
  queue().selectPaused(second.id);
  ASSERT_EQ(editor()->id(), second.id);
  EXPECT_EQ(editor()->method(), "POST") << "a fresh editor for the picked item";
  EXPECT_TRUE(chips.get(1)["shown"].toBool());
  EXPECT_EQ(log.take(), (std::vector<std::string>{"change 0-1"})) << "the two chips trade the mark";

  // A request held and one let go while the strip shows: their chips alone come and go.
  const InspectorPausedItem third = heldBy(b, "https://shop.example/pay", clock->now());
  hold({first, second, third});
  EXPECT_EQ(log.take(), (std::vector<std::string>{"insert 2-2"}));
  hold({second, third});
  EXPECT_EQ(log.take(), (std::vector<std::string>{"remove 0-0"}));
  EXPECT_EQ(chips.get(0)["id"].toString().toStdString(), second.id.text());
  EXPECT_TRUE(chips.get(0)["shown"].toBool()) << "the picked item is still the one shown";
}

TEST_F(TabTest, AnAcceptedAnswerKeepsTheEditorUntilItCompletesThenShowsTheNext) {
  const InspectorPausedItem first = heldBy(b, "https://shop.example/one", clock->now());
  const InspectorPausedItem second = heldBy(b, "https://shop.example/two", clock->now());
  hold({first, second});
  editor()->execute();
  EXPECT_TRUE(store.pausedItem(first.id) == std::nullopt) << "hidden in the store at once";
  ASSERT_EQ(editor()->id(), first.id) << "the editor waits for its answer";
  EXPECT_TRUE(editor()->sending());
  EXPECT_FALSE(editor()->canExecute());
  link->answer(InspectorPauseOutcome::accepted);
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(editor()->id(), second.id);
}

TEST_F(TabTest, ARefusedAnswerSaysTooLateUntilRead) {
  const InspectorPausedItem first = heldBy(b, "https://shop.example/one", clock->now());
  hold({first});
  editor()->continueUnchanged();
  link->answer(InspectorPauseOutcome::refused);
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(editor()->outcomeText().toStdString(), InspectorPauseEditorModel::tooLateText);
  EXPECT_EQ(editor()->outcomeTone(), Tone::Red);
  EXPECT_FALSE(editor()->sending());
  hold({first});
  EXPECT_TRUE(store.paused().empty());
  ASSERT_NE(editor(), nullptr) << "still read while the filter lists the item";
  editor()->dismissOutcome();
  EXPECT_EQ(editor(), nullptr);
  EXPECT_FALSE(queue().hasItems());
}

TEST_F(TabTest, AnAnswerTheFilterNeverGotLeavesTheItemInTheQueueWithItsEdits) {
  const InspectorPausedItem first = heldBy(b, "https://shop.example/one", clock->now());
  hold({first});
  editor()->setUrl("https://shop.example/edited");
  editor()->execute();
  link->answer(InspectorPauseOutcome::notDelivered);
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(editor()->id(), first.id);
  EXPECT_EQ(editor()->url(), "https://shop.example/edited");
  EXPECT_EQ(editor()->outcomeText().toStdString(), InspectorPauseEditorModel::notDeliveredText);
  EXPECT_EQ(editor()->outcomeTone(), Tone::AmberMark);
  EXPECT_TRUE(editor()->canExecute()) << "it can be answered again";
  EXPECT_EQ(store.paused().size(), 1u);
}

TEST_F(TabTest, TheCountdownRedrawsEachSecondOnTheClock) {
  hold({heldBy(b, "https://shop.example/one", clock->now() - 57.5)});
  EXPECT_EQ(editor()->countdown(), "curl waits. Times out in 3 s and continues unchanged.");
  QSignalSpy spy(editor(), &InspectorPauseEditorModel::countdownChanged);
  scheduler->advance(1s);
  EXPECT_EQ(editor()->countdown(), "curl waits. Times out in 2 s and continues unchanged.");
  scheduler->advance(2s);
  EXPECT_EQ(editor()->countdown(), "Timed out, continued unchanged.");
  EXPECT_EQ(spy.count(), 3) << "3 to 2, 2 to 1, 1 to timed out";
}

TEST_F(TabTest, SavingTheEditsPutsTheRewriteDirectlyBeforeTheBreakpoint) {
  const InspectorPausedItem item = heldBy(b, "https://shop.example/one", clock->now());
  hold({item});
  editor()->setSaveAsRewrite(true);
  editor()->setHeaderValue(0, "application/json");
  editor()->execute();
  EXPECT_EQ(titles(tab->rules()), (std::vector<std::string>{"A", "Edits from B", "B", "C"}));
}

struct NoApps : InspectorRuleEditorEnvironment {
  std::vector<AppMatcher> watchedApps() const override { return {}; }
  std::optional<AppIdentity> latestEvent(const AppMatcher&) const override { return std::nullopt; }
};

TEST_F(TabTest, TheEditorSheetOpensOnTheRuleAndSavingOrCancellingTakesItDown) {
  EXPECT_EQ(tab->editor(), nullptr) << "without an environment the tab opens no editor";
  NoApps environment;
  InspectorPauseParts parts;
  parts.store = &store;
  parts.settings = &rules.filterSettings();
  parts.clock = clock;
  parts.mainThread = scheduler;
  parts.editorEnvironment = &environment;
  InspectorRulesTabModel withSheet(parts);

  withSheet.editRow(0);
  ASSERT_NE(withSheet.editor(), nullptr);
  EXPECT_EQ(withSheet.editor()->target(), InspectorRuleEditorTarget::edit(a));
  withSheet.editor()->loadOnce();  // as the sheet does when it comes up
  withSheet.editor()->save();
  QCoreApplication::processEvents();
  EXPECT_FALSE(withSheet.editorOpen());
  EXPECT_EQ(withSheet.editor(), nullptr);
  EXPECT_EQ(titles(withSheet.rules()), (std::vector<std::string>{"A", "B", "C"})) << "saved in place";

  withSheet.newRule();
  ASSERT_NE(withSheet.editor(), nullptr);
  EXPECT_EQ(withSheet.editor()->target(), InspectorRuleEditorTarget::newRule());
  withSheet.editor()->cancel();
  QCoreApplication::processEvents();
  EXPECT_FALSE(withSheet.editorOpen());
  EXPECT_EQ(withSheet.rules().size(), 3u);
}

TEST_F(TabTest, DuplicateDeleteAndReorderWriteTheWholeList) {
  tab->select(QString::fromStdString(a.id.text()));
  tab->duplicate(c);
  EXPECT_EQ(titles(tab->rules()), (std::vector<std::string>{"A", "B", "C", "C copy"}));
  tab->duplicate(a);
  EXPECT_EQ(titles(tab->rules()), (std::vector<std::string>{"A", "A copy", "B", "C", "C copy"}));
  EXPECT_EQ(tab->selection(), a.id) << "duplicating keeps the selection";
  EXPECT_NE(tab->rules()[1].id, a.id);

  InspectorRule untitled = ruleNamed("", InspectorRuleAction::mapRemote({"https", "staging.example", std::nullopt}));
  tab->upsert(untitled);
  EXPECT_EQ(tab->selection(), untitled.id);
  EXPECT_EQ(tab->rows().rows().back().title, "Map remote");
  tab->duplicate(untitled);
  EXPECT_EQ(tab->rows().rows().back().title, " copy");

  tab->move({0, 2}, 4);
  EXPECT_EQ(titles(tab->rules()), (std::vector<std::string>{"A copy", "C", "A", "B", "C copy", "", " copy"}));
  tab->select(QString::fromStdString(b.id.text()));
  tab->deleteSelected();
  EXPECT_EQ(tab->selection(), std::nullopt);
  tab->deleteRows({0, 99});
  EXPECT_EQ(titles(tab->rules()), (std::vector<std::string>{"C", "A", "C copy", "", " copy"}));
  tab->deleteSelected();
  EXPECT_EQ(tab->rules().size(), 5u) << "nothing selected deletes nothing";
  tab->insert(ruleNamed("first"), c.id);
  tab->insert(ruleNamed("last"), Uuid::random());
  EXPECT_EQ(titles(tab->rules()).front(), "first");
  EXPECT_EQ(titles(tab->rules()).back(), "last");
}

TEST_F(TabTest, TheRowsFollowTheListInPlaceAndShowHitCounts) {
  QSignalSpy resets(&tab->rows(), &QAbstractItemModel::modelReset);
  QSignalSpy moves(&tab->rows(), &QAbstractItemModel::rowsMoved);
  link->reply(InspectorRuleState{{}, {{b.id.text(), 1}, {c.id.text(), 12345}}});
  EXPECT_EQ(tab->rows().rows()[0].hits, "0 hits");
  EXPECT_EQ(tab->rows().rows()[1].hits, "1 hit");
  EXPECT_EQ(tab->rows().rows()[2].hits.toStdString().substr(0, 2), "12");
  tab->setEnabled(false, b.id);
  EXPECT_FALSE(tab->rules()[1].enabled);
  EXPECT_FALSE(tab->rows().rows()[1].enabled);
  tab->moveRow(2, 0);
  EXPECT_EQ(titles(tab->rules()), (std::vector<std::string>{"C", "A", "B"}));
  std::vector<std::string> shown;
  for (const InspectorRuleRowTexts& row : tab->rows().rows()) shown.push_back(row.title.toStdString());
  EXPECT_EQ(shown, titles(tab->rules()));
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(moves.count(), 1);
}

TEST_F(TabTest, AListTheFilterDidNotTakeIsSaidUnderTheHeader) {
  rules.reportSettingsNotApplied("A change made before this tab wrote anything.");
  EXPECT_TRUE(tab->applyError().isEmpty());
  tab->duplicate(a);
  rules.reportSettingsNotApplied("The filter refused the change.");
  EXPECT_EQ(tab->applyError(), "The rules were not applied. The filter refused the change.");
  tab->setEnabled(false, a.id);
  EXPECT_TRUE(tab->applyError().isEmpty()) << "a new write starts afresh";
}

TEST_F(TabTest, TheBannerCountsHeldItemsAndShowsTheTab) {
  bool shown = false;
  InspectorPauseParts parts;
  parts.store = &store;
  parts.showRules = [&] { shown = true; };
  InspectorPausedBannerModel banner(parts);
  EXPECT_FALSE(banner.isVisible());
  hold({heldBy(b, "https://shop.example/one", clock->now())});
  EXPECT_EQ(banner.text(), "A request is paused by a breakpoint and waits for you.");
  hold({heldBy(b, "https://shop.example/one", clock->now()), heldBy(b, "https://shop.example/two", clock->now()),
        heldBy(b, "https://shop.example/three", clock->now())});
  EXPECT_EQ(banner.text(), "3 requests are paused by breakpoints and wait for you.");
  banner.show();
  EXPECT_TRUE(shown);
}

TEST_F(TabTest, TheEmptyQueueSaysWhenTheFilterDoesNotAnswer) {
  EXPECT_EQ(queue().emptyDescription().left(30), "A request that matches a Break");
  link->reply(std::nullopt);
  EXPECT_EQ(queue().emptyDescription(), "The filter does not answer, so paused requests cannot be shown.");
}

}  // namespace
}  // namespace corvane
