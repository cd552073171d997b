// The update driver and its card on manual time with a stand-in updater: the screens of a check,
// an offer, a download and an install, the update lock around the install, the automatic checks
// and the package manager's stand-down.

#include <gtest/gtest.h>

#include <deque>
#include <tuple>

#include "DesktopWords.hpp"
#include "FakeUpdateLockFilter.hpp"
#include "TempFolder.hpp"
#include "corvane/app/updates/CorvaneUpdateDriver.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Phase = UpdateLockHUDPhase;

class FakeUpdater : public Updater {
 public:
  std::optional<std::string> source;
  std::expected<std::optional<UpdateItem>, std::string> checkResult{std::nullopt};
  std::expected<std::filesystem::path, std::string> downloadResult{"/home/sam/.cache/corvane/updates/corvane_2.0.deb"};
  std::vector<std::uint64_t> chunks;
  std::expected<void, PrivilegedCommandError> installResult{};
  int checks = 0;
  int downloads = 0;
  std::vector<std::filesystem::path> installs;
  // Runs where pkexec would show the password dialog.
  std::function<void()> onInstall;

  std::optional<std::string> packageManagerSource() override { return source; }
  std::expected<std::optional<UpdateItem>, std::string> check() override {
    ++checks;
    return checkResult;
  }
  std::expected<std::filesystem::path, std::string> download(const UpdateItem& item,
                                                             const Progress& progress) override {
    ++downloads;
    std::uint64_t received = 0;
    for (std::uint64_t chunk : chunks) {
      received += chunk;
      if (progress) progress(received, item.length);
    }
    return downloadResult;
  }
  std::expected<void, PrivilegedCommandError> install(const std::filesystem::path& package,
                                                      const UpdateItem&) override {
    installs.push_back(package);
    if (onInstall) onInstall();
    return installResult;
  }
  std::string installedVersion() const override { return "1.9"; }
};

const UpdateItem offered{"2.0", "https://updates.quillot.net/pool/corvane_2.0.deb", 50'000'000, std::string(64, 'a'),
                         "sig"};

class UpdateDriverTest : public ::testing::Test {
 protected:
  UpdateDriverTest()
      : clock(std::make_shared<ManualClock>(Date{800'000'000})),
        mainThread(std::make_shared<ManualScheduler>(clock)),
        worker(std::make_shared<ManualScheduler>(clock)),
        defaults(std::make_shared<UserDefaults>(folder / "defaults.json", clock)),
        updater(std::make_shared<FakeUpdater>()) {}

  std::unique_ptr<CorvaneUpdateDriver> make() {
    auto made = std::make_unique<CorvaneUpdateDriver>(CorvaneUpdateDriver::Environment{
        updater, mainThread, worker, clock, defaults, [this] { ++relaunches; }, "1.9", build, installOffers});
    made->setPresenter([this](bool shown) { presented.push_back(shown); });
    return made;
  }
  // Runs the worker's calls and the main thread's answers until nothing is left.
  void settle() {
    while (worker->runPending() + mainThread->runPending() > 0) {
    }
  }
  std::string title(CorvaneUpdateDriver& driver) { return driver.model()->content().title; }

  corvane::testing::TempFolder folder;
  std::shared_ptr<ManualClock> clock;
  std::shared_ptr<ManualScheduler> mainThread;
  std::shared_ptr<ManualScheduler> worker;
  UserDefaultsPtr defaults;
  std::shared_ptr<FakeUpdater> updater;
  std::vector<bool> presented;
  int relaunches = 0;
  std::string build = "190";
  bool installOffers = false;
};

TEST(UpdateScreens, TextsAndCounts) {
  const std::tuple<const char*, const char*, const char*> versions[] = {
      {"2.4.1", "417", "2.4.1 (417)"}, {"2.4.1", "", "2.4.1"}, {"2.4.1", "2.4.1", "2.4.1"}, {"", "417", "417"},
      {"", "", "an unknown version"},
  };
  for (const auto& [version, build, text] : versions) EXPECT_EQ(appVersionText(version, build), text) << build;
  EXPECT_EQ(megabytesProgressText(10'000'000, 50'000'000), "10.0 of 50.0 MB");
  EXPECT_EQ(megabytesProgressText(12'345'678, 45'600'000), "12.3 of 45.6 MB");
  const std::pair<double, const char*> percents[] = {{0.999, "99%"}, {1.2, "100%"}, {-0.1, "0%"}, {0.5, "50%"}};
  for (const auto& [value, text] : percents) EXPECT_EQ(percentText(value), text) << value;
  EXPECT_EQ(updatescreens::downloadTitle("2.0"), "Downloading Corvane 2.0");
  EXPECT_EQ(updatescreens::downloadTitle(std::nullopt), "Downloading update");
  const auto restart = updatescreens::lockPhase(Phase::restartNeeded, "2.0");
  ASSERT_TRUE(restart);
  EXPECT_EQ(restart->primaryTitle, "Restart Now");
  EXPECT_EQ(restart->secondaryTitle, "Unlock Now");
  EXPECT_FALSE(testing::namesAnotherSystem(*restart->note)) << *restart->note;
  EXPECT_FALSE(updatescreens::lockPhase(Phase::hidden, "2.0"));
  EXPECT_TRUE(updatescreens::hiddenTakesDown("Finishing update"));
  EXPECT_FALSE(updatescreens::hiddenTakesDown("Corvane is up to date"));
}

TEST(UpdateHUDModel, TrailingControlAndStripFollowTheContent) {
  UpdateHUDModel model;
  EXPECT_EQ(model.title(), "Corvane");
  EXPECT_TRUE(model.indeterminate()) << "a fresh card sweeps";
  EXPECT_EQ(model.trailing(), UpdateHUDModel::none);
  UpdateCardContent both;
  both.hasActions = true;
  both.dismissable = true;
  model.showScreen(both);
  EXPECT_EQ(model.trailing(), UpdateHUDModel::actions);
  EXPECT_FALSE(model.indeterminate());
  UpdateCardContent okWithProgress;
  okWithProgress.dismissable = true;
  okWithProgress.progress = 1.2;
  model.showScreen(okWithProgress);
  EXPECT_EQ(model.trailing(), UpdateHUDModel::ok);
  EXPECT_DOUBLE_EQ(model.progress(), 1.0);

  int installs = 0;
  model.setOnInstall([&] { ++installs; });
  model.install();
  model.showScreen({});
  model.install();
  EXPECT_EQ(installs, 1) << "a new screen drops the old actions";
}

TEST_F(UpdateDriverTest, WithoutABuildNumberTheCardsShowTheVersionAlone) {
  build.clear();
  auto driver = make();
  driver->start();
  settle();
  driver->checkForUpdates();
  settle();
  EXPECT_EQ(title(*driver), "Corvane is up to date");
  EXPECT_EQ(driver->model()->content().detail, "1.9");
  updater->checkResult = std::optional(offered);
  driver->checkForUpdates();
  settle();
  EXPECT_EQ(driver->model()->content().detail, "You have 1.9");
}

TEST_F(UpdateDriverTest, AUserCheckOffersTheUpdateThenDownloadsShowingProgress) {
  updater->checkResult = std::optional(offered);
  updater->chunks = {10'000'000, 10'000'000, 40'000'000};
  auto driver = make();
  driver->start();
  settle();
  ASSERT_TRUE(driver->canCheck());
  driver->checkForUpdates();
  EXPECT_EQ(title(*driver), "Checking for updates");
  EXPECT_FALSE(driver->canCheck()) << "no second check while one runs";
  settle();
  EXPECT_EQ(title(*driver), "Corvane 2.0 is available");
  EXPECT_EQ(driver->model()->content().detail, "You have 1.9 (190)");
  EXPECT_TRUE(driver->lastCheck());

  std::vector<std::string> details;
  QObject::connect(driver->model(), &UpdateHUDModel::changed,
                   [&] { details.push_back(driver->model()->content().detail.value_or("")); });
  driver->model()->install();
  EXPECT_EQ(title(*driver), "Downloading Corvane 2.0");
  EXPECT_DOUBLE_EQ(driver->model()->progress(), 0);
  settle();
  EXPECT_NE(std::find(details.begin(), details.end(), "10.0 of 50.0 MB"), details.end());
  EXPECT_NE(std::find(details.begin(), details.end(), "20.0 of 50.0 MB"), details.end());
  EXPECT_EQ(updater->installs.size(), 1u) << "without a coordinator the install runs at once";
  EXPECT_EQ(title(*driver), "Installing update");
  EXPECT_EQ(relaunches, 1);
}

// The install program sets the lock once the password is given: the application asks the filter
// for none before it runs, so nothing is refused while the dialog is up. A failed install lifts
// whatever the install program set.
TEST_F(UpdateDriverTest, NoLockIsAskedBeforeTheInstallAndAFailedOneLiftsWhatTheInstallSet) {
  updater->checkResult = std::optional(offered);
  updater->installResult = std::unexpected(PrivilegedCommandError{PrivilegedCommandError::Kind::cancelled, ""});
  auto filter = std::make_shared<corvane::testing::FakeUpdateLockFilter>();
  UpdateLockCoordinator coordinator(defaults, clock, mainThread);
  coordinator.attach(filter);
  filter->failSettings();
  auto driver = make();
  driver->setUpdateLock(&coordinator);
  driver->start();
  settle();
  driver->checkForUpdates();
  settle();
  std::vector<std::optional<Date>> locksWhenInstalling{Date{-1}};
  updater->onInstall = [&] { locksWhenInstalling = filter->locksAsked; };
  driver->model()->install();
  settle();
  ASSERT_EQ(updater->installs.size(), 1u);
  EXPECT_TRUE(locksWhenInstalling.empty()) << "the filter was asked for no lock before the install ran";
  EXPECT_EQ(title(*driver), "Update failed");
  EXPECT_NE(driver->model()->content().detail->find("password"), std::string::npos);
  ASSERT_EQ(filter->locksAsked.size(), 1u);
  EXPECT_EQ(filter->locksAsked[0], std::nullopt) << "the failed install lifts the lock";
  EXPECT_EQ(relaunches, 0);
}

TEST_F(UpdateDriverTest, UpToDateHidesAfterFourSecondsOrAtOk) {
  auto driver = make();
  driver->start();
  settle();
  driver->checkForUpdates();
  settle();
  EXPECT_EQ(title(*driver), "Corvane is up to date");
  EXPECT_TRUE(driver->model()->visible());
  mainThread->advance(3s);
  EXPECT_TRUE(driver->model()->visible());
  mainThread->advance(1s);
  EXPECT_FALSE(driver->model()->visible());

  driver->checkForUpdates();
  settle();
  mainThread->advance(2s);
  driver->model()->dismiss();
  EXPECT_FALSE(driver->model()->visible());
  const std::size_t shown = presented.size();
  mainThread->advance(5s);
  EXPECT_EQ(presented.size(), shown) << "nothing more happens at 4 s";
}

TEST_F(UpdateDriverTest, AnErrorFollowedByTheFinishingPhaseStaysUp) {
  updater->checkResult = std::unexpected("The update server could not be reached.");
  auto driver = make();
  driver->start();
  settle();
  driver->checkForUpdates();
  settle();
  EXPECT_EQ(title(*driver), "Update failed");
  EXPECT_TRUE(driver->model()->isError());
  mainThread->advance(2s);
  driver->showLockPhase(Phase::finishing);
  mainThread->advance(10s);
  EXPECT_EQ(title(*driver), "Finishing update");
  EXPECT_TRUE(driver->model()->visible());
  driver->showLockPhase(Phase::hidden);
  EXPECT_FALSE(driver->model()->visible());
}

TEST_F(UpdateDriverTest, HiddenLeavesOtherScreensUpAndRestartNeededOffersBothActions) {
  auto driver = make();
  driver->start();
  settle();
  driver->checkForUpdates();
  settle();
  driver->showLockPhase(Phase::hidden);
  EXPECT_TRUE(driver->model()->visible()) << "up to date stays";

  auto filter = std::make_shared<corvane::testing::FakeUpdateLockFilter>();
  UpdateLockCoordinator coordinator(defaults, clock, mainThread);
  int restarts = 0;
  coordinator.setRestarter([&]() -> std::optional<std::string> {
    ++restarts;
    return std::nullopt;
  });
  coordinator.attach(filter);
  driver->setUpdateLock(&coordinator);
  driver->showLockPhase(Phase::restartNeeded);
  EXPECT_EQ(driver->model()->trailing(), UpdateHUDModel::actions);
  driver->model()->install();
  EXPECT_EQ(restarts, 1);
  EXPECT_FALSE(driver->model()->visible());
  driver->showLockPhase(Phase::restartNeeded);
  driver->model()->later();
  ASSERT_FALSE(filter->locksAsked.empty());
  EXPECT_EQ(filter->locksAsked.back(), std::nullopt) << "Unlock Now lifts the lock";
}

TEST_F(UpdateDriverTest, AutomaticChecksRunFiveSecondsAfterStartThenDailyAndStaySilent) {
  auto driver = make();
  driver->start();
  settle();
  mainThread->advance(4s);
  settle();
  EXPECT_EQ(updater->checks, 0);
  mainThread->advance(1s);
  settle();
  EXPECT_EQ(updater->checks, 1);
  EXPECT_TRUE(presented.empty()) << "an automatic check that finds nothing shows nothing";
  mainThread->advance(24h);
  settle();
  EXPECT_EQ(updater->checks, 2);
  driver->setAutomaticChecks(false);
  mainThread->advance(24h);
  settle();
  EXPECT_EQ(updater->checks, 2);
  EXPECT_EQ(defaults->boolValue(CorvaneUpdateDriver::automaticChecksKey), false);
}

TEST_F(UpdateDriverTest, AutomaticDownloadsInstallWithoutAnOffer) {
  updater->checkResult = std::optional(offered);
  ASSERT_TRUE(defaults->setBool(CorvaneUpdateDriver::automaticDownloadsKey, true));
  auto driver = make();
  driver->start();
  settle();
  mainThread->advance(5s);
  settle();
  EXPECT_EQ(updater->downloads, 1);
  EXPECT_EQ(updater->installs.size(), 1u);
}

TEST_F(UpdateDriverTest, TheTestAnswerPressesInstallOnceTheOfferShowsAndOnlyThen) {
  updater->checkResult = std::optional(offered);
  installOffers = true;
  auto driver = make();
  std::vector<std::string> titles;
  QObject::connect(driver->model(), &UpdateHUDModel::changed, [&] {
    if (titles.empty() || titles.back() != title(*driver)) titles.push_back(title(*driver));
  });
  driver->start();
  settle();
  mainThread->advance(5s);
  settle();
  EXPECT_EQ(titles,
            (std::vector<std::string>{"Corvane 2.0 is available", "Downloading Corvane 2.0", "Installing update"}))
      << "the offer shows before its Install is pressed";
  EXPECT_EQ(updater->installs.size(), 1u);
  EXPECT_EQ(relaunches, 1);

  // Up to date: nothing to press, nothing downloaded.
  updater->checkResult = std::nullopt;
  auto current = make();
  current->start();
  settle();
  current->checkForUpdates();
  settle();
  EXPECT_EQ(title(*current), "Corvane is up to date");
  EXPECT_EQ(updater->downloads, 1);
}

TEST(UpdateDriverSettings, TheTestAnswerIsReadOnlyAsInstall) {
  const std::pair<const char*, bool> answers[] = {
      {nullptr, false}, {"install", true}, {"", false}, {"yes", false}, {"install ", false}};
  for (const auto& [answer, installs] : answers) {
    if (answer) {
      ::setenv("CORVANE_UPDATE_TEST_ANSWER", answer, 1);
    } else {
      ::unsetenv("CORVANE_UPDATE_TEST_ANSWER");
    }
    EXPECT_EQ(CorvaneUpdateDriver::installOffersFromEnvironment(), installs) << (answer ? answer : "(unset)");
  }
  ::unsetenv("CORVANE_UPDATE_TEST_ANSWER");
}

TEST_F(UpdateDriverTest, StandsDownWhenThePackageManagerProvidesUpdates) {
  updater->source = "Quillot";
  auto driver = make();
  driver->start();
  settle();
  EXPECT_EQ(driver->packageManagerSource(), "Quillot");
  EXPECT_FALSE(driver->canCheck());
  driver->checkForUpdates();
  mainThread->advance(48h);
  settle();
  EXPECT_EQ(updater->checks, 0);
}

}  // namespace
}  // namespace corvane
