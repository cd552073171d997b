// The Apps section against the real filter (on the stand-in host, in the test's own folders): the
// program of the filter's flows is listed, a Block of one server from its row's menu refuses the
// program's next connection to that server while others still pass, and a Block of the whole app
// refuses every next connection.

#include <gtest/gtest.h>

#include "ApplicationEnvironment.hpp"
#include "ApplicationFilter.hpp"
#include "QtTestSupport.hpp"
#include "RunningApplication.hpp"
#include "SleepingProgram.hpp"
#include "TempFolder.hpp"
#include "corvane/app/appsview/AppsViewModel.hpp"
#include "corvane/app/shell/AppAppsEnvironment.hpp"
#include "corvane/app/shell/AppRulesEnvironment.hpp"
#include "corvane/app/shell/CorvaneApp.hpp"
#include "corvane/app/shell/EnvironmentWiring.hpp"
#include "corvane/app/shell/MainThreadScheduler.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

class AppsEndToEnd : public testing::RunningApplicationTest {
 protected:
  void SetUp() override {
    RunningApplicationTest::SetUp();
    if (!ready()) return;
    allowUnknownConnections();
    AppModel& model = app->model();
    rulesEnvironment = std::make_unique<AppRulesEnvironment>(rulesEnvironmentParts(model, &app->interface()));
    const AppCentres::Environment& environment = model.centres().environment();
    appsEnvironment = std::make_unique<AppAppsEnvironment>(
        AppAppsEnvironment::Parts{&model.centres().connectionLog(), &model.centres().rules(), &model.verdicts(),
                                  &model.navigation(), &app->interface(), rulesEnvironment.get(), environment.clock,
                                  environment.defaults, environment.programEntries, model.isDemo()});
    section = std::make_unique<AppsViewModel>(appsEnvironment.get());
  }

  void TearDown() override {
    section.reset();
    appsEnvironment.reset();
    rulesEnvironment.reset();
    RunningApplicationTest::TearDown();
  }

  std::unique_ptr<AppRulesEnvironment> rulesEnvironment;
  std::unique_ptr<AppAppsEnvironment> appsEnvironment;
  std::unique_ptr<AppsViewModel> section;
};

TEST_F(AppsEndToEnd, ABlockInTheAppDetailRefusesTheProgramsNextConnection) {
  EXPECT_NE(open(testing::tcpFlow("203.0.113.9", 443)), NewFlowVerdict::drop());
  EXPECT_NE(open(testing::tcpFlow("198.51.100.4", 443)), NewFlowVerdict::drop());
  section->appear();
  ASSERT_TRUE(until([&] {
    section->flush();
    return section->apps()->count() == 1 && app->model().centres().connectionLog().events().size() == 2;
  })) << daemon->log();
  // The program's row, clicked.
  section->select(section->apps()->get(0).value("key").toString());
  AppDetailModel* detail = section->detail();
  ASSERT_NE(detail, nullptr);
  ASSERT_EQ(detail->servers()->count(), 2);

  // One server blocked from its row's menu: only that server is refused.
  detail->setHostVerdict("203.0.113.9", static_cast<int>(Verdict::deny));
  ASSERT_EQ(app->model().centres().rules().rules().size(), 1u);
  ASSERT_TRUE(until([&] { return open(testing::tcpFlow("203.0.113.9", 443)) == NewFlowVerdict::drop(); }, 10s))
      << daemon->log();
  EXPECT_NE(open(testing::tcpFlow("198.51.100.4", 443)), NewFlowVerdict::drop());

  // The whole app blocked: every next connection is refused.
  section->flush();
  ASSERT_NE(section->detail(), nullptr);
  section->detail()->setAppVerdict(static_cast<int>(Verdict::deny));
  ASSERT_EQ(app->model().centres().rules().rules().size(), 2u);
  ASSERT_TRUE(until([&] { return open(testing::tcpFlow("192.0.2.55", 8443)) == NewFlowVerdict::drop(); }, 10s))
      << daemon->log();
  EXPECT_EQ(section->detail()->appVerdict(), static_cast<int>(Verdict::deny));
}

}  // namespace
}  // namespace corvane
