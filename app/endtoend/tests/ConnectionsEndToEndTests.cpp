// The live connections table against the real filter (on the stand-in host, in the test's own
// folders): flows the filter reports appear as rows, a pause freezes the table while the log goes
// on, and a quick Deny from a row's menu is stored and refuses the program's next connection; a
// quick Block until restart refuses it too without being stored, and ends with the filter's run.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "ApplicationEnvironment.hpp"
#include "ApplicationFilter.hpp"
#include "QtTestSupport.hpp"
#include "RunningApplication.hpp"
#include "SleepingProgram.hpp"
#include "TempFolder.hpp"
#include "corvane/app/connections/GeekConnectionsModel.hpp"
#include "corvane/app/connections/QuickDecisionModel.hpp"
#include "corvane/app/shell/AppConnectionsEnvironment.hpp"
#include "corvane/app/shell/CorvaneApp.hpp"
#include "corvane/app/shell/EnvironmentWiring.hpp"
#include "corvane/app/shell/MainThreadScheduler.hpp"
#include "corvane/platform/SystemResolverSource.hpp"
#include "corvane/platform/sim/RecordingSystemUnitServices.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

class ConnectionsEndToEnd : public testing::RunningApplicationTest {
 protected:
  void SetUp() override {
    RunningApplicationTest::SetUp();
    if (!ready()) return;
    allowUnknownConnections();
    AppModel& model = app->model();
    rulesEnvironment = std::make_unique<AppRulesEnvironment>(rulesEnvironmentParts(model, &app->interface()));
    connections = std::make_unique<AppConnectionsEnvironment>(
        connectionsEnvironmentParts(model, &app->interface(), rulesEnvironment.get()));
    table = std::make_unique<GeekConnectionsModel>(*connections);
  }

  void TearDown() override {
    table.reset();
    connections.reset();
    rulesEnvironment.reset();
    RunningApplicationTest::TearDown();
  }

  std::size_t logged() { return app->model().centres().connectionLog().events().size(); }

  std::unique_ptr<AppRulesEnvironment> rulesEnvironment;
  std::unique_ptr<AppConnectionsEnvironment> connections;
  std::unique_ptr<GeekConnectionsModel> table;
};

TEST_F(ConnectionsEndToEnd, FlowsAppearPauseFreezesTheTableAndAQuickDenyRefusesTheNextConnection) {
  EXPECT_NE(open(testing::tcpFlow("203.0.113.9", 443)), NewFlowVerdict::drop());
  ASSERT_TRUE(until([&] {
    table->flush();
    return table->rowCount() == 1;
  })) << daemon->log();
  EXPECT_EQ(table->data(table->index(0), GeekConnectionsModel::AddressRole).toString(), "203.0.113.9");
  EXPECT_EQ(table->data(table->index(0), GeekConnectionsModel::RuleRole).toString(), "default");

  table->togglePause();
  EXPECT_NE(open(testing::tcpFlow("198.51.100.4", 80)), NewFlowVerdict::drop());
  ASSERT_TRUE(until([&] { return logged() == 2; })) << daemon->log();
  table->flush();
  EXPECT_EQ(table->rowCount(), 1);
  EXPECT_EQ(table->total(), 1);
  table->togglePause();
  table->flush();
  EXPECT_EQ(table->rowCount(), 2);

  // A quick Deny of the whole program from the newest row's menu.
  const QString rowId = table->data(table->index(0), GeekConnectionsModel::RowIdRole).toString();
  table->runContextAction(rowId, "denyApp");
  ASSERT_EQ(app->model().centres().rules().rules().size(), 1u);
  EXPECT_EQ(app->model().centres().rules().rules()[0].action, Verdict::deny);
  ASSERT_TRUE(until([&] { return open(testing::tcpFlow("192.0.2.55", 8443)) == NewFlowVerdict::drop(); }, 10s))
      << daemon->log();
  table->flush();
  EXPECT_EQ(table->data(table->index(0), GeekConnectionsModel::RuleRole).toString().left(5), "Deny ");
}

TEST_F(ConnectionsEndToEnd, AQuickBlockUntilRestartRefusesTheNextConnectionAndIsNeverStored) {
  const auto rulesFile = [&] {
    std::ifstream in(daemon->group / "rules.json", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_NE(open(testing::tcpFlow("203.0.113.9", 443)), NewFlowVerdict::drop());
  ASSERT_TRUE(until([&] { return logged() == 1; })) << daemon->log();
  const std::string storedBefore = rulesFile();

  ASSERT_TRUE(connections->canAddSessionRules());
  QuickDecisionModel sheet(*connections, app->model().centres().connectionLog().events().back(), Verdict::deny);
  sheet.setGranularity(static_cast<int>(RuleGranularity::app));
  sheet.setScope(static_cast<int>(RuleScope::untilQuit));
  ASSERT_EQ(sheet.scope(), static_cast<int>(RuleScope::untilQuit));
  sheet.confirm();

  ASSERT_TRUE(until([&] { return open(testing::tcpFlow("192.0.2.55", 8443)) == NewFlowVerdict::drop(); }, 10s))
      << daemon->log();
  EXPECT_TRUE(app->model().centres().rules().rules().empty());
  EXPECT_EQ(rulesFile(), storedBefore);

  // The filter's next run no longer knows it.
  control.reset();
  daemon->terminate();
  daemon->start();
  ASSERT_TRUE(daemon->waitForService()) << daemon->log();
  control = daemon->control();
  ASSERT_NE(control, nullptr);
  EXPECT_NE(open(testing::tcpFlow("192.0.2.55", 8443)), NewFlowVerdict::drop()) << daemon->log();
  EXPECT_EQ(rulesFile(), storedBefore);
}

}  // namespace
}  // namespace corvane
