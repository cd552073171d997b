// The application model against the real filter executable, on the stand-in host, in the test's
// own folders: it registers, a flow of another program reaches its log and its prompts, and the
// sidebar's status reads protected while protection goes off and on through the filter
// controller.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "ApplicationEnvironment.hpp"
#include "ApplicationFilter.hpp"
#include "QtTestSupport.hpp"
#include "RootCheck.hpp"
#include "SleepingProgram.hpp"
#include "TempFolder.hpp"
#include "corvane/app/shell/CorvaneApp.hpp"
#include "corvane/app/shell/MainThreadScheduler.hpp"
#include "corvane/app/shell/ShellComposition.hpp"
#include "corvane/app/shell/SidebarModel.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/SystemResolverSource.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"
#include "corvane/platform/sim/RecordingSystemUnitServices.hpp"

namespace corvane {
namespace {

bool logHolds(const ConnectionLog& log, const Uuid& id) {
  return std::any_of(log.events().begin(), log.events().end(), [&](const FlowEvent& event) { return event.id == id; });
}

// A filter daemon of the test's own, with this test declared the application, and the rest of a
// start-up's environment in the test's folder.
class AppModelEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::unlessApplicationFilterCanRun()) GTEST_SKIP() << *why;
    daemon = testing::startFilterForApplication(folder.path() / "filter");
    ASSERT_NE(daemon, nullptr);
  }

  CorvaneApp::Environment environment(SystemUnitServicesPtr services, UserDefaultsPtr defaults) {
    CorvaneApp::Environment environment =
        testing::applicationEnvironment(folder.path(), mainThread, std::move(services), std::move(defaults));
    environment.model.demoSeed = 7;
    return environment;
  }

  testing::TempFolder folder;
  std::unique_ptr<testing::FilterDaemon> daemon;
  std::shared_ptr<MainThreadScheduler> mainThread = std::make_shared<MainThreadScheduler>();
};

TEST_F(AppModelEndToEnd, ALiveModelRegistersWithTheRealFilterAndLogsItsFlows) {
  // Only the extension services run on a manual clock: what they are asked is recorded, not done.
  const auto manualClock = std::make_shared<ManualClock>(Date{800000000});
  CorvaneApp::Environment environment =
      this->environment(std::make_shared<RecordingSystemUnitServices>(std::make_shared<ManualScheduler>(manualClock)),
                        std::make_shared<UserDefaults>(folder.path() / "defaults.json", manualClock));
  CorvaneApp app(std::move(environment));
  AppModel& model = app.model();
  ASSERT_NE(model.centres().client(), nullptr);
  ASSERT_TRUE(testing::processEventsUntil([&] {
    return model.centres().client()->isConnected() && model.centres().rules().hasFilterSettings() &&
           model.centres().crashGuard().status();
  })) << daemon->log();

  testing::SleepingProgram program;
  ASSERT_GT(program.pid, 0);
  std::unique_ptr<FilterHostControlClient> control = daemon->control();
  ASSERT_NE(control, nullptr);
  NewFlow flow;
  flow.identifier = Uuid::random();
  flow.remoteEndpoint = FilterEndpoint{"203.0.113.9", 443};
  flow.localEndpoint = FilterEndpoint{"10.0.0.2", 40000};
  flow.socketProtocol = 6;
  auto held = control->newFlowOfProcess(flow, program.pid);
  ASSERT_TRUE(held.has_value()) << held.error().message;
  ASSERT_TRUE(testing::processEventsUntil([&] { return logHolds(model.centres().connectionLog(), flow.identifier); }))
      << daemon->log();
  ASSERT_TRUE(testing::processEventsUntil([&] { return !model.centres().prompts().pending().empty(); }));
  EXPECT_EQ(model.centres().prompts().pending().front().event.id, flow.identifier);

  model.centres().quit(CrashGuard::QuitRequest::ownQuit);
}

TEST_F(AppModelEndToEnd, TheSidebarReadsProtectedAndProtectionGoesOffAndOnThroughTheFilterController) {
  // The system's extension services stand in here: the filter extension is installed and active,
  // and its content-filter configuration is switched on.
  const auto services = std::make_shared<RecordingSystemUnitServices>(mainThread);
  services->setInstalled({true, ContentFilterProviderConfiguration{}, "Corvane"});
  services->script(RecordingSystemUnitServices::RequestKind::properties,
                   {RecordingSystemUnitServices::FoundProperties{{"quillot.corvane.filter", "1", true, false, false}}});
  const auto defaults =
      std::make_shared<UserDefaults>(folder.path() / "defaults.json", std::make_shared<SystemClock>());
  (void)defaults->setString(AppCentres::activatedFilterVersionKey, "");
  CorvaneApp::Environment environment = this->environment(services, defaults);
  CorvaneApp app(std::move(environment));
  AppModel& model = app.model();
  OnboardingCoordinator onboarding;
  SidebarModel sidebar(&model, sidebarParts(model.centres()), &app.interface(), &onboarding);

  ASSERT_TRUE(testing::processEventsUntil([&] {
    return sidebar.statusTitle() == "Protected" && sidebar.statusDetail() == "Filter connected";
  })) << daemon->log()
      << "\nstatus: " << sidebar.statusTitle().toStdString() << ", " << sidebar.statusDetail().toStdString();
  EXPECT_EQ(model.protection().protectionStatus(), ProtectionStatus::Case::protected_);
  ASSERT_TRUE(model.protection().protectedSince());

  model.protection().setProtection(false);
  ASSERT_TRUE(testing::processEventsUntil([&] { return sidebar.statusTitle() == "Off"; }));
  EXPECT_FALSE(model.centres().controller().isFilterEnabled());
  EXPECT_FALSE(services->installed().enabled) << "the configuration was switched off";
  EXPECT_FALSE(model.protection().protectedSince());

  model.protection().setProtection(true);
  ASSERT_TRUE(testing::processEventsUntil([&] { return sidebar.statusTitle() == "Protected"; }));
  EXPECT_TRUE(services->installed().enabled);
  EXPECT_TRUE(model.centres().client()->isConnected()) << "the filter link stayed up";

  model.centres().quit(CrashGuard::QuitRequest::ownQuit);
}

}  // namespace
}  // namespace corvane
