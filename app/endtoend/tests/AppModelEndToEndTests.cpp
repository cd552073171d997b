// The application model against the real filter executable, on the stand-in host, in the test's
// own folders: it registers, and a flow of another program reaches its log and its prompts.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "../../../filter/tests/FilterDaemonTestSupport.hpp"
#include "QtTestSupport.hpp"
#include "SleepingProgram.hpp"
#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "corvane/app/shell/CorvaneApp.hpp"
#include "corvane/app/shell/MainThreadScheduler.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/RecordingSystemExtensionServices.hpp"
#include "corvane/platform/SystemResolverSource.hpp"

namespace corvane {
namespace {

bool logHolds(const ConnectionLog& log, const Uuid& id) {
  return std::any_of(log.events().begin(), log.events().end(), [&](const FlowEvent& event) { return event.id == id; });
}

TEST(AppModelEndToEnd, ALiveModelRegistersWithTheRealFilterAndLogsItsFlows) {
  // The identity manifest that names this test the application counts only when root owns it.
  if (auto why = testing::unlessRootOwnedProgram("the filter takes this test for the application only as root's")) {
    GTEST_SKIP() << *why;
  }
  testing::TempFolder folder;
  testing::FilterDaemon daemon(folder.path() / "filter");
  testing::declareApplication(daemon);
  ASSERT_TRUE(daemon.waitForService()) << daemon.log();
  ::setenv("CORVANE_RUN_DIR", daemon.run.c_str(), 1);
  ::setenv("CORVANE_APP_FILTER_EXECUTABLE", CORVANE_FILTER_EXECUTABLE, 1);
  ::unsetenv("CORVANE_APP_TRUST_UID");

  // Only the extension services run on a manual clock: what they are asked is recorded, not done.
  const auto manualClock = std::make_shared<ManualClock>(Date{800000000});
  const ClockPtr clock = SystemClock::shared();
  CorvaneApp::Environment environment;
  environment.model.mainThread = std::make_shared<MainThreadScheduler>();
  environment.model.clock = clock;
  environment.model.defaults = std::make_shared<UserDefaults>(folder.path() / "defaults.json", manualClock);
  environment.extensionServices =
      std::make_shared<RecordingSystemExtensionServices>(std::make_shared<ManualScheduler>(manualClock));
  environment.bundlePath = "/usr/bin";
  environment.model.resolvers = std::make_shared<SystemResolvers>(std::make_shared<FixedSystemResolverSource>());
  environment.model.inboundBlockStore = InboundBlockStore(folder.path() / "inbound-blocks.json", clock);
  environment.model.managedPreferences = ManagedPreferences(folder.path() / "managed.json", 0);
  environment.model.demoSeed = 7;
  CorvaneApp app(std::move(environment));
  AppModel& model = app.model();
  ASSERT_NE(model.client(), nullptr);
  ASSERT_TRUE(testing::processEventsUntil([&] {
    return model.client()->isConnected() && model.rules().hasFilterSettings() && model.crashGuard().status();
  })) << daemon.log();

  testing::SleepingProgram program;
  ASSERT_GT(program.pid, 0);
  std::unique_ptr<FilterHostControlClient> control = daemon.control();
  ASSERT_NE(control, nullptr);
  NewFlow flow;
  flow.identifier = Uuid::random();
  flow.remoteEndpoint = FilterEndpoint{"203.0.113.9", 443};
  flow.localEndpoint = FilterEndpoint{"10.0.0.2", 40000};
  flow.socketProtocol = 6;
  auto held = control->newFlowOfProcess(flow, program.pid);
  ASSERT_TRUE(held.has_value()) << held.error().message;
  ASSERT_TRUE(testing::processEventsUntil([&] { return logHolds(model.connectionLog(), flow.identifier); }))
      << daemon.log();
  ASSERT_TRUE(testing::processEventsUntil([&] { return !model.prompts().pending().empty(); }));
  EXPECT_EQ(model.prompts().pending().front().event.id, flow.identifier);

  model.quit(CrashGuard::QuitRequest::ownQuit);
}

}  // namespace
}  // namespace corvane
