// The Apps section against the real filter (on the stand-in host, in the test's own folders): the
// program of the filter's flows is listed, a Block of one server from its row's menu refuses the
// program's next connection to that server while others still pass, and a Block of the whole app
// refuses every next connection.

#include <gtest/gtest.h>

#include "ApplicationEnvironment.hpp"
#include "ApplicationFilter.hpp"
#include "QtTestSupport.hpp"
#include "SleepingProgram.hpp"
#include "TempFolder.hpp"
#include "corvane/app/appsection/AppsViewModel.hpp"
#include "corvane/app/shell/AppAppsEnvironment.hpp"
#include "corvane/app/shell/AppRulesEnvironment.hpp"
#include "corvane/app/shell/CorvaneApp.hpp"
#include "corvane/app/shell/MainThreadScheduler.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

class AppsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::unlessApplicationFilterCanRun()) GTEST_SKIP() << *why;
    daemon = testing::startFilterForApplication(folder.path() / "filter");
    ASSERT_NE(daemon, nullptr);
    app = std::make_unique<CorvaneApp>(testing::applicationEnvironment(folder.path(), mainThread));
    AppModel& model = app->model();
    ASSERT_NE(model.client(), nullptr);
    ASSERT_TRUE(until([&] { return model.client()->isConnected() && model.rules().hasFilterSettings(); }))
        << daemon->log();
    // Unknown connections pass, so nothing waits for a prompt.
    FilterSettings settings = model.rules().settings();
    settings.defaultVerdict = Verdict::allow;
    model.rules().updateSettings(settings);
    rulesEnvironment = std::make_unique<AppRulesEnvironment>(&model, &app->interface());
    appsEnvironment = std::make_unique<AppAppsEnvironment>(&model, &app->interface(), rulesEnvironment.get());
    section = std::make_unique<AppsViewModel>(appsEnvironment.get());
    control = daemon->control();
    ASSERT_NE(control, nullptr);
    ASSERT_GT(program.pid, 0);
  }

  void TearDown() override {
    section.reset();
    appsEnvironment.reset();
    rulesEnvironment.reset();
    if (app) app->model().quit(CrashGuard::QuitRequest::ownQuit);
    app.reset();
  }

  bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    return testing::processEventsUntil(done, limit);
  }

  NewFlowVerdict open(const NewFlow& flow) {
    auto judged = control->newFlowOfProcess(flow, program.pid);
    EXPECT_TRUE(judged.has_value()) << (judged ? "" : judged.error().message);
    return judged ? judged->verdict : NewFlowVerdict::drop();
  }

  testing::TempFolder folder;
  std::unique_ptr<testing::FilterDaemon> daemon;
  std::shared_ptr<MainThreadScheduler> mainThread = std::make_shared<MainThreadScheduler>();
  std::unique_ptr<CorvaneApp> app;
  std::unique_ptr<AppRulesEnvironment> rulesEnvironment;
  std::unique_ptr<AppAppsEnvironment> appsEnvironment;
  std::unique_ptr<AppsViewModel> section;
  std::unique_ptr<FilterHostControlClient> control;
  testing::SleepingProgram program;
};

TEST_F(AppsEndToEnd, ABlockInTheAppDetailRefusesTheProgramsNextConnection) {
  EXPECT_NE(open(testing::tcpFlow("203.0.113.9", 443)), NewFlowVerdict::drop());
  EXPECT_NE(open(testing::tcpFlow("198.51.100.4", 443)), NewFlowVerdict::drop());
  section->appear();
  ASSERT_TRUE(until([&] {
    section->flush();
    return section->apps()->count() == 1 && app->model().connectionLog().events().size() == 2;
  })) << daemon->log();
  // The program's row, clicked.
  section->select(section->apps()->get(0).value("key").toString());
  AppDetailModel* detail = section->detail();
  ASSERT_NE(detail, nullptr);
  ASSERT_EQ(detail->servers()->count(), 2);

  // One server blocked from its row's menu: only that server is refused.
  detail->setHostVerdict("203.0.113.9", static_cast<int>(Verdict::deny));
  ASSERT_EQ(app->model().rules().rules().size(), 1u);
  ASSERT_TRUE(until([&] { return open(testing::tcpFlow("203.0.113.9", 443)) == NewFlowVerdict::drop(); }, 10s))
      << daemon->log();
  EXPECT_NE(open(testing::tcpFlow("198.51.100.4", 443)), NewFlowVerdict::drop());

  // The whole app blocked: every next connection is refused.
  section->flush();
  ASSERT_NE(section->detail(), nullptr);
  section->detail()->setAppVerdict(static_cast<int>(Verdict::deny));
  ASSERT_EQ(app->model().rules().rules().size(), 2u);
  ASSERT_TRUE(until([&] { return open(testing::tcpFlow("192.0.2.55", 8443)) == NewFlowVerdict::drop(); }, 10s))
      << daemon->log();
  EXPECT_EQ(section->detail()->appVerdict(), static_cast<int>(Verdict::deny));
}

}  // namespace
}  // namespace corvane
