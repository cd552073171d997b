// The login item: the first-run default, switching it on and off, demo mode, failures, and the
// model's first-run default at start-up, all on the recording login item.

#include "corvane/app/shell/LaunchAtLogin.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>

#include "ShellTestFixture.hpp"
#include "TempFolder.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/RecordingLoginItemService.hpp"

namespace corvane {
namespace {

using Registration = LaunchAtLoginPolicy::Registration;
using Call = RecordingLoginItemService::Call;

struct LaunchAtLoginTest : ::testing::Test {
  LaunchAtLoginTest() { ::setenv("HOME", "/home/kim", 1); }
  std::unique_ptr<LaunchAtLogin> make(bool demo = false) {
    return std::make_unique<LaunchAtLogin>(demo, defaults, service);
  }
  bool flag() const { return defaults->boolValue(LaunchAtLogin::defaultAppliedKey).value_or(false); }

  testing::TempFolder folder;
  UserDefaultsPtr defaults =
      std::make_shared<UserDefaults>(folder.path() / "defaults.json", std::make_shared<ManualClock>());
  std::shared_ptr<RecordingLoginItemService> service = std::make_shared<RecordingLoginItemService>();
};

TEST(LaunchAtLoginPolicy, RawStatusesMapToTheirCasesAndUnknownOnesReadAsNotRegistered) {
  const std::pair<int, Registration> cases[] = {
      {0, Registration::notRegistered}, {1, Registration::enabled},       {2, Registration::requiresApproval},
      {3, Registration::notFound},      {4, Registration::notRegistered}, {-1, Registration::notRegistered},
  };
  for (const auto& [raw, registration] : cases) {
    SCOPED_TRACE(raw);
    EXPECT_EQ(LaunchAtLoginPolicy::text(LaunchAtLoginPolicy::registration(raw)),
              LaunchAtLoginPolicy::text(registration));
  }
}

TEST(LaunchAtLoginPolicy, ApplicationsFoldersAreWherePackagesInstallAndTheOwnersLocalFolder) {
  const std::pair<const char*, bool> cases[] = {
      {"/usr/lib/corvane", true},
      {"/usr/lib/corvane/", true},
      {"/opt/corvane/bin", true},
      {"/usr", false},
      {"/usr/../home/kim/build", false},
      {"/home/kim/.local/lib/corvane", true},
      {"/home/kim/.local/../build/corvane", false},
      {"/home/kim/.localx/corvane", false},
      {"/home/ann/.local/lib/corvane", false},
      {"/home/kim/Downloads/corvane", false},
      {"/media/kim/USB/corvane", false},
      {"usr/lib/corvane", false},
      {"", false},
  };
  for (const auto& [path, inside] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(LaunchAtLogin::isInProgramFolders(path, "/home/kim"), inside);
  }
  // Without a home folder only the system's folders count.
  EXPECT_FALSE(LaunchAtLogin::isInProgramFolders("/.local/corvane", ""));
  EXPECT_FALSE(LaunchAtLogin::isInProgramFolders("/.local/corvane", "/"));
}

TEST_F(LaunchAtLoginTest, TheFirstRunDefaultRegistersOnceFromAnApplicationsFolder) {
  struct Case {
    const char* what;
    int status;
    bool flagBefore;
    const char* bundle;
    bool registers;
    bool flagAfter;
  };
  const Case cases[] = {
      {"first launch from /usr, not registered", 0, false, "/usr/lib/corvane", true, true},
      {"first launch, entry's program gone", 3, false, "/usr/lib/corvane", true, true},
      {"first launch from the owner's .local", 0, false, "/home/kim/.local/lib/corvane", true, true},
      {"launch from a mounted volume", 0, false, "/media/kim/USB/corvane", false, false},
      {"launch from a build folder", 0, false, "/home/kim/src/corvane/build", false, false},
      {"flag set, the owner removed the item since", 0, true, "/usr/lib/corvane", false, true},
      {"switched off by the owner on first launch", 2, false, "/usr/lib/corvane", false, true},
      {"already enabled on first launch", 1, false, "/usr/lib/corvane", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    service->calls.clear();
    service->rawStatus = c.status;
    (void)defaults->remove(LaunchAtLogin::defaultAppliedKey);
    if (c.flagBefore) (void)defaults->setBool(LaunchAtLogin::defaultAppliedKey, true);
    ScopedLogCapture log;
    auto item = make();
    item->applyFirstRunDefault(c.bundle);
    EXPECT_EQ(service->calls.size(), c.registers ? 1u : 0u);
    if (c.registers) {
      EXPECT_EQ(service->calls.front(), Call::registerItem);
      EXPECT_EQ(item->registration(), Registration::enabled);
    }
    EXPECT_EQ(log.sink().contains("registering as login item on first run"), c.registers);
    EXPECT_EQ(flag(), c.flagAfter);
  }
}

TEST_F(LaunchAtLoginTest, ADiskImageLaunchLeavesTheDefaultForTheNextLaunchFromApplications) {
  make()->applyFirstRunDefault("/media/kim/USB/corvane");
  EXPECT_TRUE(service->calls.empty());
  EXPECT_FALSE(flag());
  make()->applyFirstRunDefault("/usr/lib/corvane");
  EXPECT_EQ(service->calls, std::vector<Call>{Call::registerItem});
  EXPECT_TRUE(flag());
}

TEST_F(LaunchAtLoginTest, SwitchingFollowsTheSystemAndKeepsTheLastFailure) {
  auto item = make();
  QSignalSpy registration(item.get(), &LaunchAtLogin::registrationChanged);
  QSignalSpy error(item.get(), &LaunchAtLogin::lastErrorChanged);
  item->setEnabled(true);
  EXPECT_EQ(item->registration(), Registration::enabled);
  EXPECT_EQ(registration.count(), 1);

  service->unregisterFailure = "The login item could not be removed: Permission denied.";
  ScopedLogCapture log;
  item->setEnabled(false);
  EXPECT_EQ(item->lastError(), "The login item could not be removed: Permission denied.");
  EXPECT_TRUE(log.sink().contains("login item unregister failed: The login item could not be removed"));
  // Refreshed after the failure: still what the system reports.
  EXPECT_EQ(item->registration(), Registration::enabled);
  EXPECT_EQ(registration.count(), 1);
  EXPECT_EQ(error.count(), 1);

  item->setEnabled(false);
  EXPECT_EQ(item->lastError(), std::nullopt);
  EXPECT_EQ(item->registration(), Registration::notRegistered);
  EXPECT_EQ(error.count(), 2);
  EXPECT_EQ(service->calls, (std::vector<Call>{Call::registerItem, Call::unregisterItem, Call::unregisterItem}));

  // Someone else changed it: seen at the next refresh.
  service->rawStatus = LoginItemService::requiresApproval;
  item->refresh();
  EXPECT_EQ(item->registration(), Registration::requiresApproval);
}

TEST_F(LaunchAtLoginTest, ARegisterFailureNamesRegister) {
  service->registerFailure = "There is no home folder to keep the login item in.";
  ScopedLogCapture log;
  auto item = make();
  item->setEnabled(true);
  EXPECT_TRUE(log.sink().contains("login item register failed: There is no home folder"));
  EXPECT_EQ(item->registration(), Registration::notRegistered);
}

TEST_F(LaunchAtLoginTest, DemoModeOnlyFlipsTheRegistration) {
  service->rawStatus = LoginItemService::enabled;
  auto item = make(true);
  EXPECT_EQ(item->registration(), Registration::notRegistered);
  item->applyFirstRunDefault("/usr/lib/corvane");
  EXPECT_FALSE(flag());
  item->setEnabled(true);
  EXPECT_EQ(item->registration(), Registration::enabled);
  item->setEnabled(false);
  EXPECT_EQ(item->registration(), Registration::notRegistered);
  EXPECT_TRUE(service->calls.empty());
}

TEST_F(LaunchAtLoginTest, WithoutALoginItemServiceNothingIsRegisteredAndTheFailureIsKept) {
  LaunchAtLogin item(false, defaults, nullptr);
  item.applyFirstRunDefault("/usr/lib/corvane");
  EXPECT_EQ(item.registration(), Registration::notRegistered);
  EXPECT_TRUE(item.lastError().has_value());
}

using LaunchAtLoginModelTest = testing::ShellTest;

TEST_F(LaunchAtLoginModelTest, TheModelAppliesTheFirstRunDefaultAtStartUp) {
  ::setenv("HOME", (folder.path() / "home").c_str(), 1);
  auto service = std::make_shared<RecordingLoginItemService>();
  for (const bool demo : {true, false}) {
    SCOPED_TRACE(demo ? "demo" : "live");
    CorvaneApp::Environment env = manualEnvironment(demo);
    env.programFolder = "/usr/lib/corvane";
    env.model.loginItems = service;
    CorvaneApp app(std::move(env));
    EXPECT_EQ(app.model().centres().launchAtLogin().registration(),
              demo ? Registration::notRegistered : Registration::enabled);
    EXPECT_EQ(service->calls.size(), demo ? 0u : 1u);
    EXPECT_EQ(defaults->boolValue(LaunchAtLogin::defaultAppliedKey).value_or(false), !demo);
  }
}

}  // namespace
}  // namespace corvane
