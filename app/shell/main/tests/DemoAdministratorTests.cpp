// Demo mode hands every pane's privileged action to the demo's administrator, which answers as a
// granted, successful run and runs nothing.

#include <gtest/gtest.h>

#include <filesystem>

#include "Application.hpp"
#include "TempFolder.hpp"
#include "corvane/app/shell/MainThreadScheduler.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"
#include "corvane/platform/sim/DemoPrivilegedCommand.hpp"

namespace corvane::program {
namespace {

TEST(DemoAdministrator, ADemoRunsNoPrivilegedCommandYetEachSucceeds) {
  corvane::testing::TempFolder folder;
  Application::Settings settings;
  settings.demo = true;
  settings.screenshots = true;  // no windows at launch, no desktop portal
  settings.clock = std::make_shared<SystemClock>();
  settings.defaults = std::make_shared<UserDefaults>(folder.path() / "defaults.json", settings.clock);
  (void)settings.defaults->setBool(AppCentres::demoNoPromptKey, true);
  settings.mainThread = std::make_shared<MainThreadScheduler>();
  settings.executable = "/usr/bin/Corvane";
  settings.writeLine = [](const std::string&) {};
  settings.servicesWorker = std::make_shared<ThreadScheduler>("quillot.corvane.services");
  settings.removalWorker = std::make_shared<ThreadScheduler>("quillot.corvane.uninstall");
  settings.programEntries = std::make_shared<const DesktopEntryIndex>(DesktopEntryIndex::Settings{});
  Application application(settings);

  const PrivilegedCommandPtr& privileged = application.model().centres().environment().privilegedCommands;
  ASSERT_NE(privileged, nullptr);
  const std::filesystem::path made = folder.path() / "made-by-a-privileged-command";
  EXPECT_TRUE(privileged->run({"/usr/bin/touch", made.string()}));
  EXPECT_FALSE(std::filesystem::exists(made)) << "the command ran";
  auto* demo = dynamic_cast<DemoPrivilegedCommand*>(privileged.get());
  ASSERT_NE(demo, nullptr);
  EXPECT_EQ(demo->commands().size(), 1U);

  // Run as root, the demo could write the shell's folder itself: the command-line tool's link is
  // kept to this user's private folder instead.
  const CLIInstaller* installer = application.model().centres().modules().cliInstaller();
  ASSERT_NE(installer, nullptr);
  EXPECT_NE(installer->link(), std::filesystem::path(CLIInstall::linkPath));
  EXPECT_NE(installer->link().parent_path(), std::filesystem::path(CLIInstall::linkFolder));
}

}  // namespace
}  // namespace corvane::program
