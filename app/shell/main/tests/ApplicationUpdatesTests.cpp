// The updates as the application puts them together: outside demo mode the lock coordinator
// drives the card's floating window and the banner's root link, and checks start 5 s after start;
// in demo mode the Settings section's Updates pane is filled and "Check for Updates…" in the
// application menu puts the card up.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <atomic>

#include "Application.hpp"
#include "ApplicationUpdates.hpp"
#include "QtTestSupport.hpp"
#include "ShellTestFixture.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/shell/MainThreadScheduler.hpp"
#include "corvane/app/shell/ShellComposition.hpp"
#include "corvane/app/updates/DemoUpdater.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"

namespace corvane::program {
namespace {

using namespace std::chrono_literals;

// Answers every check with "up to date"; counts the checks (made on the updates' worker).
class UpToDateUpdater final : public Updater {
 public:
  std::optional<std::string> packageManagerSource() override { return std::nullopt; }
  std::expected<std::optional<UpdateItem>, std::string> check() override {
    ++checks;
    return std::nullopt;
  }
  std::expected<std::filesystem::path, std::string> download(const UpdateItem&, const Progress&) override {
    return std::unexpected("not in this test");
  }
  std::expected<void, PrivilegedCommandError> install(const std::filesystem::path&, const UpdateItem&) override {
    return std::unexpected(PrivilegedCommandError{});
  }
  std::string installedVersion() const override { return "0.1.0"; }
  std::atomic<int> checks{0};
};

// The named object under `item`, by QObject children and by visual children (a Loader's item).
QObject* findUnder(QQuickItem* item, const QString& name) {
  if (!item) return nullptr;
  if (item->objectName() == name) return item;
  if (QObject* found = item->findChild<QObject*>(name)) return found;
  for (QQuickItem* child : item->childItems()) {
    if (QObject* found = findUnder(child, name)) return found;
  }
  return nullptr;
}

// Offers 2.0 and installs it without a word (the package is the test's own).
class InstallingUpdater final : public Updater {
 public:
  std::optional<std::string> packageManagerSource() override { return std::nullopt; }
  std::expected<std::optional<UpdateItem>, std::string> check() override {
    return UpdateItem{"2.0", "https://updates.quillot.net/corvane_2.0.deb", 1000, std::string(64, 'a'), "signature"};
  }
  std::expected<std::filesystem::path, std::string> download(const UpdateItem&, const Progress& progress) override {
    if (progress) progress(1000, 1000);
    return std::filesystem::path("/tmp/corvane_2.0.deb");
  }
  std::expected<void, PrivilegedCommandError> install(const std::filesystem::path&, const UpdateItem&) override {
    ++installs;
    return {};
  }
  std::string installedVersion() const override { return "0.1.0"; }
  std::atomic<int> installs{0};
};

using LiveUpdates = corvane::testing::ShellTest;

TEST_F(LiveUpdates, AStoredLockPutsItsCardUpAndTheBannerReadsTheCoordinatorsRecord) {
  ASSERT_TRUE(
      defaults->setValue(UpdateLockCoordinator::recordKey, UpdateLockRecord{clock->now() + 1800, true}.toJson()));
  CorvaneApp app(manualEnvironment());
  corvane::testing::ViewHarness harness;
  const auto updater = std::make_shared<UpToDateUpdater>();
  ApplicationUpdates updates(
      {false, &app.model(), &app.interface(), &harness.engine(), updater, scheduler, "0.1.0", {}});
  ASSERT_NE(updates.coordinator(), nullptr) << "outside demo mode the lock is wired";
  EXPECT_TRUE(updates.coordinator()->looping());

  // The coordinator's phase reached the card through the driver, in the card's own window.
  EXPECT_EQ(updates.driver().model()->content().title, "Restart to finish update");
  ASSERT_NE(updates.cardWindow(), nullptr);
  EXPECT_TRUE(updates.cardWindow()->isVisible());
  EXPECT_TRUE(updates.cardWindow()->flags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(updates.cardWindow()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_EQ(updates.cardWindow()->width(), 380);
  EXPECT_GT(updates.cardWindow()->height(), 40);

  AppModelLink link(app.model(), modelLinkParts(app.model().centres()));
  EXPECT_EQ(link.updateLock(), std::nullopt);
  updates.attachRootLink(&link);
  EXPECT_EQ(link.updateLock(), (UpdateLockState{true}));

  // The card's "Unlock Now" asks the coordinator; with no filter to confirm it, the lock stays.
  updates.driver().model()->later();
  EXPECT_FALSE(updates.cardWindow()->isVisible());
  EXPECT_TRUE(pump([&] { return true; }));
  EXPECT_EQ(link.updateLock(), (UpdateLockState{true}));

  // The first check runs 5 s after start, on the updates' own queue.
  EXPECT_TRUE(pump([&] { return updates.driver().canCheck(); }));
  EXPECT_EQ(updater->checks, 0);
  scheduler->advance(5s);
  EXPECT_TRUE(pump([&] { return updater->checks == 1; }));
}

TEST_F(LiveUpdates, AnOrganisationsForcedValuesAreWhatTheUpdaterDoesAndThePaneShowsThemLocked) {
  CorvaneApp app(manualEnvironment());
  corvane::testing::ViewHarness harness;
  ApplicationUpdates updates({false,
                              &app.model(),
                              &app.interface(),
                              &harness.engine(),
                              std::make_shared<UpToDateUpdater>(),
                              scheduler,
                              "0.1.0",
                              {}});
  EXPECT_TRUE(updates.driver().automaticChecks());
  EXPECT_FALSE(updates.pane()->checksLocked());

  ManagedSettings forced;
  forced.updateChecks = false;
  app.model().centres().managed().apply(forced);
  EXPECT_FALSE(updates.driver().automaticChecks());
  EXPECT_FALSE(updates.pane()->checksOn());
  EXPECT_TRUE(updates.pane()->checksLocked());
  EXPECT_TRUE(updates.pane()->downloadsLocked()) << "a forced check value locks the install switch too";

  // The geek mode's source row follows the interface mode.
  EXPECT_FALSE(updates.pane()->showSource());
  app.interface().setMode(UIMode::geek);
  EXPECT_TRUE(updates.pane()->showSource());
}

Application::Settings demoSettings(const corvane::testing::TempFolder& folder, UpdaterPtr updater) {
  Application::Settings settings;
  settings.demo = true;
  settings.screenshots = true;  // no windows at launch, no desktop portal
  settings.clock = std::make_shared<SystemClock>();
  settings.defaults = std::make_shared<UserDefaults>(folder.path() / "defaults.json", settings.clock);
  settings.mainThread = std::make_shared<MainThreadScheduler>();
  settings.executable = "/usr/bin/Corvane";
  settings.writeLine = [](const std::string&) {};
  settings.servicesWorker = std::make_shared<ThreadScheduler>("quillot.corvane.services");
  settings.removalWorker = std::make_shared<ThreadScheduler>("quillot.corvane.uninstall");
  settings.programEntries = std::make_shared<const DesktopEntryIndex>(DesktopEntryIndex::Settings{});
  settings.updater = std::move(updater);
  return settings;
}

TEST(DemoUpdates, TheSettingsPaneIsFilledAndTheMenuCommandPutsTheCardUp) {
  corvane::testing::TempFolder folder;
  const auto updater = std::make_shared<UpToDateUpdater>();
  Application application(demoSettings(folder, updater));
  EXPECT_EQ(application.updates().coordinator(), nullptr) << "no update lock in demo mode";
  application.model().navigation().setSelectedSection(AppSection::settings);
  application.model().navigation().setSettingsPane(SettingsPane::updates);
  application.showMainWindow();
  QQuickWindow* window = application.mainWindow();
  ASSERT_NE(window, nullptr);
  const auto item = [&](const char* name) {
    return qobject_cast<QQuickItem*>(findUnder(window->contentItem(), QString::fromUtf8(name)));
  };
  ASSERT_TRUE(corvane::testing::processEventsUntil([&] { return item("updatesPane") != nullptr; }))
      << "the updater's own pane in the Settings section's slot";
  const QQuickItem* noUpdater = item("noUpdaterText");
  EXPECT_TRUE(noUpdater == nullptr || !noUpdater->isVisible());
  EXPECT_TRUE(item("updatesChecksRow") != nullptr);

  QObject* command = findUnder(window->contentItem(), QStringLiteral("checkForUpdatesAction"));
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->property("text").toString(), QStringLiteral("Check for Updates\u2026"));
  ASSERT_TRUE(corvane::testing::processEventsUntil([&] { return command->property("enabled").toBool(); }));
  ASSERT_TRUE(QMetaObject::invokeMethod(command, "trigger"));
  EXPECT_EQ(application.updates().driver().model()->content().title, "Checking for updates");
  ASSERT_NE(application.updates().cardWindow(), nullptr);
  EXPECT_TRUE(application.updates().cardWindow()->isVisible());
  EXPECT_FALSE(command->property("enabled").toBool()) << "disabled while the check runs";
  ASSERT_TRUE(corvane::testing::processEventsUntil(
      [&] { return application.updates().driver().model()->content().title == "Corvane is up to date"; }));
  EXPECT_EQ(updater->checks, 1);
  EXPECT_TRUE(command->property("enabled").toBool());
  EXPECT_NE(application.updates().pane()->lastCheckedHelp(), QStringLiteral("Not checked yet."));
  application.mainWindow()->hide();
}

TEST(ApplicationRelaunch, AnInstalledUpdateQuitsStartsTheInstalledProgramAndReopensAnOpenWindow) {
  corvane::testing::TempFolder folder;
  const auto updater = std::make_shared<InstallingUpdater>();
  const Application::Settings settings = demoSettings(folder, updater);
  Application application(settings);
  QSignalSpy quits(&application, &Application::quitRequested);
  application.showMainWindow();
  ASSERT_TRUE(corvane::testing::processEventsUntil([&] { return application.model().mainWindowVisible; }));
  CorvaneUpdateDriver& driver = application.updates().driver();
  ASSERT_TRUE(corvane::testing::processEventsUntil([&] { return driver.canCheck(); }));
  driver.checkForUpdates();
  ASSERT_TRUE(corvane::testing::processEventsUntil(
      [&] { return driver.model()->content().title == "Corvane 2.0 is available"; }));
  EXPECT_FALSE(application.programAfterExit());
  driver.model()->install();
  ASSERT_TRUE(corvane::testing::processEventsUntil([&] { return quits.count() == 1; }));
  EXPECT_EQ(updater->installs, 1);
  EXPECT_EQ(application.programAfterExit(), std::optional<std::string>("/usr/lib/corvane/Corvane"));
  EXPECT_EQ(settings.defaults->boolValue(CorvaneApp::reopenMainWindowKey), std::optional<bool>(true))
      << "the main window was open: the next start opens it";
  application.mainWindow()->hide();
}

TEST(DemoUpdates, TheDemoRunsTheStandInUpdaterAndNeverChecksByItself) {
  corvane::testing::TempFolder folder;
  Application application(demoSettings(folder, nullptr));
  CorvaneUpdateDriver& driver = application.updates().driver();
  ASSERT_TRUE(corvane::testing::processEventsUntil([&] { return driver.canCheck(); }));
  driver.checkForUpdates();
  ASSERT_TRUE(
      corvane::testing::processEventsUntil([&] { return driver.model()->content().title.ends_with(" is available"); }));
  const std::string installed = application.model().centres().environment().shortVersion.value_or("");
  EXPECT_EQ(driver.model()->content().title, "Corvane " + nextVersion(installed) + " is available");
}

}  // namespace
}  // namespace corvane::program
