// The Overview and the tray panel against the real filter on its stand-in host: connections the
// filter judges move the panel's figures, pulse and recent rows and the dashboards' counts; Network
// Lock switched from the panel reaches the filter; a held connection answered from the overview's
// waiting strip is let through.

#include <gtest/gtest.h>

#include <QJsonDocument>

#include "ApplicationEnvironment.hpp"
#include "ApplicationFilter.hpp"
#include "QtTestSupport.hpp"
#include "RunningApplication.hpp"
#include "SleepingProgram.hpp"
#include "corvane/app/overview/OverviewViewModel.hpp"
#include "corvane/app/shell/AppOverviewEnvironment.hpp"
#include "corvane/app/shell/CorvaneApp.hpp"
#include "corvane/app/shell/EnvironmentWiring.hpp"
#include "corvane/app/shell/ShellComposition.hpp"
#include "corvane/app/shell/TrayViewModel.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "corvane/platform/sim/RecordingSystemUnitServices.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

class OverviewEndToEnd : public testing::RunningApplicationTest {
 protected:
  void SetUp() override {
    RunningApplicationTest::SetUp();
    if (!ready()) return;
    // The panel's rows switch and list only while the filter's configuration is on: the
    // application comes up again with the system's extension services saying so.
    app->model().centres().quit(CrashGuard::QuitRequest::ownQuit);
    app.reset();
    const auto services = std::make_shared<RecordingSystemUnitServices>(mainThread);
    services->setInstalled({true, ContentFilterProviderConfiguration{}, "Corvane"});
    services->script(
        RecordingSystemUnitServices::RequestKind::properties,
        {RecordingSystemUnitServices::FoundProperties{{"quillot.corvane.filter", "1", true, false, false}}});
    const auto defaults =
        std::make_shared<UserDefaults>(folder.path() / "defaults.json", std::make_shared<SystemClock>());
    (void)defaults->setString(AppCentres::activatedFilterVersionKey, "");
    app = std::make_unique<CorvaneApp>(testing::applicationEnvironment(folder.path(), mainThread, services, defaults));
    AppModel& model = app->model();
    ASSERT_TRUE(until([&] {
      return model.centres().client() && model.centres().client()->isConnected() &&
             model.centres().rules().hasFilterSettings() && model.centres().controller().isFilterEnabled() &&
             model.protection().protectionStatus().kind == ProtectionStatus::Case::protected_;
    })) << daemon->log();
    environment =
        std::make_unique<AppOverviewEnvironment>(overviewEnvironmentParts(app->model(), &app->interface(), nullptr));
    overview = std::make_unique<OverviewViewModel>(environment.get());
    tray = std::make_unique<TrayViewModel>(&app->model(), trayParts(app->model().centres()), &app->interface());
  }

  void TearDown() override {
    tray.reset();
    overview.reset();
    environment.reset();
    RunningApplicationTest::TearDown();
  }

  // Unknown connections pass, once the filter has the setting: a probe that is let through without
  // a prompt says so. The log then starts empty.
  void allowUnknownConnectionsAtTheFilter() {
    allowUnknownConnections();
    ASSERT_TRUE(until(
        [&] {
          const NewFlowVerdict verdict = open(testing::tcpFlow("192.0.2.200", 9));
          return verdict != NewFlowVerdict::pause() && verdict != NewFlowVerdict::drop();
        },
        10s))
        << daemon->log();
    ASSERT_TRUE(until([&] { return !app->model().centres().connectionLog().events().empty(); }));
    (void)until([&] { return false; }, 300ms);
    app->model().centres().connectionLog().clear();
  }

  // The value of the geek strip's or the panel's figure titled `title`.
  static QString cell(const QVariantList& cells, const QString& key, const QString& title) {
    for (const QVariant& entry : cells) {
      const QVariantMap map = entry.toMap();
      if (map.value(key).toString() == title) return map.value("value").toString();
    }
    return {};
  }
  QString stripCell(const QString& title) { return cell(overview->cells(), "title", title); }
  QString panelFigure(const QString& title) { return cell(tray->panelModel()->figures(), "label", title); }

  std::unique_ptr<AppOverviewEnvironment> environment;
  std::unique_ptr<OverviewViewModel> overview;
  std::unique_ptr<TrayViewModel> tray;
};

TEST_F(OverviewEndToEnd, JudgedConnectionsMoveThePanelAndTheDashboards) {
  allowUnknownConnectionsAtTheFilter();
  app->interface().setMode(UIMode::geek);
  tray->panelModel()->panelShown(false);
  overview->setShown(true);
  overview->flush();
  const int before = stripCell("Connections").toInt();
  const auto plus = [&](int more) { return QString::number(before + more); };

  EXPECT_NE(open(testing::tcpFlow("203.0.113.9", 443)), NewFlowVerdict::drop());
  EXPECT_NE(open(testing::tcpFlow("198.51.100.4", 80)), NewFlowVerdict::drop());
  ASSERT_TRUE(until([&] {
    overview->flush();
    return stripCell("Connections") == plus(2);
  })) << daemon->log();
  EXPECT_EQ(stripCell("Denied"), "0");
  EXPECT_GE(overview->topHosts()->indexOf("198.51.100.4"), 0) << "the busiest servers list the new one";
  // The panel's newest rows follow at once, its figures on their next count.
  ASSERT_TRUE(until([&] {
    bool listed = false;
    for (const QVariantMap& row : tray->panelModel()->recentRows()->rows()) {
      listed |= row["remote"].toString().contains("198.51.100.4");
    }
    return listed;
  })) << QJsonDocument::fromVariant(QVariantList(tray->panelModel()->recentRows()->rows().begin(),
                                                 tray->panelModel()->recentRows()->rows().end()))
             .toJson()
             .toStdString();
  // The geek dashboard's pulse counts them in its last hour.
  long long pulsed = 0;
  for (const QVariant& item : overview->pulse()["legend"].toList())
    pulsed += item.toMap()["count"].toString().toLongLong();
  EXPECT_GE(pulsed, before + 2);
  ASSERT_TRUE(until([&] { return panelFigure("Connections").toInt() >= before + 2; }, 10s))
      << panelFigure("Connections").toStdString();
  tray->panelModel()->panelHidden();
}

TEST_F(OverviewEndToEnd, NetworkLockSwitchedFromThePanelReachesTheFilter) {
  allowUnknownConnectionsAtTheFilter();
  EXPECT_NE(open(testing::tcpFlow("203.0.113.9", 443)), NewFlowVerdict::drop());
  TrayPanelModel& panel = *tray->panelModel();
  panel.panelShown(false);
  ASSERT_TRUE(panel.lockRowMap()["switchEnabled"].toBool());
  panel.requestMode(1, true);
  // Network Lock asks first: the confirmation card, then its confirm.
  ASSERT_EQ(panel.confirming(), 1);
  panel.confirmMode();
  // The filter refuses what it allowed a moment ago, and the geek dashboard says why.
  ASSERT_TRUE(until([&] { return open(testing::tcpFlow("203.0.113.9", 443)) == NewFlowVerdict::drop(); }, 10s))
      << daemon->log();
  overview->flush();
  EXPECT_TRUE(overview->restricted());
  EXPECT_EQ(overview->cells()[5].toMap()["detail"].toString(), "forced by Network Lock");
  EXPECT_EQ(overview->hero()["title"].toString(), "Network Lock");
  panel.panelHidden();
}

TEST_F(OverviewEndToEnd, AHeldConnectionAnsweredFromTheOverviewIsLetThrough) {
  const NewFlow flow = testing::tcpFlow("203.0.113.9", 443);
  EXPECT_EQ(open(flow), NewFlowVerdict::pause());
  ASSERT_TRUE(until([&] {
    overview->flush();
    return overview->waiting()->count() == 1;
  })) << daemon->log();
  overview->answer(overview->waiting()->get(0)["id"].toString(), true);
  const std::optional<NewFlowVerdict> resumed = control->waitForResume(flow.identifier, 15s);
  ASSERT_TRUE(resumed.has_value()) << daemon->log();
  EXPECT_NE(*resumed, NewFlowVerdict::drop());
  ASSERT_TRUE(until([&] {
    overview->flush();
    return overview->waiting()->count() == 0;
  }));
  // For good and for the whole program: its next connection passes without asking.
  ASSERT_TRUE(until([&] { return app->model().centres().rules().rules().size() == 1; })) << daemon->log();
  EXPECT_NE(open(testing::tcpFlow("198.51.100.4", 80)), NewFlowVerdict::pause());
}

}  // namespace
}  // namespace corvane
