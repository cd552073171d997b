#include "InstalledDesktopEntry.hpp"
#include "RecordingNotifier.hpp"
#include "corvane/app/traffic/DataBudgetCenter.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace corvane {
namespace {

using testing::RecordingNotifier;

const Date monday = *parseIso8601("2026-03-16T10:00:00Z");

// As the filter reports a program: by its executable's file name.
AppTraffic app(const char* name, const char* id, double rate) {
  return AppTraffic{name, id, std::string("/usr/bin/") + name, rate, 0};
}

TrafficSnapshot snapshot(Date at, std::vector<AppTraffic> apps) {
  TrafficSnapshot s;
  s.generatedAt = at;
  for (const AppTraffic& a : apps) s.upBytesPerSecond += a.upBytesPerSecond;
  s.topApps = std::move(apps);
  return s;
}

class DataBudgetCenterTest : public ::testing::Test {
 protected:
  std::unique_ptr<DataBudgetCenter> make(DataBudgetState stored = {},
                                         std::shared_ptr<const DesktopEntryIndex> programEntries = nullptr) {
    DataBudgetCenter::Parts parts;
    parts.feed = &feed;
    parts.clock = clock;
    parts.calendar = fixedOffsetBudgetCalendar(0);
    parts.read = [stored] { return stored; };
    parts.write = [this](const DataBudgetState& state) {
      writes.push_back(state);
      return writerWorks;
    };
    parts.notifier = notifier;
    parts.programEntries = std::move(programEntries);
    return std::make_unique<DataBudgetCenter>(std::move(parts));
  }
  // Publishes at the clock's time, the clock then one second on.
  void publish(std::vector<AppTraffic> apps) {
    feed.publish(snapshot(clock->now(), std::move(apps)));
    clock->advance(std::chrono::seconds(1));
  }

  TrafficFeed feed;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(monday);
  std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
  std::vector<DataBudgetState> writes;
  bool writerWorks = true;
};

TEST_F(DataBudgetCenterTest, StartUpMovesAStoredPeriodToThisMonthAndWritesAtOnce) {
  DataBudgetState stored;
  stored.budgets["spotify"] = 1000;
  stored.period.monthKey = "2026-02";
  stored.period.usage["spotify"] = {"spotify", 900};
  auto center = make(stored);
  EXPECT_EQ(center->state().period.monthKey, "2026-03");
  EXPECT_TRUE(center->state().period.usage.empty());
  EXPECT_EQ(center->state().budgets.at("spotify"), 1000);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0], center->state());
}

TEST_F(DataBudgetCenterTest, CountsRatesPerSnapshotAndOnlyFourSecondsAfterAPause) {
  auto center = make();
  center->setActive(true);
  center->setActive(true);
  for (int i = 0; i < 4; ++i) publish({app("firefox", "org.mozilla.firefox", 2'000'000)});
  EXPECT_DOUBLE_EQ(center->state().usedBytes("org.mozilla.firefox"), 6'000'000) << "subscribed once";
  clock->advance(std::chrono::minutes(10));
  publish({app("firefox", "org.mozilla.firefox", 2'000'000)});
  EXPECT_DOUBLE_EQ(center->state().usedBytes("org.mozilla.firefox"), 14'000'000);
}

TEST_F(DataBudgetCenterTest, IgnoresStaleEmptyAndInactiveSnapshots) {
  auto center = make();
  publish({app("curl", "/usr/bin/curl", 1000)});  // inactive
  center->setActive(true);
  publish({app("curl", "/usr/bin/curl", 1000)});
  const DataBudgetState before = center->state();
  // Traffic 13 s old is ignored; so is the empty snapshot of a lost link.
  feed.publish(snapshot(clock->now() - 13, {app("curl", "/usr/bin/curl", 1000)}));
  feed.publish(TrafficSnapshot::empty());
  EXPECT_EQ(center->state(), before);
  // An idle snapshot of any age moves the sample time.
  feed.publish(snapshot(clock->now() - 600, {}));
  EXPECT_EQ(center->state().period.lastSampleAt, clock->now() - 600);
}

TEST_F(DataBudgetCenterTest, AReachedBudgetPostsOneAlertAndWritesAtOnce) {
  auto center = make();
  center->setBudget("com.spotify.Client", 5'000'000);
  center->setActive(true);
  publish({app("Spotify", "com.spotify.Client", 3'000'000)});
  publish({app("Spotify", "com.spotify.Client", 3'000'000)});
  const std::size_t writesBefore = writes.size();
  publish({app("Spotify", "com.spotify.Client", 3'000'000)});
  ASSERT_EQ(notifier->posted.size(), 1u);
  EXPECT_EQ(notifier->posted[0],
            (DesktopNotification{"databudget.2026-03.com.spotify.Client", "Data budget reached",
                                 "Spotify has used 6.0 MB of its 5.0 MB monthly budget.", "corvane.databudget"}));
  EXPECT_EQ(writes.size(), writesBefore + 1) << "the alert writes the file at once";
  publish({app("Spotify", "com.spotify.Client", 3'000'000)});
  EXPECT_EQ(notifier->posted.size(), 1u);
  EXPECT_EQ(writes.size(), writesBefore + 1) << "the next sample waits for the minute";
}

// A program with a desktop entry goes by the entry's Name in the budget rows and their alerts, as
// in the Apps section, whatever file name the traffic report or an older run's state gave it.
TEST_F(DataBudgetCenterTest, ProgramsAreNamedByTheirDesktopEntryInRowsAndAlerts) {
  const testing::InstalledDesktopEntry desktop;
  const std::string signedKey = "deb.firefox-esr.firefox-esr";
  DataBudgetState stored;
  stored.period.monthKey = "2026-03";
  // Written by a run that named programs by their file: a path key, and a signed one.
  stored.period.usage[desktop.program()] = {"firefox-esr", 1000};
  stored.period.usage["deb.other.other"] = {"other", 1000};
  auto center = make(stored, desktop.index());
  center->setBudget(signedKey, 5'000'000);
  center->setActive(true);
  const AppTraffic firefox{"firefox-esr", signedKey, desktop.program(), 3'000'000, 0};
  for (int i = 0; i < 3; ++i) publish({firefox});
  std::map<std::string, std::string> names;
  for (const DataBudgetRow& row : center->rows()) names[row.id] = row.name;
  EXPECT_EQ(names, (std::map<std::string, std::string>{
                       {signedKey, "Firefox ESR"}, {desktop.program(), "Firefox ESR"}, {"deb.other.other", "other"}}));
  std::map<std::string, std::string> icons;
  for (const DataBudgetRow& row : center->rows()) icons[row.id] = row.iconPath;
  EXPECT_EQ(icons,
            (std::map<std::string, std::string>{
                {signedKey, desktop.program()}, {desktop.program(), desktop.program()}, {"deb.other.other", ""}}));
  EXPECT_EQ(center->state().period.usage.at(signedKey).name, "Firefox ESR") << "the state keeps the shown name";
  ASSERT_EQ(notifier->posted.size(), 1u);
  EXPECT_EQ(notifier->posted[0].body, "Firefox ESR has used 6.0 MB of its 5.0 MB monthly budget.");
  // A budget set below what an older run stored alerts at once, under the name shown now.
  center->setBudget(desktop.program(), 500);
  ASSERT_EQ(notifier->posted.size(), 2u);
  EXPECT_TRUE(notifier->posted[1].body.startsWith("Firefox ESR has used ")) << notifier->posted[1].body.toStdString();

  // A centre in the same process handed no index names the same program by its file alone.
  auto plain = make(stored);
  std::map<std::string, std::string> plainNames;
  for (const DataBudgetRow& row : plain->rows()) plainNames[row.id] = row.name;
  EXPECT_EQ(plainNames.at(desktop.program()), "firefox-esr");
  EXPECT_EQ(center->rows().front().name, "Firefox ESR") << "the first centre keeps its own index";
}

TEST_F(DataBudgetCenterTest, ABudgetBelowTheUsageAlertsAtOnceAlsoWhenInactive) {
  DataBudgetState stored;
  stored.period.monthKey = "2026-03";
  stored.period.usage["org.mozilla.thunderbird"] = {"thunderbird", 800'000'000};
  auto center = make(stored);
  center->refreshAuthorization();
  writes.clear();
  center->setBudget("org.mozilla.thunderbird", 500'000'000);
  ASSERT_EQ(notifier->posted.size(), 1u);
  EXPECT_EQ(notifier->posted[0].body, "thunderbird has used 800 MB of its 500 MB monthly budget.");
  EXPECT_EQ(writes.size(), 1u);
}

TEST_F(DataBudgetCenterTest, DeniedPermissionBlocksWhileActiveAndConsumesTheCrossing) {
  notifier->status = NotificationAuthorization::denied;
  auto center = make();
  QSignalSpy blocked(center.get(), &DataBudgetCenter::notificationsBlockedChanged);
  center->setActive(true);
  EXPECT_TRUE(center->notificationsBlocked());
  center->setBudget("/usr/bin/curl", 1000);
  publish({app("curl", "/usr/bin/curl", 5000)});
  publish({app("curl", "/usr/bin/curl", 5000)});
  EXPECT_TRUE(notifier->posted.empty());
  EXPECT_TRUE(center->state().period.alerted.contains("/usr/bin/curl"));
  // A service that comes later is not handed the old crossing.
  notifier->status = NotificationAuthorization::authorized;
  center->refreshAuthorization();
  EXPECT_FALSE(center->notificationsBlocked());
  publish({app("curl", "/usr/bin/curl", 5000)});
  EXPECT_TRUE(notifier->posted.empty());
  notifier->status = NotificationAuthorization::denied;
  center->setActive(false);
  center->refreshAuthorization();
  EXPECT_FALSE(center->notificationsBlocked());
  EXPECT_EQ(blocked.count(), 2);
}

TEST_F(DataBudgetCenterTest, AnAlertTheServiceDidNotTakeIsNotStoredAndIsPostedAgainOnceItIsThere) {
  notifier->shows = false;
  auto center = make();
  center->setActive(true);
  center->setBudget("/usr/bin/curl", 1000);
  writes.clear();
  publish({app("curl", "/usr/bin/curl", 5000)});
  publish({app("curl", "/usr/bin/curl", 5000)});
  ASSERT_EQ(notifier->posted.size(), 1u);
  ASSERT_FALSE(writes.empty());
  EXPECT_FALSE(writes.back().period.alerted.contains("/usr/bin/curl")) << "a later run offers it again";
  // Later samples do not post it again while the service is missing.
  publish({app("curl", "/usr/bin/curl", 5000)});
  EXPECT_EQ(notifier->posted.size(), 1u);
  // The service came: the waiting alert is posted and now stored as alerted.
  notifier->shows = true;
  center->refreshAuthorization();
  ASSERT_EQ(notifier->posted.size(), 2u);
  EXPECT_EQ(notifier->posted[1].identifier, "databudget.2026-03./usr/bin/curl");
  EXPECT_TRUE(writes.back().period.alerted.contains("/usr/bin/curl"));
  center->refreshAuthorization();
  EXPECT_EQ(notifier->posted.size(), 2u) << "a shown alert is never posted twice";
}

TEST_F(DataBudgetCenterTest, UndeterminedPermissionIsAskedForOnce) {
  notifier->status = NotificationAuthorization::notDetermined;
  notifier->grants = false;
  auto center = make();
  center->setActive(true);
  EXPECT_EQ(notifier->requests, 1);
  EXPECT_EQ(center->authorization(), NotificationAuthorization::denied);
  EXPECT_TRUE(center->notificationsBlocked());
}

TEST_F(DataBudgetCenterTest, TurningOffWritesOnceAndUnsubscribes) {
  auto center = make();
  center->setActive(true);
  publish({app("curl", "/usr/bin/curl", 1000)});
  writes.clear();
  center->setActive(false);
  center->setActive(false);
  EXPECT_EQ(writes.size(), 1u);
  const DataBudgetState before = center->state();
  publish({app("curl", "/usr/bin/curl", 1000)});
  EXPECT_EQ(center->state(), before);
}

TEST_F(DataBudgetCenterTest, AFailedWriteIsTriedAgainAtTheNextForcedFlush) {
  writerWorks = false;
  auto center = make();
  center->setActive(true);
  writes.clear();
  publish({app("curl", "/usr/bin/curl", 1000)});
  EXPECT_EQ(writes.size(), 1u) << "never written successfully: the throttle does not hold it back";
  writerWorks = true;
  publish({app("curl", "/usr/bin/curl", 1000)});
  EXPECT_EQ(writes.size(), 2u);
  publish({app("curl", "/usr/bin/curl", 1000)});
  EXPECT_EQ(writes.size(), 2u);
}

TEST_F(DataBudgetCenterTest, RowsListUsageBudgetsAndLiveProgramsMostUrgentFirst) {
  DataBudgetState stored;
  stored.period.monthKey = "2026-03";
  stored.period.usage = {{"a", {"Alpha", 900}}, {"b", {"beta", 900}}, {"c", {"Gamma", 100}}, {"d", {"delta", 50}}};
  stored.budgets = {{"a", 1000}, {"b", 1000}, {"e", 2000}};
  auto center = make(stored);
  feed.publish(snapshot(clock->now(), {app("Epsilon", "e", 10), app("zeta", "z", 10)}));
  const std::vector<DataBudgetRow> rows = center->rows();
  std::vector<std::string> names;
  for (const DataBudgetRow& row : rows) names.push_back(row.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "Epsilon", "Gamma", "delta", "zeta"}));
  // The live programs' rows draw the icon of the executable the snapshot names; stored ones under
  // a signing identifier have none to draw.
  EXPECT_EQ(rows[2], (DataBudgetRow{"e", "Epsilon", 0, 2000, DataBudgetStatus::under, 0.0, "/usr/bin/Epsilon"}));
  EXPECT_EQ(rows[5],
            (DataBudgetRow{"z", "zeta", 0, std::nullopt, DataBudgetStatus::noBudget, std::nullopt, "/usr/bin/zeta"}));
  EXPECT_EQ(rows[0].iconPath, "");
  EXPECT_EQ(center->budgetCount(), 3);
  EXPECT_EQ(center->nearCount(), 2);
  EXPECT_EQ(center->overCount(), 0);
  // A budget-only program is listed under its key once the live snapshot is gone.
  clock->advance(std::chrono::seconds(30));
  feed.publish(TrafficSnapshot::empty());
  EXPECT_EQ(center->rows()[2].name, "e");
}

TEST(DataBudgetRowOrder, UrgencyRanksStatusThenBytesThenName) {
  using S = DataBudgetStatus;
  const DataBudgetRow over{"1", "b", 10, 5, S::over, 2.0};
  const DataBudgetRow nearHeavy{"2", "c", 900, 1000, S::near, 0.9};
  const DataBudgetRow nearLight{"3", "a", 800, 1000, S::near, 0.8};
  const DataBudgetRow unbudgeted{"4", "d", 5000, std::nullopt, S::noBudget, std::nullopt};
  const DataBudgetRow sameAsLightButUpper{"5", "B", 800, 1000, S::near, 0.8};
  EXPECT_TRUE(DataBudgetRow::urgencyOrder(over, nearHeavy));
  EXPECT_TRUE(DataBudgetRow::urgencyOrder(nearHeavy, nearLight));
  EXPECT_TRUE(DataBudgetRow::urgencyOrder(nearLight, unbudgeted));
  EXPECT_TRUE(DataBudgetRow::urgencyOrder(nearLight, sameAsLightButUpper));
  EXPECT_FALSE(DataBudgetRow::urgencyOrder(sameAsLightButUpper, nearLight));
  EXPECT_FALSE(DataBudgetRow::urgencyOrder(unbudgeted, over));
}

}  // namespace
}  // namespace corvane
