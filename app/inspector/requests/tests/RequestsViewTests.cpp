// The Requests tab's views offscreen: the filter bar's keys and count, the empty states, the
// sidebar's choice of scope, the toolbar's buttons and the status bar, over a real store.

#include <gtest/gtest.h>

#include <QQuickItem>

#include "RequestsTestSupport.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/inspector/requests/RequestsWorkspaceModel.hpp"

namespace corvane {
namespace {

using testing::RequestsBench;
using testing::session;
using testing::ViewHarness;

class RequestsViewTest : public ::testing::Test {
 protected:
  void load() {
    ASSERT_TRUE(view.load("Corvane.Inspector.Requests", "RequestsWorkspace",
                          {{"model", QVariant::fromValue<QObject*>(&model)}}));
    view.window()->resize(1280, 780);
    view.root()->setProperty("width", 1280);
    view.root()->setProperty("height", 780);
    view.settle(20);
  }
  QString textOf(const QString& name) { return view.property(name, "text").toString(); }
  bool visible(const QString& name) { return view.property(name, "visible").toBool(); }

  RequestsBench bench;
  RequestsWorkspaceModel model{RequestsWorkspaceParts{&bench.environment, nullptr}};
  ViewHarness view;
};

TEST_F(RequestsViewTest, FilterBarFocusCountClearAndEscape) {
  bench.deliver({session({.sequence = 1, .status = 200}), session({.sequence = 2, .status = 404}),
                 session({.sequence = 3, .status = 200})});
  load();
  auto* field = view.find<QQuickItem>("filterField");
  ASSERT_NE(field, nullptr);
  EXPECT_FALSE(visible("filterCount"));
  EXPECT_FALSE(visible("clearFilterButton"));
  EXPECT_FALSE(field->hasActiveFocus());

  view.key(Qt::Key_F, Qt::ControlModifier);
  view.settle();
  EXPECT_TRUE(field->hasActiveFocus());
  view.type("s");
  view.settle();
  EXPECT_EQ(model.filterText(), "s");
  EXPECT_TRUE(visible("filterCount"));
  view.type("tatus:404");
  view.settle(30);
  EXPECT_EQ(textOf("filterCount"), "1 of 3");
  EXPECT_EQ(view.find<QQuickItem>("inspectorTableView")->property("rows").toInt(), 1);

  // The clear button empties the text and leaves the focus in the field.
  ASSERT_TRUE(view.click("clearFilterButton"));
  view.settle();
  EXPECT_EQ(model.filterText(), "");
  EXPECT_EQ(field->property("text").toString(), "");
  EXPECT_TRUE(field->hasActiveFocus());
  EXPECT_FALSE(visible("filterCount"));

  // Escape empties it and lets go of the field.
  view.type("status:200");
  view.settle();
  EXPECT_EQ(textOf("filterCount"), "2 of 3");
  view.key(Qt::Key_Escape);
  view.settle(30);
  EXPECT_EQ(model.filterText(), "");
  EXPECT_FALSE(field->hasActiveFocus());
  EXPECT_EQ(view.find<QQuickItem>("inspectorTableView")->property("rows").toInt(), 3);
}

TEST_F(RequestsViewTest, EmptyStatesWaitingOffAndNoMatches) {
  load();
  EXPECT_TRUE(visible("tableEmptyState"));
  EXPECT_EQ(textOf("emptyTitle"), "Waiting for requests");
  EXPECT_EQ(textOf("emptyDescription"), "Requests from the watched apps appear here as they happen.");
  view.grab("requests-empty-waiting.png");

  InspectorSettings off = bench.environment.inspectorSettings();
  off.enabled = false;
  bench.environment.applyInspector(off);
  view.settle();
  EXPECT_EQ(textOf("emptyTitle"), "Nothing captured");
  EXPECT_EQ(textOf("captureLabel"), "Off");

  bench.deliver({session({.sequence = 1})});
  view.settle();
  EXPECT_FALSE(visible("tableEmptyState"));
  model.setFilterText("host:nowhere.invalid");
  view.settle();
  EXPECT_TRUE(visible("tableEmptyState"));
  EXPECT_EQ(textOf("emptyTitle"), "No matches");
  EXPECT_EQ(textOf("emptyDescription"), "Try another filter or pick All traffic.");
}

TEST_F(RequestsViewTest, SidebarChoosesTheScopeAndStatusBarCounts) {
  bench.deliver({session({.sequence = 1, .host = "api.example.com"}), session({.sequence = 2, .host = "cdn.example"}),
                 session({.sequence = 3, .host = "cdn.example"})});
  load();
  EXPECT_EQ(textOf("statusSummary").toStdString(), model.text("statusSummary").toStdString());
  EXPECT_TRUE(textOf("statusSummary").startsWith("3 requests \u00b7 "));
  EXPECT_EQ(textOf("exclusionText"), model.text("exclusionText"));
  EXPECT_FALSE(visible("unsecureText"));

  ASSERT_TRUE(view.click("sidebarRow:host:cdn.example"));
  view.settle(30);
  EXPECT_EQ(model.scopeKey(), "host:cdn.example");
  EXPECT_EQ(view.find<QQuickItem>("inspectorTableView")->property("rows").toInt(), 2);
  EXPECT_TRUE(textOf("statusSummary").startsWith("2 requests \u00b7 "));
  ASSERT_TRUE(view.click("sidebarRow:all"));
  view.settle();
  EXPECT_EQ(model.scopeKey(), "all");
  view.grab("requests-rows.png");
}

TEST_F(RequestsViewTest, ToolbarPausesClearsAndOpensTheSetUpSheet) {
  bench.deliver({session({.sequence = 1})});
  load();
  EXPECT_EQ(view.property("pauseButton", "label").toString(), "Pause");
  ASSERT_TRUE(view.click("pauseButton"));
  view.settle();
  EXPECT_TRUE(bench.store().isPaused());
  EXPECT_TRUE(visible("pausedLabel"));
  EXPECT_EQ(textOf("pausedLabel"), "Paused");
  EXPECT_EQ(view.property("pauseButton", "label").toString(), "Resume");
  view.key(Qt::Key_Space, Qt::ControlModifier);
  view.settle();
  EXPECT_FALSE(bench.store().isPaused());

  model.selectRow(0);
  view.key(Qt::Key_K, Qt::ControlModifier);
  bench.scheduler->advance(InspectorStore::frameInterval * 2);
  view.settle(30);
  EXPECT_EQ(model.selection(), std::nullopt);
  EXPECT_EQ(view.find<QQuickItem>("inspectorTableView")->property("rows").toInt(), 0);

  EXPECT_EQ(model.setupSheet(), nullptr);
  ASSERT_TRUE(view.click("setupButton"));
  view.settle();
  EXPECT_NE(model.setupSheet(), nullptr);
  EXPECT_TRUE(view.property("requestsSetupDialog", "visible").toBool());
}

}  // namespace
}  // namespace corvane
