// The Settings section's views offscreen: every pane loads under its heading without a QML
// warning, a pane switch makes a new pane scrolled to the top, every row lies inside its group's
// frame, and the rail and the controls act on the model.

#include <gtest/gtest.h>

#include <QQmlProperty>
#include <QQuickItem>

#include "SettingsTestSupport.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/settings/DecisionsSettingsRows.hpp"
#include "corvane/app/settings/SettingsViewModel.hpp"

namespace corvane {
namespace {

QList<QQuickItem*> named(QQuickItem* root, const QString& prefix) {
  QList<QQuickItem*> found;
  if (!root) return found;
  if (root->objectName().startsWith(prefix) && root->isVisible()) found.push_back(root);
  for (QQuickItem* child : root->childItems()) found += named(child, prefix);
  return found;
}

class SettingsView : public ::testing::Test {
 protected:
  bool load() { return view.load("Corvane.Settings", "SettingsView", {{"model", QVariant::fromValue(&model)}}); }
  // The section fills the main window's detail area; here the window.
  void resize(int width, int height) {
    view.window()->resize(width, height);
    rootItem()->setSize(QSizeF(width, height));
    view.settle();
  }
  // Drawn once after the switch: a frame lays the pane's rows out, which a loaded machine may not
  // have done yet when only the events have run.
  void show(const char* pane) {
    model.select(pane);
    view.settle();
    // The old pane goes as the event loop would take it: it is only deleted later.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    view.grabImage();
  }
  QQuickItem* rootItem() const { return qobject_cast<QQuickItem*>(view.root()); }

  testing::FakeSettingsEnvironment env;
  SettingsViewModel model{&env};
  testing::ViewHarness view;
};

TEST_F(SettingsView, EveryPaneShowsItsHeadingAndKeepsItsRowsInsideTheirFrames) {
  ASSERT_TRUE(load());
  resize(1000, 1400);
  const std::vector<std::pair<const char*, QString>> panes = {{"general", "General"},
                                                              {"decisions", "Decisions"},
                                                              {"modes", "Travel Mode and Network Lock"},
                                                              {"devices", "Camera and Mic"},
                                                              {"traffic", "Traffic and Log"},
                                                              {"dns", "Encrypted DNS"},
                                                              {"updates", "Updates"},
                                                              {"about", "About"}};
  for (const auto& [pane, heading] : panes) {
    show(pane);
    QQuickItem* title = view.find<QQuickItem>("paneTitleText");
    ASSERT_NE(title, nullptr) << pane;
    EXPECT_EQ(title->property("text").toString(), heading);
    for (QQuickItem* group : named(rootItem(), "settingsGroup_")) {
      // The rows' frame ends where the group's note begins.
      const QList<QQuickItem*> notes = named(group, "settingsGroupNote");
      QRectF frame = group->mapRectToScene(QRectF(0, 0, group->width(), group->height()));
      if (!notes.isEmpty()) frame.setBottom(notes.front()->mapToScene(QPointF(0, 0)).y() - 7);
      for (QQuickItem* row : named(group, "settingsRow_")) {
        const QRectF box = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
        EXPECT_LE(box.bottom(), frame.bottom() + 0.5) << pane << ": " << row->objectName().toStdString();
        EXPECT_GT(box.height(), 20) << pane << ": " << row->objectName().toStdString();
      }
    }
    view.grab(QStringLiteral("settings-view-%1.png").arg(pane));
  }
}

TEST_F(SettingsView, ModeChangesAddRowsThatStillFitTheirFrame) {
  env.geek = false;
  ASSERT_TRUE(load());
  resize(1000, 1400);
  show("devices");
  EXPECT_EQ(view.findObject("settingsRow_History"), nullptr);
  env.setGeek(true);
  view.settle();
  // Positioners place their items when the window is drawn.
  (void)view.grabImage();
  QQuickItem* history = view.find<QQuickItem>("settingsRow_History");
  ASSERT_NE(history, nullptr);
  // The note of the History row's own group.
  QQuickItem* group = history;
  while (group && !group->objectName().startsWith(QStringLiteral("settingsGroup_"))) group = group->parentItem();
  ASSERT_NE(group, nullptr);
  const QList<QQuickItem*> notes = named(group, "settingsGroupNote");
  ASSERT_FALSE(notes.isEmpty());
  QQuickItem* note = notes.front();
  const double frameBottom = note->mapToScene(QPointF(0, 0)).y() - 7;
  const QRectF box = history->mapRectToScene(QRectF(0, 0, history->width(), history->height()));
  EXPECT_LE(box.bottom(), frameBottom + 0.5);
}

TEST_F(SettingsView, TheRailSelectsAndAPaneSwitchStartsAtTheTop) {
  ASSERT_TRUE(load());
  resize(900, 400);
  view.settle();
  QQuickItem* flick = view.find<QQuickItem>("settingsScroll");
  ASSERT_NE(flick, nullptr);
  QObject* content = flick->property("contentItem").value<QObject*>();
  ASSERT_NE(content, nullptr);
  content->setProperty("contentY", 300);
  ASSERT_TRUE(view.click("railRow_decisions"));
  view.settle();
  EXPECT_EQ(env.pane, SettingsPane::decisions);
  ASSERT_TRUE(view.click("railRow_general"));
  view.settle();
  QQuickItem* fresh = view.find<QQuickItem>("settingsScroll");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->property("contentItem").value<QObject*>()->property("contentY").toDouble(), 0);
}

TEST_F(SettingsView, SwitchesAndTilesActOnTheModel) {
  ASSERT_TRUE(load());
  resize(1000, 1200);
  show("decisions");
  ASSERT_TRUE(view.click("verdictTile_Deny"));
  EXPECT_EQ(env.rules.settings().defaultVerdict, Verdict::deny);
  show("general");
  QQuickItem* protection = view.find<QQuickItem>("settingsRow_Protection");
  ASSERT_NE(protection, nullptr);
  QQuickItem* toggle = nullptr;
  for (QQuickItem* item : named(protection, "rowSwitch")) toggle = item;
  ASSERT_NE(toggle, nullptr);
  ASSERT_TRUE(view.click(toggle));
  EXPECT_EQ(env.calls.back(), "protection off");
  ASSERT_TRUE(view.click("rowButton_Uninstall..."));
  view.settle();
  EXPECT_TRUE(view.find<QQuickItem>("uninstallConfirm")->isVisible());
}

// A picker's menu items are made when its menu first opens (a pane switch makes every picker
// anew); they are all there then, and the one picked acts.
TEST_F(SettingsView, APickersMenuIsMadeOnOpeningAndItsChoiceActs) {
  ASSERT_TRUE(load());
  resize(1000, 1200);
  show("decisions");
  QQuickItem* row = view.find<QQuickItem>("settingsRow_Prompt timeout");
  ASSERT_NE(row, nullptr);
  QList<QQuickItem*> pickers = named(row, "squarePicker");
  ASSERT_EQ(pickers.size(), 1);
  QQuickItem* picker = pickers.front();
  EXPECT_EQ(picker->findChild<QObject*>("pickerOption0"), nullptr) << "made before the menu opened";
  ASSERT_TRUE(view.click(picker));
  view.settle();
  for (int index = 0; index < static_cast<int>(std::size(promptTimeoutOptions)); ++index)
    EXPECT_NE(picker->findChild<QObject*>(QStringLiteral("pickerOption%1").arg(index)), nullptr) << index;
  auto* last = qobject_cast<QQuickItem*>(picker->findChild<QObject*>("pickerOption3"));
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(last->isVisible());
  view.grab("settings-view-picker-open.png");
  ASSERT_TRUE(view.click(last));
  view.settle();
  EXPECT_EQ(env.rules.settings().promptTimeout, promptTimeoutOptions[3]);
}

// The rail marks the pane shown, and follows a switch without its rows being made again.
TEST_F(SettingsView, TheRailMarksThePaneShown) {
  ASSERT_TRUE(load());
  resize(1000, 800);
  QQuickItem* general = view.find<QQuickItem>("railRow_general");
  QQuickItem* about = view.find<QQuickItem>("railRow_about");
  ASSERT_TRUE(general && about);
  EXPECT_TRUE(general->property("selected").toBool());
  EXPECT_FALSE(about->property("selected").toBool());
  show("about");
  EXPECT_EQ(view.find<QQuickItem>("railRow_about"), about) << "the same row";
  EXPECT_TRUE(about->property("selected").toBool());
  EXPECT_FALSE(general->property("selected").toBool());
}

TEST(TerminalMonitorView, ThePanelShowsItsStateAndTheCopyButtonTurnsToCopied) {
  testing::FakeSettingsEnvironment env;
  SettingsViewModel model{&env};
  testing::ViewHarness view;
  ASSERT_TRUE(
      view.load("Corvane.Settings", "TerminalMonitorPanel", {{"model", QVariant::fromValue(model.terminalMonitor())}}));
  EXPECT_EQ(view.property("terminalTitle", "text").toString(), "corvanectl is not linked");
  EXPECT_FALSE(view.property("linkAgainButton", "visible").toBool()) << "the module is off";
  EXPECT_FALSE(view.property("copyCommandButton", "visible").toBool()) << "no command while not linked";
  EXPECT_GT(view.find<QQuickItem>("terminalIllustration")->height(), 100) << "eight lines of the picture";
  model.terminalMonitor()->copyCommand();
  view.settle();
  EXPECT_EQ(view.property("copyCommandButton", "text").toString(), "Copied");
  view.grab("settings-terminal-monitor.png");
}

}  // namespace
}  // namespace corvane
