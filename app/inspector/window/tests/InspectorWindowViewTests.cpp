// The Inspector window on the offscreen platform: one window however often it is opened, its size
// and title, the tab picker switching the tab's view, and the Composer and Flows frames with their
// alert and sheet, as the user works them.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickWindow>

#include "InspectorWindowTestSupport.hpp"
#include "ScriptedRuleStateLink.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/inspector/window/InspectorWindowPresenter.hpp"

namespace corvane {
namespace {

using testing::ViewHarness;

int inspectorWindows() {
  int count = 0;
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    count += window->objectName() == QStringLiteral("inspectorWindow") ? 1 : 0;
  }
  return count;
}

struct InspectorWindowView : ::testing::Test, testing::InspectorWindowParts {
  InspectorWindowModel model{parts()};
  std::unique_ptr<ViewHarness> view = std::make_unique<ViewHarness>();
  ~InspectorWindowView() override { view.reset(); }

  bool load() {
    if (!view->load("Corvane.Inspector.Window", "InspectorWindow",
                    {{"model", QVariant::fromValue<QObject*>(&model)}})) {
      return false;
    }
    model.setVisible(true);
    view->settle();
    return true;
  }
  // A segment of the tab picker, found through the items it lays out (a Repeater's delegates are
  // no QObject children of the picker).
  QQuickItem* segment(int index) {
    const QString name = QStringLiteral("segment%1").arg(index);
    std::vector<QQuickItem*> items{view->find("inspectorTabPicker")};
    while (!items.empty()) {
      QQuickItem* item = items.back();
      items.pop_back();
      if (!item) continue;
      if (item->objectName() == name) return item;
      for (QQuickItem* child : item->childItems()) items.push_back(child);
    }
    ADD_FAILURE() << "No segment " << index;
    return nullptr;
  }
  // The item named `name` laid out under the item named `root` (a Repeater's delegates and a
  // kit control's insides are no QObject children of the view).
  QQuickItem* under(const char* root, const QString& name) {
    std::vector<QQuickItem*> items{view->find(root)};
    while (!items.empty()) {
      QQuickItem* item = items.back();
      items.pop_back();
      if (!item) continue;
      if (item->objectName() == name) return item;
      for (QQuickItem* child : item->childItems()) items.push_back(child);
    }
    ADD_FAILURE() << "No " << name.toStdString() << " under " << root;
    return nullptr;
  }
  QString codeShown() {
    QQuickItem* text = under("codeExportCode", QStringLiteral("codeBlockText"));
    return text ? text->property("text").toString() : QString();
  }
  bool shows(const char* name) {
    QQuickItem* item = view->find(name);
    return item && item->isVisible();
  }
};

TEST_F(InspectorWindowView, ASecondOpenRaisesTheOneWindowAndClosingItEndsTheViewing) {
  InspectorWindowPresenter presenter(view->engine(), model);
  const int before = inspectorWindows();
  ASSERT_TRUE(presenter.open());
  QQuickWindow* window = presenter.window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->title(), "Corvane Inspector");
  EXPECT_EQ(window->width(), 1280);
  EXPECT_EQ(window->height(), 820);
  EXPECT_EQ(window->minimumSize(), QSize(900, 560));
  // The menu command, the section and the window's own Ctrl+Alt+I all come here again.
  model.open();
  ASSERT_TRUE(presenter.open());
  EXPECT_EQ(presenter.window(), window);
  EXPECT_EQ(inspectorWindows(), before + 1);
  EXPECT_EQ(viewingStarts, 1);

  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(viewingStops, 1);
  EXPECT_EQ(visibility, (std::vector<bool>{true, false}));
  ASSERT_TRUE(presenter.open());
  EXPECT_EQ(presenter.window(), window);
  EXPECT_EQ(viewingStarts, 2);
  window->hide();
}

TEST_F(InspectorWindowView, ClosingTheWindowOnTheRulesTabLetsGoOfItsModelWithoutAWarning) {
  InspectorWindowModel::Parts withRules = parts();
  withRules.rulesLink = std::make_shared<testing::ScriptedRuleStateLink>();
  withRules.pause = [] { return InspectorPauseParts{}; };
  InspectorWindowModel window(withRules);
  ASSERT_TRUE(
      view->load("Corvane.Inspector.Window", "InspectorWindow", {{"model", QVariant::fromValue<QObject*>(&window)}}));
  window.setVisible(true);
  window.selectTab(InspectorTab::rules);
  view->settle();
  EXPECT_TRUE(shows("rulesPane"));
  // The harness fails on any QML warning, such as a binding that reads the dropped model.
  window.setVisible(false);
  view->settle();
  EXPECT_FALSE(shows("rulesPane"));
  view.reset();
}

TEST_F(InspectorWindowView, ThePickerSwitchesTabsAndTheUnbuiltTabsShowTheirTitleAndALine) {
  ASSERT_TRUE(load());
  EXPECT_EQ(view->property("placeholderTitle", "text").toString(), "Requests");
  EXPECT_EQ(view->property("placeholderLine", "text").toString(), "Nothing to show here yet.");
  ASSERT_TRUE(view->click(segment(4)));  // Composer
  view->settle();
  EXPECT_EQ(model.selectedTab(), InspectorTab::composer);
  EXPECT_EQ(defaults->stringValue(inspectorTabKey), "composer");
  EXPECT_TRUE(shows("composerTab"));
  EXPECT_TRUE(shows("composerToolbar"));
  EXPECT_TRUE(composer.isLoaded());
  ASSERT_TRUE(view->click(segment(3)));  // Rules
  view->settle();
  EXPECT_EQ(view->find("composerTab"), nullptr);  // the tab's view is dropped
  EXPECT_FALSE(shows("composerToolbar"));
  EXPECT_EQ(view->property("placeholderTitle", "text").toString(), "Rules");
  view->grab("inspector-window-rules.png");
}

TEST_F(InspectorWindowView, TheComposerAlertShowsTheStoresErrorUntilOkAndTheEnvironmentsSheetClosesWithDone) {
  composer.setLastError("Could not save state.json: No space left on device");
  ASSERT_TRUE(defaults->setString(inspectorTabKey, "composer"));
  ASSERT_TRUE(load());
  EXPECT_EQ(view->property("alertMessage", "text").toString(), "Could not save state.json: No space left on device");
  ASSERT_TRUE(view->click("alertButton"));
  view->settle(300);
  EXPECT_FALSE(composer.lastError());

  ASSERT_TRUE(view->click("environmentsButton"));
  view->settle(300);
  EXPECT_TRUE(model.composerTab()->sheetShown());
  EXPECT_EQ(view->property("sheetTitle", "text").toString(), "Environments");
  ASSERT_TRUE(view->click("sheetDoneButton"));
  view->settle(300);
  EXPECT_FALSE(model.composerTab()->sheetShown());
}

TEST_F(InspectorWindowView, CodeShowsTheDraftsCodeInItsSheetAndTheComparisonWaitsForASend) {
  ASSERT_TRUE(defaults->setString(inspectorTabKey, "composer"));
  ASSERT_TRUE(load());
  ASSERT_TRUE(view->click("codeButton"));
  view->settle(300);
  ASSERT_TRUE(model.composerTab()->sheetShown());
  EXPECT_EQ(view->property("sheetTitle", "text").toString(),
            "Code for " + QString::fromStdString(composer.draft().name));
  EXPECT_TRUE(shows("codeExportCode"));
  EXPECT_TRUE(codeShown().startsWith("curl")) << codeShown().toStdString();
  EXPECT_FALSE(shows("codeIncludeSecret")) << "a draft without authentication";
  EXPECT_FALSE(shows("codeExportNote"));
  ASSERT_TRUE(view->click(under("codeLanguageTabs", QStringLiteral("composerTab_2"))));
  view->settle(100);
  EXPECT_TRUE(codeShown().startsWith("import")) << codeShown().toStdString();
  EXPECT_EQ(defaults->stringValue(codeLanguageKey), std::optional<std::string>("python"));
  ASSERT_TRUE(view->click("codeCopyButton"));
  EXPECT_EQ(view->property("codeCopyButton", "text").toString(), "Copied");
  ASSERT_TRUE(view->click("sheetDoneButton"));
  view->settle(300);
  EXPECT_FALSE(model.composerTab()->sheetShown());

  model.composerTab()->setSheet(ComposerSheet{ComposerSheet::Case::compare, std::nullopt});
  view->settle(300);
  EXPECT_EQ(view->property("sheetTitle", "text").toString(), "Compare with capture");
  EXPECT_TRUE(shows("compareWaiting"));
  EXPECT_FALSE(shows("compareDiff"));
  model.composerTab()->closeSheet();
  view->settle(300);
}

TEST_F(InspectorWindowView, NewFlowOnTheEmptyFlowsTabMakesAFlowAndShowsItsEditor) {
  ASSERT_TRUE(defaults->setString(inspectorTabKey, "flows"));
  ASSERT_TRUE(load());
  EXPECT_TRUE(shows("noFlowPanel"));
  EXPECT_EQ(view->property("noFlowTitle", "text").toString(), "No flow selected");
  ASSERT_TRUE(view->click("newFlowButton"));
  view->settle();
  ASSERT_EQ(composer.flows().size(), 1u);
  EXPECT_EQ(composer.flows()[0].name, "New flow");
  EXPECT_FALSE(shows("noFlowPanel"));
  EXPECT_TRUE(shows("flowEditor"));
  EXPECT_TRUE(std::filesystem::exists(composerFolder / "flows.json"));
}

}  // namespace
}  // namespace corvane
