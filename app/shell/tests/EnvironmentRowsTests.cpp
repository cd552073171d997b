// The environment lines of a problem report as the root model reads them.

#include <fstream>

#include "ShellTestFixture.hpp"
#include "corvane/app/shell/EnvironmentSummary.hpp"

namespace corvane {
namespace {

struct EnvironmentRowsTest : testing::ShellTest {
  CorvaneApp::Environment withMachine(bool demo) {
    CorvaneApp::Environment env = manualEnvironment(demo);
    std::filesystem::create_directories(folder.path() / "dmi");
    std::ofstream(folder.path() / "dmi" / "product_name") << "MacBookPro18,3\n";
    env.model.machineFolder = folder.path() / "dmi";
    env.model.systemRelease = [] { return std::string("6.1.0-18-amd64"); };
    env.model.buildVersion = "318";
    env.model.shortVersion = "2.4";
    return env;
  }
};

TEST_F(EnvironmentRowsTest, DemoModeWithTheFilterSwitchedOff) {
  CorvaneApp app(withMachine(true));
  app.model().protection().setDemoFilterEnabled(false);
  const CrashReport::EnvironmentRows expected{
      {"Corvane", "2.4 (318)"},
      {"Linux", "6.1.0"},
      {"Hardware", "MacBookPro18,3"},
      {"Filter", "Filter disabled (demo)"},
      {"Protection", "Off"},
      {"Filter enabled", "no"},
      {"Filter running", "unknown"},
      {"Filter connected", "no"},
      {"Filter recognises app", "yes"},
  };
  EXPECT_EQ(app.model().environmentRows(), expected);
  // The crash guard's report reads the same lines.
  EXPECT_EQ(app.model().centres().crashGuard().environment(), expected);
  app.model().protection().setDemoFilterEnabled(true);
  EXPECT_EQ(app.model().environmentRows()[3].second, "Filter active (demo)");

  // An update lock without Network Lock: the tray says Updating, the report the status itself.
  FilterSettings settings = app.model().centres().rules().settings();
  settings.networkLock = false;
  settings.updateLockUntil = clock->now() + 600;
  app.model().centres().rules().updateSettings(settings);
  EXPECT_EQ(app.model().protection().statusTitle(), "Updating");
  EXPECT_EQ(app.model().environmentRows()[4].second, "Network Lock");
}

TEST_F(EnvironmentRowsTest, LiveTheFilterAnswersShow) {
  testing::FakeFilterServer server(testing::testService);
  server.answer("fetchSettingsWithReply:", json::to(FilterSettings{}));
  server.answer("appCheckInWithReply:", json::to(CrashWatchStatus{.filterRunning = false}));
  ASSERT_TRUE(server.listen());
  CorvaneApp app(withMachine(false));
  AppModel& model = app.model();
  EXPECT_EQ(model.environmentRows()[6], (std::pair<std::string, std::string>{"Filter running", "unknown"}))
      << "before the first answer";
  ASSERT_TRUE(
      pump([&] { return model.centres().rules().hasFilterSettings() && model.centres().crashGuard().status(); }));
  const CrashReport::EnvironmentRows rows = model.environmentRows();
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows[4].second, protectionWord(model.protection().protectionStatus()));
  EXPECT_EQ(rows[3].second, model.centres().controller().filterErrorText());
  EXPECT_EQ(rows[6].second, "no");
  EXPECT_EQ(rows[7].second, "yes");
  EXPECT_EQ(rows[8].second, "yes");
}

}  // namespace
}  // namespace corvane
