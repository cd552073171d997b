// The update card and the Updates pane on screen: their texts and controls follow the models, and
// their buttons reach the driver.

#include <gtest/gtest.h>

#include "DesktopWords.hpp"
#include "TempFolder.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/updates/UpdatesPane.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

class QuietUpdater : public Updater {
 public:
  std::optional<std::string> source;
  int checks = 0;
  std::optional<std::string> packageManagerSource() override { return source; }
  std::expected<std::optional<UpdateItem>, std::string> check() override {
    ++checks;
    return std::nullopt;
  }
  std::expected<std::filesystem::path, std::string> download(const UpdateItem&, const Progress&) override {
    return std::unexpected("none");
  }
  std::expected<void, PrivilegedCommandError> install(const std::filesystem::path&, const UpdateItem&) override {
    return {};
  }
  std::string installedVersion() const override { return "1.4.2"; }
};

TEST(UpdateHUDView, ShowsTheScreenAndRunsItsActions) {
  UpdateHUDModel model;
  model.showScreen(updatescreens::offer("1.5.0", "1.4.2 (142)"));
  int installs = 0;
  int laters = 0;
  model.setOnInstall([&] { ++installs; });
  model.setOnLater([&] { ++laters; });
  testing::ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Updates", "UpdateHUD", {{"model", QVariant::fromValue<QObject*>(&model)}}));
  EXPECT_EQ(view.property("updateHUDTitle", "text").toString(), "Corvane 1.5.0 is available");
  EXPECT_EQ(view.property("updateHUDDetail", "text").toString(), "You have 1.4.2 (142)");
  EXPECT_TRUE(view.property("updateHUDNote", "visible").toBool());
  EXPECT_FALSE(view.property("updateHUDDismiss", "visible").toBool());
  EXPECT_TRUE(view.click("updateHUDPrimary"));
  EXPECT_TRUE(view.click("updateHUDSecondary"));
  EXPECT_EQ(installs, 1);
  EXPECT_EQ(laters, 1);

  UpdateCardContent download = updatescreens::downloading(std::string("1.5.0"));
  download.progress = 0.999;
  model.showScreen(download);
  view.settle();
  EXPECT_TRUE(view.property("updateHUDPercent", "visible").toBool());
  EXPECT_EQ(view.property("updateHUDPercent", "text").toString(), "99%");
  EXPECT_FALSE(view.property("updateHUDPrimary", "visible").toBool());
  EXPECT_FALSE(view.property("updateHUDNote", "visible").toBool());
  view.grab("update-card-download.png");
}

class UpdatesPaneViewTest : public ::testing::Test {
 protected:
  UpdatesPaneViewTest()
      : clock(std::make_shared<ManualClock>(Date{800'000'000})),
        scheduler(std::make_shared<ManualScheduler>(clock)),
        defaults(std::make_shared<UserDefaults>(folder / "defaults.json", clock)),
        updater(std::make_shared<QuietUpdater>()) {}

  std::unique_ptr<CorvaneUpdateDriver> driver() {
    auto made = std::make_unique<CorvaneUpdateDriver>(
        CorvaneUpdateDriver::Environment{updater, scheduler, scheduler, clock, defaults, nullptr, "1.4.2", "142"});
    made->start();
    scheduler->runPending();
    return made;
  }

  corvane::testing::TempFolder folder;
  std::shared_ptr<ManualClock> clock;
  std::shared_ptr<ManualScheduler> scheduler;
  UserDefaultsPtr defaults;
  std::shared_ptr<QuietUpdater> updater;
};

TEST_F(UpdatesPaneViewTest, SwitchesAndCheckNowReachTheDriver) {
  auto updates = driver();
  UpdatesPaneModel model(updates.get(), "updates.quillot.net", "updates-fallback.quillot.net");
  testing::ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Updates", "UpdatesPane", {{"model", QVariant::fromValue<QObject*>(&model)}}));
  EXPECT_EQ(view.property("updatesVersionText", "text").toString(), "1.4.2 (142)");
  EXPECT_EQ(view.property("updatesLastCheckedRow", "help").toString(), "Not checked yet.");
  EXPECT_FALSE(view.property("updatesSourceRow", "visible").toBool()) << "simple mode";

  EXPECT_TRUE(view.click("updatesCheckNowButton"));
  scheduler->runPending();
  EXPECT_EQ(updater->checks, 1);
  view.settle();
  EXPECT_NE(view.property("updatesLastCheckedRow", "help").toString(), "Not checked yet.");
  EXPECT_FALSE(view.property("updatesLastCheckedRow", "help").toString().contains(QStringLiteral(":20")))
      << "no seconds";

  model.setAutomaticChecks(false);
  view.settle();
  EXPECT_FALSE(view.property("updatesDownloadsRow", "enabled").toBool());
  EXPECT_EQ(defaults->boolValue(CorvaneUpdateDriver::automaticChecksKey), false);
  model.setGeek(true);
  view.settle();
  EXPECT_TRUE(view.property("updatesSourceRow", "visible").toBool());
  EXPECT_TRUE(view.property("updatesSourceNotice", "text").toString().contains("updates-fallback.quillot.net"));
}

TEST_F(UpdatesPaneViewTest, ThePackageManagersPaneNamesTheSourceAndOffersNoCheck) {
  updater->source = "Quillot";
  auto updates = driver();
  UpdatesPaneModel model(updates.get(), "updates.quillot.net", "updates-fallback.quillot.net");
  testing::ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Updates", "UpdatesPane", {{"model", QVariant::fromValue<QObject*>(&model)}}));
  EXPECT_TRUE(view.property("updatesPackageManagedRow", "visible").toBool());
  EXPECT_TRUE(view.property("updatesPackageManagedRow", "help").toString().contains("Quillot"));
  EXPECT_FALSE(view.property("updatesChecksRow", "visible").toBool());
  EXPECT_FALSE(view.property("updatesLastCheckedRow", "visible").toBool());
}

TEST(UpdatesPaneContent, ManagedValuesLockTheirRows) {
  struct Case {
    const char* name;
    std::optional<bool> checks;
    std::optional<bool> install;
    bool lockSettings;
    bool checksLocked;
    bool downloadsLocked;
  };
  const Case cases[] = {
      {"nothing forced", std::nullopt, std::nullopt, false, false, false},
      {"install forced", std::nullopt, false, false, false, true},
      {"checks forced", true, std::nullopt, false, true, true},
      {"settings locked", std::nullopt, std::nullopt, true, true, true},
  };
  for (const Case& c : cases) {
    UpdatesPaneInputs in;
    in.managedChecks = c.checks;
    in.managedInstall = c.install;
    in.lockSettings = c.lockSettings;
    const UpdatesPaneContent content = updatesPaneContent(in);
    EXPECT_EQ(content.checksLocked, c.checksLocked) << c.name;
    EXPECT_EQ(content.downloadsLocked, c.downloadsLocked) << c.name;
  }
  UpdatesPaneInputs off;
  off.automaticChecks = false;
  off.automaticDownloads = true;
  const UpdatesPaneContent content = updatesPaneContent(off);
  EXPECT_FALSE(content.downloadsOn) << "shown off while checks are off";
  EXPECT_FALSE(content.downloadsEnabled);
  EXPECT_NE(content.lockNotice.find("10 minutes, or 30"), std::string::npos);
  EXPECT_FALSE(testing::namesAnotherSystem(content.lockNotice)) << content.lockNotice;
  EXPECT_EQ(hostOf("https://updates.quillot.net/corvane/appcast.json"), "updates.quillot.net");
}

}  // namespace
}  // namespace corvane
