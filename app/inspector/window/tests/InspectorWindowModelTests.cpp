// The Inspector window's tabs and their frames without a screen: the stored tab, the viewing that
// follows the window's visibility, the Composer and Flows tabs' appearance over the Composer
// store, the one sheet slot, the alerts, the toolbar and the Agents tab's states.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <fstream>

#include "InspectorWindowTestSupport.hpp"
#include "ScriptedRuleStateLink.hpp"
#include "corvane/app/inspector/window/ComposerToolbar.hpp"
#include "corvane/app/inspector/window/InspectorWindowModel.hpp"

namespace corvane {
namespace {

TEST(InspectorTab, TheStoredNameChoosesTheTabAndAnythingElseIsRequests) {
  struct Case {
    std::optional<std::string_view> stored;
    InspectorTab tab;
  };
  for (const Case& c : {Case{std::nullopt, InspectorTab::requests}, Case{"composer", InspectorTab::composer},
                        Case{"flows", InspectorTab::flows}, Case{"agents", InspectorTab::agents},
                        Case{"Composer", InspectorTab::requests}, Case{"", InspectorTab::requests},
                        Case{"history", InspectorTab::requests}}) {
    EXPECT_EQ(storedInspectorTab(c.stored), c.tab) << (c.stored ? *c.stored : "none");
  }
  for (const InspectorTab tab : inspectorTabs()) EXPECT_EQ(inspectorTabNamed(inspectorTabName(tab)), tab);
}

TEST(InspectorTab, EachTabIsDrawnByItsOwnViewWhileItsModelIsMade) {
  using W = InspectorWindowModel;
  struct Case {
    InspectorTab tab;
    W::TabView view;
  };
  const Case cases[] = {
      {InspectorTab::requests, W::RequestsView}, {InspectorTab::agents, W::AgentsView},
      {InspectorTab::streams, W::StreamsView},   {InspectorTab::rules, W::RulesView},
      {InspectorTab::composer, W::ComposerView}, {InspectorTab::flows, W::FlowsView},
  };
  ASSERT_EQ(std::size(cases), inspectorTabs().size());
  for (const Case& c : cases) {
    EXPECT_EQ(W::viewFor(c.tab, true), c.view) << inspectorTabName(c.tab);
    EXPECT_EQ(W::viewFor(c.tab, false), W::PlaceholderView) << inspectorTabName(c.tab);
  }
}

TEST(ComposerToolbar, ThePickerOffersNoEnvironmentThenEachEnvironmentByItsOwnId) {
  EXPECT_EQ(environmentPickerRows({}), (std::vector<EnvironmentPickerRow>{{std::nullopt, "No environment"}}));
  const ComposerEnvironment a{Uuid::random(), "dev", {}}, b{Uuid::random(), "dev", {}};
  const auto rows = environmentPickerRows({a, b});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1], (EnvironmentPickerRow{a.id, "dev"}));
  EXPECT_EQ(rows[2], (EnvironmentPickerRow{b.id, "dev"}));
  EXPECT_EQ(environmentPickerIndex(rows, b.id), 2u);
  EXPECT_EQ(environmentPickerIndex(rows, a.id), 1u);
  EXPECT_EQ(environmentPickerIndex(rows, std::nullopt), 0u);
  EXPECT_EQ(environmentPickerIndex(rows, Uuid::random()), 0u);
  for (const auto& [kind, enabled] :
       {std::pair{ComposerRequestKind::http, true}, std::pair{ComposerRequestKind::graphql, true},
        std::pair{ComposerRequestKind::websocket, true}, std::pair{ComposerRequestKind::grpc, false}}) {
    EXPECT_EQ(codeExportEnabled(kind), enabled);
  }
}

struct InspectorWindowModelTest : ::testing::Test, testing::InspectorWindowParts {
  std::unique_ptr<InspectorWindowModel> model = std::make_unique<InspectorWindowModel>(parts());
};

TEST_F(InspectorWindowModelTest, TheChosenTabIsStoredAndTheWindowOpensOnTheStoredTab) {
  EXPECT_EQ(model->selectedTab(), InspectorTab::requests);
  EXPECT_EQ(model->windowTitle(), "Corvane Inspector");
  QSignalSpy changed(model.get(), &InspectorWindowModel::selectedTabChanged);
  model->selectTabNamed("flows");
  EXPECT_EQ(model->selectedTab(), InspectorTab::flows);
  EXPECT_EQ(defaults->stringValue(inspectorTabKey), "flows");
  model->selectTabNamed("nonsense");
  EXPECT_EQ(model->selectedTab(), InspectorTab::flows);
  EXPECT_EQ(changed.count(), 1);

  // Another view writes the stored tab (a flow step opened in the Composer): the window shows it
  // when it next comes up, and a new run starts on it.
  ASSERT_TRUE(defaults->setString(inspectorTabKey, "composer"));
  model->setVisible(true);
  EXPECT_EQ(model->selectedTab(), InspectorTab::composer);
  InspectorWindowModel again(parts());
  EXPECT_EQ(again.selectedTab(), InspectorTab::composer);
}

TEST_F(InspectorWindowModelTest, TheTabViewFollowsTheChosenTabAndWhetherItsModelIsMade) {
  QSignalSpy views(model.get(), &InspectorWindowModel::tabViewChanged);
  EXPECT_EQ(model->tabView(), InspectorWindowModel::PlaceholderView) << "no Requests parts given";
  model->selectTab(InspectorTab::composer);
  EXPECT_EQ(model->tabView(), InspectorWindowModel::ComposerView);
  model->selectTab(InspectorTab::flows);
  EXPECT_EQ(model->tabView(), InspectorWindowModel::FlowsView);
  model->selectTab(InspectorTab::agents);
  EXPECT_EQ(model->tabView(), InspectorWindowModel::AgentsView);
  model->selectTab(InspectorTab::rules);
  EXPECT_EQ(model->tabView(), InspectorWindowModel::PlaceholderView) << "no rules link given";
  EXPECT_GE(views.count(), 4);
}

TEST_F(InspectorWindowModelTest, HeldMessagesMarkTheRulesTabAndBannerEveryOtherTabUntilTheLastIsGone) {
  const auto rulesTitle = [&] {
    for (const QVariant& tab : model->tabs()) {
      const QVariantMap row = tab.toMap();
      if (row.value("value").toString() == "rules") return row.value("title").toString();
    }
    return QString();
  };
  EXPECT_EQ(rulesTitle(), "Rules");
  EXPECT_FALSE(model->showsPausedBanner());
  QSignalSpy banner(model.get(), &InspectorWindowModel::pausedBannerChanged);
  model->setPausedCount(2);
  EXPECT_EQ(rulesTitle(), "Rules \u25CF 2");
  EXPECT_TRUE(model->showsPausedBanner());
  model->setPausedCount(12);
  EXPECT_EQ(rulesTitle(), "Rules \u25CF 12");
  EXPECT_EQ(banner.count(), 1);
  // The banner's action shows the rules tab, which has no banner of its own.
  model->showRules();
  EXPECT_EQ(model->selectedTab(), InspectorTab::rules);
  EXPECT_EQ(defaults->stringValue(inspectorTabKey), "rules");
  EXPECT_FALSE(model->showsPausedBanner());
  model->selectTab(InspectorTab::streams);
  EXPECT_TRUE(model->showsPausedBanner());
  model->setPausedCount(0);
  EXPECT_EQ(rulesTitle(), "Rules");
  EXPECT_FALSE(model->showsPausedBanner());
  EXPECT_EQ(banner.count(), 4);
  EXPECT_EQ(inspectorTabTitle(InspectorTab::agents, 3), "AI agents");
}

TEST_F(InspectorWindowModelTest, AVisibleWindowPollsAFreshRulesStoreWhoseHeldItemsMarkTheTabsAndOnlyTheChosenTabLives) {
  auto link = std::make_shared<testing::ScriptedRuleStateLink>();
  InspectorWindowModel::Parts withRules = parts();
  withRules.rulesLink = link;
  withRules.pause = [] { return InspectorPauseParts{}; };
  InspectorWindowModel window(withRules);
  EXPECT_EQ(window.rulesStore(), nullptr) << "no store while the window is hidden";

  window.setVisible(true);
  ASSERT_NE(window.rulesStore(), nullptr);
  ASSERT_EQ(link->fetches.size(), 1u) << "the store polls as the window comes up";
  InspectorPausedItem held;
  held.id = Uuid::random();
  link->reply(InspectorRuleState{{held, held}, {}});
  EXPECT_EQ(window.pausedCount(), 2);
  EXPECT_TRUE(window.showsPausedBanner());
  ASSERT_NE(window.pausedBanner(), nullptr);
  EXPECT_EQ(window.pausedBanner()->count(), 2);

  // Only the chosen tab's model exists; the banner's Show chooses Rules, which has none.
  EXPECT_EQ(window.rulesTab(), nullptr);
  window.pausedBanner()->show();
  EXPECT_EQ(window.selectedTab(), InspectorTab::rules);
  ASSERT_NE(window.rulesTab(), nullptr);
  EXPECT_FALSE(window.showsPausedBanner());
  window.selectTab(InspectorTab::composer);
  EXPECT_EQ(window.rulesTab(), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // Closed, the polling ends; opened again, a new store holds nothing until the filter answers.
  window.setVisible(false);
  EXPECT_EQ(window.rulesStore(), nullptr);
  EXPECT_EQ(window.pausedCount(), 0);
  window.setVisible(true);
  ASSERT_NE(window.rulesStore(), nullptr);
  EXPECT_EQ(window.pausedCount(), 0);
  EXPECT_EQ(link->fetches.size(), 1u);
  window.setVisible(false);
  // The dropped models go at the event loop's next turn.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(InspectorWindowModelTest, TheStoreIsViewedExactlyWhileTheWindowIsVisible) {
  model->setVisible(true);
  model->setVisible(true);
  EXPECT_EQ(viewingStarts, 1);
  EXPECT_EQ(viewingStops, 0);
  EXPECT_TRUE(model->isVisible());
  model->setVisible(false);
  EXPECT_EQ(viewingStops, 1);
  EXPECT_EQ(visibility, (std::vector<bool>{true, false}));
  // A model that goes while its window is up ends the viewing it started.
  model->setVisible(true);
  model.reset();
  EXPECT_EQ(viewingStarts, 2);
  EXPECT_EQ(viewingStops, 2);
}

TEST_F(InspectorWindowModelTest, TheComposerTabLoadsTheStoreOnItsFirstAppearanceOnlyAndStartsWithoutASheet) {
  model->selectTab(InspectorTab::composer);
  EXPECT_FALSE(composer.isLoaded());  // not on screen yet
  model->setVisible(true);
  EXPECT_TRUE(composer.isLoaded());
  EXPECT_EQ(composer.environments().size(), 3u);

  // Files written after the first load are not read again on a later appearance.
  std::ofstream(composerFolder / "environments.json") << R"({"data": [], "version": 1})";
  InspectorComposerTabModel& tab = *model->composerTab();
  tab.openEnvironments();
  EXPECT_TRUE(tab.sheetShown());
  EXPECT_EQ(tab.sheetTitle(), "Environments");
  model->selectTab(InspectorTab::requests);
  model->selectTab(InspectorTab::composer);
  EXPECT_EQ(composer.environments().size(), 3u);
  EXPECT_FALSE(tab.sheetShown());

  // A collection's variables are told apart by the collection: writing another replaces the sheet.
  QSignalSpy sheets(&tab, &InspectorComposerTabModel::sheetChanged);
  const Uuid first = Uuid::random(), second = Uuid::random();
  tab.setSheet(ComposerSheet{ComposerSheet::Case::collectionVariables, first});
  tab.setSheet(ComposerSheet{ComposerSheet::Case::collectionVariables, first});
  tab.setSheet(ComposerSheet{ComposerSheet::Case::collectionVariables, second});
  EXPECT_EQ(sheets.count(), 2);
  EXPECT_EQ(tab.sheet()->collectionID, second);
  // The window closing takes the sheet with it.
  model->setVisible(false);
  EXPECT_FALSE(tab.sheetShown());
}

TEST_F(InspectorWindowModelTest, TheToolbarChoosesTheActiveEnvironmentAndCodeFollowsTheDraftsKind) {
  model->selectTab(InspectorTab::composer);
  model->setVisible(true);
  InspectorComposerTabModel& tab = *model->composerTab();
  const QVariantList rows = tab.environmentRows();
  ASSERT_EQ(rows.size(), 4);
  EXPECT_EQ(rows[0].toMap().value("title").toString(), "No environment");
  EXPECT_EQ(rows[3].toMap().value("title").toString(), "production");
  EXPECT_EQ(tab.environmentIndex(), 1);  // "local", the first, on a first start

  tab.chooseEnvironment(3);
  EXPECT_EQ(composer.environmentID(), composer.environments()[2].id);
  EXPECT_EQ(tab.environmentIndex(), 3);
  tab.chooseEnvironment(0);
  EXPECT_EQ(composer.environmentID(), std::nullopt);
  EXPECT_EQ(tab.environmentIndex(), 0);
  tab.chooseEnvironment(9);  // no such row: nothing changes
  EXPECT_EQ(composer.environmentID(), std::nullopt);

  QSignalSpy draft(&tab, &InspectorComposerTabModel::draftChanged);
  composer.setDraftKind(ComposerRequestKind::grpc);
  EXPECT_FALSE(tab.codeEnabled());
  tab.openCode();
  EXPECT_FALSE(tab.sheetShown());
  composer.setDraftKind(ComposerRequestKind::websocket);
  EXPECT_TRUE(tab.codeEnabled());
  tab.openCode();
  EXPECT_EQ(tab.sheetTitle(), "Code for New request");
  ASSERT_NE(tab.sheetFrame(), nullptr);
  EXPECT_EQ(tab.sheetFrame()->content(), ComposerSheetFrame::Content::Code);
  EXPECT_EQ(tab.sheetFrame()->sheetWidth(), 760);
  EXPECT_NE(qobject_cast<CodeExportSheetModel*>(tab.sheetContent()), nullptr);
  EXPECT_EQ(draft.count(), 2);
}

TEST_F(InspectorWindowModelTest, TheCompareSheetIsMadeAfreshOnTheStoreAndStartsOnHeaders) {
  model->selectTab(InspectorTab::composer);
  model->setVisible(true);
  InspectorComposerTabModel& tab = *model->composerTab();
  tab.setSheet(ComposerSheet{ComposerSheet::Case::compare, std::nullopt});
  ASSERT_NE(tab.sheetFrame(), nullptr);
  EXPECT_EQ(tab.sheetTitle(), "Compare with capture");
  EXPECT_EQ(tab.sheetFrame()->content(), ComposerSheetFrame::Content::Compare);
  EXPECT_EQ(tab.sheetFrame()->sheetHeight(), 640);
  auto* compare = qobject_cast<CaptureCompareSheetModel*>(tab.sheetContent());
  ASSERT_NE(compare, nullptr);
  compare->selectPart(1);
  tab.closeSheet();
  EXPECT_EQ(tab.sheetContent(), nullptr);
  tab.setSheet(ComposerSheet{ComposerSheet::Case::compare, std::nullopt});
  compare = qobject_cast<CaptureCompareSheetModel*>(tab.sheetContent());
  ASSERT_NE(compare, nullptr);
  EXPECT_EQ(compare->part(), CaptureCompare::Part::headers);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(InspectorWindowModelTest, AStoreErrorShowsInTheTabsAlertAndDismissingItClearsItForTheOtherTab) {
  composer.setLastError("Could not save flows.json: disk full");
  InspectorComposerTabModel& composerTab = *model->composerTab();
  InspectorFlowsTabModel& flowsTab = *model->flowsTab();
  EXPECT_TRUE(composerTab.alertShown());
  EXPECT_EQ(composerTab.alertTitle(), "Composer");
  EXPECT_EQ(flowsTab.alertTitle(), "Flows");
  EXPECT_EQ(composerTab.alertMessage(), "Could not save flows.json: disk full");
  QSignalSpy flowsAlert(&flowsTab, &InspectorFlowsTabModel::alertChanged);
  composerTab.dismissAlert();
  EXPECT_FALSE(composer.lastError());
  EXPECT_FALSE(flowsTab.alertShown());
  EXPECT_EQ(flowsAlert.count(), 1);
}

TEST_F(InspectorWindowModelTest, TheFlowsTabSelectsTheFirstFlowOnlyWhenNothingIsSelected) {
  InspectorFlowsTabModel& tab = *model->flowsTab();
  model->setVisible(true);
  model->selectTab(InspectorTab::flows);
  // No flows: the empty state, whose button makes "New flow" and shows its editor.
  EXPECT_FALSE(tab.hasSelectedFlow());
  tab.newFlow();
  EXPECT_TRUE(tab.hasSelectedFlow());
  EXPECT_EQ(tab.selectedFlowName(), "New flow");
  composer.newFlow("Second");
  EXPECT_EQ(tab.selectedFlowName(), "Second");

  // Returning keeps the second flow; an empty selection takes the first again.
  model->selectTab(InspectorTab::composer);
  model->selectTab(InspectorTab::flows);
  EXPECT_EQ(tab.selectedFlowName(), "Second");
  composer.setSelectedFlowID(std::nullopt);
  EXPECT_FALSE(tab.hasSelectedFlow());
  model->selectTab(InspectorTab::requests);
  model->selectTab(InspectorTab::flows);
  EXPECT_EQ(tab.selectedFlowName(), "New flow");
  // A selection that names no flow shows the empty state.
  composer.setSelectedFlowID(Uuid::random());
  EXPECT_FALSE(tab.hasSelectedFlow());
}

TEST_F(InspectorWindowModelTest, AFlowStepsOpenInComposerShowsItsRequestInTheComposerTab) {
  composer.loadIfNeeded();
  ComposerRequest request;
  request.name = "Log in";
  composer.setDraft(request, std::nullopt);
  composer.saveDraft();
  composer.newFlow("Checkout");
  composer.addStep(composer.flows().back().id, request.id);
  composer.setDraft(ComposerRequest{}, std::nullopt);
  model->selectTab(InspectorTab::flows);
  FlowEditorModel& editor = *model->flowsTab()->flowEditor();
  editor.openInComposer(QString::fromStdString(composer.flows().back().steps[0].id.text()));
  EXPECT_EQ(model->selectedTab(), InspectorTab::composer);
  EXPECT_EQ(composer.draftSourceID(), request.id);
  EXPECT_EQ(composer.draft().name, "Log in");
}

}  // namespace
}  // namespace corvane
