// The flow views offscreen over a real store: the list's buttons and rows, the editor's header,
// step cards and run history, and an open step detail's line. A QML warning fails the load.

#include <gtest/gtest.h>

#include <QQuickItem>

#include "QtTestSupport.hpp"
#include "TempFolder.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/inspector/composer/ComposerChecks.hpp"
#include "corvane/app/inspector/composerflows/FlowEditorModel.hpp"
#include "corvane/app/inspector/composerflows/FlowListModel.hpp"
#include "corvane/app/inspector/composerflows/StepDetailModel.hpp"

namespace corvane {
namespace {

const QString uri = QStringLiteral("Corvane.Inspector.Composerflows");

struct FlowViewsTest : ::testing::Test {
  testing::TempFolder temp;
  ComposerStore store{ComposerStorage(temp.path() / "composer", nullptr), std::make_shared<MemorySecretStore>()};

  void SetUp() override {
    store.loadIfNeeded();
    ComposerRequest request;
    request.name = "Log in";
    request.method = "POST";
    request.url = "{{baseUrl}}/login";
    store.setDraft(request, std::nullopt);
    store.saveDraft();
    store.newFlow("Checkout");
    store.addStep(store.flows().back().id, request.id);
  }
};

TEST_F(FlowViewsTest, TheListShowsItsRowsAndMakesANewFlow) {
  FlowListModel model(&store);
  testing::ViewHarness view;
  ASSERT_TRUE(view.load(uri, "FlowList", testing::ViewHarness::withModel(&model)));
  view.settleFrame();
  EXPECT_EQ(view.property("flowsSectionLabel", "text").toString(), "FLOWS");
  EXPECT_EQ(view.property("flowName", "text").toString(), "Checkout");
  EXPECT_EQ(view.property("flowSubtitle", "text").toString(), "1 steps");
  ASSERT_TRUE(view.click("listNewFlowButton"));
  view.settleFrame();
  ASSERT_EQ(store.flows().size(), 2u);
  EXPECT_EQ(store.selectedFlowID(), store.flows().back().id);
  EXPECT_NE(view.find<QQuickItem>("flowRow1"), nullptr);
}

TEST_F(FlowViewsTest, TheEditorShowsTheStepAndOpensItsDetail) {
  FlowEditorModel model(&store);
  testing::ViewHarness view;
  ASSERT_TRUE(view.load(uri, "FlowEditor", testing::ViewHarness::withModel(&model)));
  view.window()->resize(1000, 700);
  view.settleFrame();
  EXPECT_EQ(view.property("flowNameField", "text").toString(), "Checkout");
  EXPECT_EQ(view.property("stepName", "text").toString(), "Log in");
  EXPECT_EQ(view.property("stepBadge", "text").toString(), "POST");
  EXPECT_EQ(view.property("stepChecks", "text").toString(), "Checks: status < 400");
  EXPECT_TRUE(view.find<QQuickItem>("runsEmpty")->isVisible());
  EXPECT_TRUE(view.find<QQuickItem>("runFlowButton")->isEnabled());
  EXPECT_FALSE(view.find<QQuickItem>("stopFlowButton")->isVisible());

  // The checkbox writes the flow's own setting.
  ASSERT_FALSE(store.flows().back().continueOnFailure);
  ASSERT_TRUE(view.click("continueOnFailure"));
  view.settleFrame();
  EXPECT_TRUE(store.flows().back().continueOnFailure);
  EXPECT_TRUE(view.property("continueOnFailure", "checked").toBool());

  ASSERT_TRUE(view.click("stepMoreButton"));
  view.settleFrame();
  ASSERT_NE(view.find<QQuickItem>("stepDetail"), nullptr);
  StepDetailModel* detail = model.detail(store.flows().back().steps[0].id);
  ASSERT_NE(detail, nullptr);
  detail->setLine("nonsense");
  detail->add();
  view.settleFrame();
  EXPECT_TRUE(view.find<QQuickItem>("notUnderstood")->isVisible());
  EXPECT_EQ(view.property("stepLineField", "text").toString(), "nonsense");

  // Closing it again leaves no detail on screen (and no warning from a model that went).
  ASSERT_TRUE(view.click("stepMoreButton"));
  view.settleFrame();
  QQuickItem* closed = view.find<QQuickItem>("stepDetail");
  EXPECT_TRUE(closed == nullptr || !closed->isVisible());
  EXPECT_EQ(model.detail(store.flows().back().steps[0].id), nullptr);
}

}  // namespace
}  // namespace corvane
