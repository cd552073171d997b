// The update lock coordinator on a manual clock against a fake filter: the phases it publishes,
// the record it keeps, what it asks of the filter and when the poll loop ends.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "FakeUpdateLockFilter.hpp"
#include "TempFolder.hpp"
#include "corvane/app/updates/FilterUpdateLock.hpp"
#include "corvane/app/updates/UpdateLockCoordinator.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Phase = UpdateLockHUDPhase;
using testing::FakeUpdateLockFilter;

constexpr Date start{800'000'000};

class UpdateLockCoordinatorTest : public ::testing::Test {
 protected:
  UpdateLockCoordinatorTest()
      : clock(std::make_shared<ManualClock>(start)),
        scheduler(std::make_shared<ManualScheduler>(clock)),
        defaults(std::make_shared<UserDefaults>(folder / "defaults.json", clock)),
        filter(std::make_shared<FakeUpdateLockFilter>()) {}

  std::unique_ptr<UpdateLockCoordinator> make() {
    auto made = std::make_unique<UpdateLockCoordinator>(defaults, clock, scheduler);
    made->setHud([this](Phase phase) { phases.push_back(phase); });
    made->setBuildVersion([this] { return buildVersion; });
    return made;
  }
  void store(UpdateLockRecord record) {
    ASSERT_TRUE(defaults->setValue(UpdateLockCoordinator::recordKey, record.toJson()));
  }
  std::optional<UpdateLockRecord> stored() const {
    const auto value = defaults->value(UpdateLockCoordinator::recordKey);
    if (!value) return std::nullopt;
    const auto record = UpdateLockRecord::fromJson(*value);
    return record ? std::optional(*record) : std::nullopt;
  }
  // One poll answered: the filter's lock date and its running build.
  void answerPoll(std::optional<Date> lock, std::optional<std::string> version) {
    filter->answerSettings(lock);
    if (lock) filter->answerVersion(std::move(version));
  }

  corvane::testing::TempFolder folder;
  std::shared_ptr<ManualClock> clock;
  std::shared_ptr<ManualScheduler> scheduler;
  UserDefaultsPtr defaults;
  std::shared_ptr<FakeUpdateLockFilter> filter;
  std::vector<Phase> phases;
  std::string buildVersion = "41";
};

TEST_F(UpdateLockCoordinatorTest, RelaunchShowsFinishingThenFinishedOnceTheNewFilterRuns) {
  ScopedLogCapture log;
  store({start + 600, false});
  auto coordinator = make();
  filter->activationState = UnitActivation::completed;
  coordinator->attach(filter);
  EXPECT_EQ(phases, std::vector<Phase>{Phase::finishing});

  // The old filter still runs: keep, and the same phase is not published twice.
  answerPoll(start + 600, "40");
  scheduler->advance(2s);
  answerPoll(start + 600, "40");
  EXPECT_EQ(phases, std::vector<Phase>{Phase::finishing});
  EXPECT_TRUE(filter->lockRequests.empty());

  scheduler->advance(2s);
  answerPoll(start + 600, "41");
  ASSERT_EQ(filter->locksAsked, std::vector<std::optional<Date>>{std::nullopt});
  filter->answerLock(true);
  EXPECT_EQ(phases, (std::vector<Phase>{Phase::finishing, Phase::finished}));
  EXPECT_EQ(coordinator->shownPhase(), Phase::hidden);
  EXPECT_FALSE(coordinator->record());
  EXPECT_FALSE(defaults->contains(UpdateLockCoordinator::recordKey));
  EXPECT_TRUE(coordinator->settled());
  EXPECT_TRUE(log.sink().contains("update lock lifted"));
  scheduler->advance(10s);
  EXPECT_TRUE(filter->settingsRequests.empty()) << "a settled coordinator polls no more";
}

TEST_F(UpdateLockCoordinatorTest, RestartNeededStretchesTheLockOnceAndKeepsItAfterwards) {
  store({start + 600, false});
  auto coordinator = make();
  filter->activationState = UnitActivation::afterReboot;
  coordinator->attach(filter);
  answerPoll(start + 120, "40");
  ASSERT_EQ(filter->locksAsked, std::vector<std::optional<Date>>{start + 1800});
  filter->answerLock(true);
  EXPECT_EQ(coordinator->record(), (UpdateLockRecord{start + 1800, true}));
  EXPECT_EQ(stored(), coordinator->record());
  EXPECT_EQ(phases, (std::vector<Phase>{Phase::finishing, Phase::restartNeeded}));

  scheduler->advance(2s);
  answerPoll(start + 1800, "40");
  EXPECT_EQ(filter->locksAsked.size(), 1u) << "a marked restart is not stretched again";
  EXPECT_EQ(phases, (std::vector<Phase>{Phase::finishing, Phase::restartNeeded}));
  EXPECT_FALSE(coordinator->settled());
}

TEST_F(UpdateLockCoordinatorTest, AnUnconfirmedStretchIsDecidedAgainAtTheNextPoll) {
  auto coordinator = make();
  filter->activationState = UnitActivation::afterReboot;
  coordinator->attach(filter);
  answerPoll(start + 7200, "40");
  filter->answerLock(false);
  EXPECT_FALSE(coordinator->record());
  scheduler->advance(2s);
  answerPoll(start + 7200, "40");
  EXPECT_EQ(filter->locksAsked, (std::vector<std::optional<Date>>{start + 7200, start + 7200}));
}

TEST_F(UpdateLockCoordinatorTest, AdoptsAKeptLockItDidNotKnowOf) {
  auto coordinator = make();
  filter->activationState = UnitActivation::pending;
  coordinator->attach(filter);
  EXPECT_TRUE(phases.empty()) << "the first phase after creation is never hidden";
  answerPoll(start + 400, "40");
  EXPECT_EQ(coordinator->record(), (UpdateLockRecord{start + 400, false}));
  EXPECT_EQ(stored(), coordinator->record());
  EXPECT_EQ(phases, std::vector<Phase>{Phase::finishing});
}

TEST_F(UpdateLockCoordinatorTest, NoLockInTheFilterSettlesAndForgetsTheRecord) {
  store({start + 600, true});
  auto coordinator = make();
  coordinator->attach(filter);
  EXPECT_EQ(phases, std::vector<Phase>{Phase::restartNeeded});
  answerPoll(std::nullopt, std::nullopt);
  EXPECT_EQ(phases, (std::vector<Phase>{Phase::restartNeeded, Phase::hidden}));
  EXPECT_FALSE(defaults->contains(UpdateLockCoordinator::recordKey));
  EXPECT_TRUE(coordinator->settled());
  EXPECT_FALSE(coordinator->looping());
}

TEST_F(UpdateLockCoordinatorTest, ALiftTheFilterRefusedIsNotAskedAgainAtEachPollOnlyOnceTheLockLapses) {
  store({start + 600, false});
  auto coordinator = make();
  filter->activationState = UnitActivation::completed;
  coordinator->attach(filter);
  answerPoll(start + 600, "41");
  ASSERT_EQ(filter->locksAsked.size(), 1u);
  // While the owner reads the system's dialog, the polls ask nothing more.
  for (int i = 0; i < 5; ++i) {
    scheduler->advance(2s);
    EXPECT_TRUE(filter->settingsRequests.empty()) << "no poll while the lift waits for its answer";
  }
  filter->answerLock(false);
  for (int i = 0; i < 5; ++i) {
    scheduler->advance(2s);
    answerPoll(start + 600, "41");
  }
  EXPECT_EQ(filter->locksAsked.size(), 1u) << "a declined lift is not asked again at each poll";
  EXPECT_EQ(coordinator->shownPhase(), Phase::finishing);

  // A lock that lapsed is lifted, which weakens nothing.
  clock->advanceNow(600s);
  scheduler->advance(2s);
  answerPoll(start + 600, "41");
  ASSERT_EQ(filter->locksAsked.size(), 2u);
  filter->answerLock(true);
  EXPECT_TRUE(coordinator->settled());
  EXPECT_FALSE(coordinator->record());
}

TEST_F(UpdateLockCoordinatorTest, OneRequestInFlightAtATime) {
  auto coordinator = make();
  coordinator->attach(filter);
  scheduler->advance(2s);
  scheduler->advance(2s);
  EXPECT_EQ(filter->settingsRequests.size(), 1u);
  filter->failSettings();
  scheduler->advance(2s);
  EXPECT_EQ(filter->settingsRequests.size(), 1u) << "a failed fetch clears busy and the next poll asks again";
}

TEST_F(UpdateLockCoordinatorTest, WithoutRecordAndFilterTheLoopEndsAfterSixtySecondsAndReattachRestartsIt) {
  filter->connected = false;
  auto coordinator = make();
  coordinator->attach(filter);
  scheduler->advance(58s);
  EXPECT_TRUE(coordinator->looping());
  scheduler->advance(4s);
  EXPECT_FALSE(coordinator->looping());
  coordinator->attach(filter);
  EXPECT_TRUE(coordinator->looping());
  scheduler->advance(30s);
  EXPECT_TRUE(coordinator->looping()) << "a new start time for the idle rule";
  EXPECT_TRUE(phases.empty());
}

TEST_F(UpdateLockCoordinatorTest, AStoredLockRunsOutWhileTheFilterIsUnreachable) {
  store({start + 10, false});
  filter->connected = false;
  auto coordinator = make();
  coordinator->attach(filter);
  EXPECT_EQ(phases, std::vector<Phase>{Phase::finishing});
  scheduler->advance(8s);
  EXPECT_TRUE(coordinator->record());
  scheduler->advance(2s);
  EXPECT_FALSE(coordinator->record());
  EXPECT_FALSE(defaults->contains(UpdateLockCoordinator::recordKey));
  EXPECT_EQ(phases, (std::vector<Phase>{Phase::finishing, Phase::hidden}));
}

TEST_F(UpdateLockCoordinatorTest, APassedStoredLockShowsNothingAtAttach) {
  store({start - 1, false});
  auto coordinator = make();
  coordinator->attach(filter);
  answerPoll(start - 1, "40");
  filter->answerLock(true);
  EXPECT_TRUE(phases.empty()) << "lifting a lock nobody was shown, with the old filter running";
  EXPECT_FALSE(coordinator->record());
}

TEST_F(UpdateLockCoordinatorTest, ALiftWhileNothingShowsAndTheNewFilterRunsPublishesNothing) {
  auto coordinator = make();
  coordinator->attach(filter);
  answerPoll(start + 100, "41");
  filter->answerLock(true);
  EXPECT_TRUE(phases.empty());
  EXPECT_TRUE(coordinator->settled());
}

// The install program sets the lock once the password is given: before it runs, the filter is asked
// nothing, so nothing is refused while the dialog is up.
TEST_F(UpdateLockCoordinatorTest, AnInstallStartingAsksTheFilterNothingAndPausesPolling) {
  auto coordinator = make();
  coordinator->attach(filter);
  filter->failSettings();
  coordinator->beginInstall();
  EXPECT_TRUE(coordinator->installing());
  EXPECT_TRUE(filter->locksAsked.empty());
  EXPECT_TRUE(filter->lockRequests.empty());
  scheduler->advance(6s);
  EXPECT_TRUE(filter->settingsRequests.empty()) << "no polls while installing";
  EXPECT_FALSE(stored());
}

// Once installed, the lock the install program set is kept as this run's own, so the relaunched run
// shows it and lifts it; the relaunch comes exactly once whatever the filter says.
TEST_F(UpdateLockCoordinatorTest, AFinishedInstallKeepsTheInstallProgramsLockThenRelaunches) {
  struct Case {
    const char* name;
    bool connected;
    // The settings request's answer: none when it fails, else the lock date in them.
    std::optional<std::optional<Date>> answer;
    bool coordinatorGone;
    std::optional<UpdateLockRecord> kept;
  };
  const std::vector<Case> cases{
      {"the filter holds the install's lock", true, std::optional<Date>(start + 590), false,
       UpdateLockRecord{start + 590, false}},
      {"the install program could set no lock", true, std::optional<Date>(), false, std::nullopt},
      {"the settings could not be read", true, std::nullopt, false, std::nullopt},
      {"the coordinator is gone before the answer", true, std::optional<Date>(start + 590), true, std::nullopt},
      {"no filter connected", false, std::nullopt, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)defaults->remove(UpdateLockCoordinator::recordKey);
    filter = std::make_shared<FakeUpdateLockFilter>();
    filter->connected = c.connected;
    auto coordinator = make();
    coordinator->attach(filter);
    if (c.connected) filter->failSettings();
    coordinator->beginInstall();
    int relaunches = 0;
    coordinator->installFinished([&] { ++relaunches; });
    if (c.connected) {
      EXPECT_EQ(relaunches, 0) << "the relaunch waits for the filter's answer";
      if (c.coordinatorGone) coordinator.reset();
      if (c.answer) {
        filter->answerSettings(*c.answer);
      } else {
        filter->failSettings();
      }
    }
    EXPECT_EQ(relaunches, 1);
    EXPECT_EQ(stored(), c.kept);
    EXPECT_TRUE(filter->locksAsked.empty()) << "nothing is set or lifted on the way";
  }
}

TEST_F(UpdateLockCoordinatorTest, InstallAbortedLiftsOnlyAnInstallInProgress) {
  auto coordinator = make();
  coordinator->attach(filter);
  filter->failSettings();
  coordinator->installAborted();
  EXPECT_TRUE(filter->locksAsked.empty()) << "no install was in progress";

  // The install program may have set the lock before the install failed: it is lifted.
  coordinator->beginInstall();
  coordinator->installAborted();
  EXPECT_FALSE(coordinator->installing());
  ASSERT_EQ(filter->locksAsked.size(), 1u);
  EXPECT_EQ(filter->locksAsked[0], std::nullopt);
  filter->answerLock(true);
  EXPECT_FALSE(stored());
  EXPECT_TRUE(phases.empty()) << "an aborted install publishes no phase";
}

TEST_F(UpdateLockCoordinatorTest, UnlockUnconfirmedKeepsRecordAndPhase) {
  ScopedLogCapture log;
  store({start + 1800, true});
  auto coordinator = make();
  coordinator->attach(filter);
  filter->failSettings();
  coordinator->unlock();
  filter->answerLock(false);
  EXPECT_TRUE(log.sink().contains("unlock failed: filter not reachable; the lock expires by itself"));
  EXPECT_EQ(coordinator->record(), (UpdateLockRecord{start + 1800, true}));
  EXPECT_EQ(coordinator->shownPhase(), Phase::restartNeeded);

  coordinator->unlock();
  filter->answerLock(true);
  EXPECT_FALSE(stored());
  EXPECT_EQ(phases, (std::vector<Phase>{Phase::restartNeeded, Phase::hidden}));
  EXPECT_TRUE(coordinator->settled());
}

TEST_F(UpdateLockCoordinatorTest, UnlockWithoutClientFailsAtOnce) {
  ScopedLogCapture log;
  store({start + 600, false});
  filter->clientExists = false;
  auto coordinator = make();
  coordinator->attach(filter);
  coordinator->unlock();
  EXPECT_TRUE(log.sink().contains("unlock failed"));
  EXPECT_TRUE(coordinator->record());
}

TEST_F(UpdateLockCoordinatorTest, RestartChangesNeitherLockNorPhase) {
  ScopedLogCapture log;
  store({start + 1800, true});
  auto coordinator = make();
  int asked = 0;
  coordinator->setRestarter([&]() -> std::optional<std::string> {
    ++asked;
    return "The login manager could not be reached.";
  });
  coordinator->attach(filter);
  coordinator->requestRestart();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(log.sink().contains("restart request failed: The login manager could not be reached."));
  EXPECT_EQ(coordinator->record(), (UpdateLockRecord{start + 1800, true}));
  EXPECT_EQ(phases, std::vector<Phase>{Phase::restartNeeded});
  EXPECT_TRUE(filter->locksAsked.empty());
}

TEST_F(UpdateLockCoordinatorTest, AnUnreadableStoredRecordCountsAsNoneAndStaysInPlace) {
  ASSERT_TRUE(defaults->setValue(UpdateLockCoordinator::recordKey, json::Value{{"until", "soon"}}));
  auto coordinator = make();
  EXPECT_FALSE(coordinator->record());
  EXPECT_TRUE(defaults->contains(UpdateLockCoordinator::recordKey));
}

TEST_F(UpdateLockCoordinatorTest, LateAnswersAfterTheCoordinatorIsGoneAreDropped) {
  auto coordinator = make();
  coordinator->attach(filter);
  coordinator.reset();
  filter->answerSettings(start + 400);
  EXPECT_TRUE(filter->versionRequests.empty());
  EXPECT_FALSE(stored());
  EXPECT_TRUE(phases.empty());
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(FilterUpdateLock, WithoutItsPartsEveryRequestAnswersNoAtOnce) {
  FilterUpdateLock filter(nullptr, nullptr, nullptr);
  EXPECT_FALSE(filter.hasClient());
  EXPECT_FALSE(filter.isConnected());
  EXPECT_EQ(filter.activation(), std::nullopt);
  int answers = 0;
  filter.fetchSettings([&](std::optional<FilterSettings> settings) { answers += settings ? 100 : 1; });
  filter.fetchFilterVersion([&](std::optional<std::string> version) { answers += version ? 100 : 1; });
  filter.setUpdateLock(Date{1}, [&](bool ok) { answers += ok ? 100 : 1; });
  EXPECT_EQ(answers, 3);
}

}  // namespace
}  // namespace corvane
