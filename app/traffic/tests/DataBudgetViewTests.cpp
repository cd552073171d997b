// The data-budget views offscreen: the budget list with its counters and rows, a row's budget
// menu, the monthly limit editor, the Data Budget section measuring and not, and the module panel.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QQuickItem>

#include "ModelChangeLog.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/traffic/DataBudgetDetailModel.hpp"
#include "corvane/app/traffic/DataBudgetSectionModel.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane {
namespace {

using testing::ViewHarness;

// The window and the view in it at one size, as the main window gives its section.
void resize(ViewHarness& view, int width, int height) {
  view.window()->resize(width, height);
  qobject_cast<QQuickItem*>(view.root())->setSize(QSizeF(width, height));
  view.settle();
}

// Runs the deletions of rows a model reset left behind, so a name finds only the rows shown.
void dropReplacedRows(ViewHarness& view) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  view.settle();
}

class DataBudgetViewTest : public ::testing::Test {
 protected:
  DataBudgetViewTest() {
    DataBudgetCenter::Parts parts;
    parts.feed = &feed;
    parts.clock = clock;
    parts.calendar = fixedOffsetBudgetCalendar(0);
    parts.write = [](const DataBudgetState&) { return true; };
    center = std::make_unique<DataBudgetCenter>(std::move(parts));
    environment.turnOnMeasuring = [this] {
      ++turnOns;
      environment.setMeasuring(true);
    };
    environment.openNotificationSettings = [this] { ++settingsOpened; };
    environment.openSection = [this] { ++sectionsOpened; };
  }

  void fill() {
    DataBudgetState state = center->state();
    state.period.usage = {{"com.spotify.Client", {"Spotify", 6'500'000'000}},
                          {"org.mozilla.thunderbird", {"thunderbird", 850'000'000}},
                          {"org.mozilla.firefox", {"firefox", 2'400'000'000}}};
    state.budgets = {{"com.spotify.Client", 5'000'000'000}, {"org.mozilla.thunderbird", 1'000'000'000}};
    center->replaceState(state);
  }

  QString text(const ViewHarness& view, const QString& name) { return view.property(name, "text").toString(); }

  TrafficFeed feed;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(*parseIso8601("2026-12-18T10:00:00Z"));
  std::unique_ptr<DataBudgetCenter> center;
  DataBudgetViewEnvironment environment;
  int turnOns = 0;
  int settingsOpened = 0;
  int sectionsOpened = 0;
};

TEST_F(DataBudgetViewTest, TheListShowsCountersAndRowsMostUrgentFirst) {
  DataBudgetListModel list(center.get(), clock, fixedOffsetBudgetCalendar(0));
  ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Traffic", "DataBudgetList", {{"list", QVariant::fromValue(&list)}}));
  resize(view, 1000, 600);
  view.settle();
  EXPECT_TRUE(view.property("budgetEmptyPlate", "visible").toBool());
  EXPECT_EQ(text(view, "budgetEmptyText"), QString::fromLatin1(budgetListEmptyText.data()));

  fill();
  view.settle();
  EXPECT_FALSE(view.property("budgetEmptyPlate", "visible").toBool());
  EXPECT_EQ(view.findObject("counter_total")->property("value").toString(), "9.8 GB");
  EXPECT_EQ(view.findObject("counter_over")->property("value").toString(), "1");
  EXPECT_EQ(text(view, "paceLegendText"), "day 18 of 31");
  QQuickItem* spotify = view.find("budgetRow_com.spotify.Client");
  QQuickItem* firefox = view.find("budgetRow_org.mozilla.firefox");
  QQuickItem* thunderbird = view.find("budgetRow_org.mozilla.thunderbird");
  ASSERT_TRUE(spotify && firefox && thunderbird);
  EXPECT_LT(spotify->y(), thunderbird->y());
  EXPECT_LT(thunderbird->y(), firefox->y());
  const auto inRow = [](QQuickItem* row, const char* name) {
    return row->findChild<QObject*>(QString::fromLatin1(name));
  };
  EXPECT_EQ(inRow(spotify, "rowStatus")->property("text").toString(), "Over budget, 130%");
  EXPECT_TRUE(inRow(spotify, "overStripe")->property("visible").toBool());
  EXPECT_FALSE(inRow(firefox, "overStripe")->property("visible").toBool());
  EXPECT_EQ(inRow(firefox, "rowBudgetText")->property("text").toString(), " used");
  EXPECT_FALSE(inRow(firefox, "paceMarker")->property("visible").toBool());
  EXPECT_TRUE(inRow(thunderbird, "paceMarker")->property("visible").toBool());
  // The over row's fill stops at the end of its track.
  auto* fill = qobject_cast<QQuickItem*>(inRow(spotify, "budgetFill"));
  auto* track = qobject_cast<QQuickItem*>(inRow(spotify, "budgetTrack"));
  EXPECT_DOUBLE_EQ(fill->width(), track->width());
  view.grab("data-budget-list.png");

  // Each row draws its program's icon, as the other program lists do: a program moving data now
  // by the executable the traffic report names.
  TrafficSnapshot live;
  live.generatedAt = clock->now();
  live.downBytesPerSecond = 500;
  live.topApps = {AppTraffic{"curl", std::nullopt, "/usr/bin/curl", 0, 500}};
  feed.publish(live);
  dropReplacedRows(view);
  QQuickItem* curl = view.find("budgetRow_/usr/bin/curl");
  ASSERT_NE(curl, nullptr);
  EXPECT_EQ(inRow(curl, "rowIcon")->property("path").toString(), "/usr/bin/curl");
  EXPECT_TRUE(inRow(curl, "rowIcon")->property("visible").toBool());
  EXPECT_FALSE(inRow(curl, "rowLetter")->property("visible").toBool());
  // A stored program whose executable nothing names keeps its letter.
  QQuickItem* stored = view.find("budgetRow_org.mozilla.firefox");
  EXPECT_FALSE(inRow(stored, "rowIcon")->property("visible").toBool());
  EXPECT_TRUE(inRow(stored, "rowLetter")->property("visible").toBool());
}

TEST_F(DataBudgetViewTest, ABudgetSetChangesTheCounterItMovesAndLeavesTheOthersAsTheyWere) {
  DataBudgetListModel list(center.get(), clock, fixedOffsetBudgetCalendar(0));
  fill();
  ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Traffic", "DataBudgetList", {{"list", QVariant::fromValue(&list)}}));
  resize(view, 1000, 600);
  const QPointer<QObject> total = view.findObject("counter_total");
  const QPointer<QObject> over = view.findObject("counter_over");
  ASSERT_TRUE(total && over);
  testing::ModelChangeLog log(*list.counters());
  list.setBudget("org.mozilla.firefox", 1'000'000'000);
  view.settle();
  EXPECT_EQ(log.take(), (std::vector<std::string>{"change 1-1"})) << "the over counter alone";
  EXPECT_EQ(view.findObject("counter_over"), over.data()) << "updated in place";
  EXPECT_EQ(view.findObject("counter_over")->property("value").toString(), "2");
  EXPECT_EQ(view.findObject("counter_total"), total.data());
}

TEST_F(DataBudgetViewTest, TheMenuSetsAPresetRemovesABudgetAndOpensTheEditor) {
  fill();
  DataBudgetListModel list(center.get(), clock, fixedOffsetBudgetCalendar(0));
  ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Traffic", "DataBudgetList", {{"list", QVariant::fromValue(&list)}}));
  // Tall enough for a whole menu under the first row.
  resize(view, 1000, 900);
  EXPECT_EQ(view.findObject("budgetMenu_org.mozilla.firefox")->property("title").toString(), "Set budget");
  EXPECT_EQ(view.findObject("budgetMenu_com.spotify.Client")->property("title").toString(), "Budget 5.0 GB");

  ASSERT_TRUE(view.click("budgetMenu_org.mozilla.firefox"));
  view.settle();
  ASSERT_TRUE(view.findObject("budgetMenu_org.mozilla.firefox")->property("open").toBool());
  EXPECT_FALSE(view.property("removeBudget_org.mozilla.firefox", "visible").toBool()) << "no budget to remove";
  ASSERT_TRUE(view.click("preset2GB_org.mozilla.firefox"));
  view.settle();
  EXPECT_EQ(center->state().budgets.at("org.mozilla.firefox"), 2'000'000'000);
  dropReplacedRows(view);
  EXPECT_EQ(view.findObject("budgetMenu_org.mozilla.firefox")->property("title").toString(), "Budget 2.0 GB");

  ASSERT_TRUE(view.click("budgetMenu_com.spotify.Client"));
  view.settle();
  view.grab("data-budget-menu.png");
  ASSERT_TRUE(view.click("removeBudget_com.spotify.Client"));
  view.settle();
  EXPECT_FALSE(center->state().budgets.contains("com.spotify.Client"));
  dropReplacedRows(view);

  ASSERT_TRUE(view.click("budgetMenu_org.mozilla.thunderbird"));
  view.settle();
  ASSERT_TRUE(view.click("customBudget_org.mozilla.thunderbird"));
  view.settle();
  EXPECT_EQ(list.editing(), "org.mozilla.thunderbird");
  EXPECT_EQ(text(view, "budgetAmount"), "1");
  EXPECT_EQ(list.draftUnit(), "gigabytes");
  EXPECT_EQ(text(view, "editorPrompt"), "Monthly budget for thunderbird");
}

TEST_F(DataBudgetViewTest, TheEditorSavesOnlyAValidAmount) {
  fill();
  DataBudgetListModel list(center.get(), clock, fixedOffsetBudgetCalendar(0));
  list.openEditor("org.mozilla.firefox");
  ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Traffic", "DataBudgetList", {{"list", QVariant::fromValue(&list)}}));
  resize(view, 1000, 600);
  view.settle();
  EXPECT_EQ(text(view, "budgetAmount"), "");
  EXPECT_FALSE(view.property("setBudget", "enabled").toBool());
  view.type("abc");
  view.key(Qt::Key_Return);
  view.settle();
  EXPECT_EQ(list.editing(), "org.mozilla.firefox") << "Return does nothing with an invalid amount";
  EXPECT_FALSE(view.property("setBudget", "enabled").toBool());

  list.setDraftAmount("");
  view.settle();
  ASSERT_TRUE(view.click("budgetAmount"));
  view.type("1,5");
  view.settle();
  EXPECT_EQ(list.draftAmount(), "1,5");
  EXPECT_TRUE(view.property("setBudget", "enabled").toBool());
  view.grab("data-budget-editor.png");
  ASSERT_TRUE(view.click("setBudget"));
  view.settle();
  EXPECT_EQ(center->state().budgets.at("org.mozilla.firefox"), 1'500'000'000);
  EXPECT_EQ(list.editing(), "");
  EXPECT_EQ(view.findObject("budgetAmount"), nullptr) << "the editor closed";

  // Cancel closes and keeps the unit; the next editor is filled from its own row's budget.
  list.openEditor("org.mozilla.thunderbird");
  EXPECT_EQ(list.draftAmount(), "1");
  list.setDraftUnit("megabytes");
  list.cancel();
  EXPECT_EQ(list.editing(), "");
  EXPECT_EQ(list.draftUnit(), "megabytes");
  list.openEditor("com.spotify.Client");
  list.openEditor("org.mozilla.thunderbird");
  EXPECT_EQ(list.editing(), "org.mozilla.thunderbird") << "one editor, moved to the last row asked";
  list.setDraftUnit("megabytes");
  list.setDraftAmount("750");
  list.save();
  EXPECT_EQ(center->state().budgets.at("org.mozilla.thunderbird"), 750'000'000);
}

TEST_F(DataBudgetViewTest, TheSectionOffersMeasuringThenShowsTheListAndTheBanner) {
  fill();
  DataBudgetSectionModel section(center.get(), &environment, clock, fixedOffsetBudgetCalendar(0));
  center->setNotificationsBlocked(true);
  ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Traffic", "DataBudgetSectionView", {{"model", QVariant::fromValue(&section)}}));
  resize(view, 1100, 700);
  view.settle();
  // Not measuring: no summary, no banner even with alerts blocked, the placeholder.
  EXPECT_TRUE(view.property("measuringPlaceholder", "visible").toBool());
  EXPECT_FALSE(view.property("notificationBanner", "visible").toBool());
  EXPECT_EQ(view.property("budgetTitle", "detail").toString(), "");
  EXPECT_EQ(text(view, "budgetMonthText"), "December, resets in 14 days");
  view.grab("data-budget-off.png");
  ASSERT_TRUE(view.click("turnOnMeasuring"));
  view.settle();
  EXPECT_EQ(turnOns, 1);

  EXPECT_FALSE(view.property("measuringPlaceholder", "visible").toBool());
  EXPECT_NE(view.findObject("dataBudgetList"), nullptr);
  EXPECT_EQ(view.property("budgetTitle", "detail").toString(), "2 budgets, 1 over, 1 near");
  EXPECT_TRUE(view.property("notificationBanner", "visible").toBool());
  EXPECT_EQ(view.property("notificationBanner", "text").toString(),
            "No notification service is running on this desktop, so budget alerts will not show.");
  // Beside the banner the counter says no alert was shown, never that the user was alerted.
  EXPECT_EQ(view.property("counter_over", "detail").toString(), "no alert shown, no notification service");
  ASSERT_TRUE(view.click("openNotificationSettings"));
  EXPECT_EQ(settingsOpened, 1);
  view.grab("data-budget-on.png");
  // A notification service that starts clears the banner.
  center->setNotificationsBlocked(false);
  view.settle();
  EXPECT_FALSE(view.property("notificationBanner", "visible").toBool());
  EXPECT_EQ(view.property("counter_over", "detail").toString(), "you were alerted when each one crossed");
  // Measuring turned off elsewhere drops the list.
  environment.setMeasuring(false);
  view.settle();
  EXPECT_FALSE(view.property("budgetListLoader", "active").toBool());
  EXPECT_TRUE(view.property("measuringPlaceholder", "visible").toBool());
  EXPECT_EQ(section.list(), nullptr);
}

TEST_F(DataBudgetViewTest, TheModulePanelSumsUpAndLeadsToTheSectionInGeekMode) {
  DataBudgetDetailModel detail(center.get(), &environment);
  ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Traffic", "DataBudgetDetail", {{"model", QVariant::fromValue(&detail)}}));
  resize(view, 640, 120);
  view.settle();
  EXPECT_TRUE(view.property("measuringBanner", "visible").toBool());
  EXPECT_FALSE(view.property("budgetSummaryPlate", "visible").toBool());
  ASSERT_TRUE(view.click("detailTurnOnMeasuring"));
  view.settle();
  EXPECT_EQ(turnOns, 1);
  EXPECT_FALSE(view.property("measuringBanner", "visible").toBool());
  EXPECT_EQ(detail.summaryText(), "No budgets set yet");

  fill();
  view.settle();
  EXPECT_EQ(view.property("budgetSummary", "Accessible.name").toString(), "");
  EXPECT_EQ(detail.summaryText(), "2 budgets, 1 over, 1 near");
  const QVariantList parts = detail.summaryParts();
  ASSERT_EQ(parts.size(), 5);
  EXPECT_EQ(parts[2].toMap().value("tone").toInt(), static_cast<int>(Tone::Red));
  EXPECT_EQ(parts[4].toMap().value("tone").toInt(), static_cast<int>(Tone::Amber));
  // Simple mode: the note, no button.
  EXPECT_TRUE(view.property("simpleNote", "visible").toBool());
  EXPECT_FALSE(view.property("openDataBudget", "visible").toBool());
  environment.setGeek(true);
  view.settle();
  EXPECT_FALSE(view.property("simpleNote", "visible").toBool());
  ASSERT_TRUE(view.click("openDataBudget"));
  EXPECT_EQ(sectionsOpened, 1);
}

}  // namespace
}  // namespace corvane
