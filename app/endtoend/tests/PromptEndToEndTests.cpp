// The main road of the product: a connection the real filter (on the stand-in host, in the test's
// own folders) holds for an answer becomes the floating prompt of the application, and a click in
// that panel (offscreen) lets it through or refuses it. "Forever" leaves a stored rule, "Until
// restart" only a rule of the filter's run, and an unanswered prompt ends at its deadline with the
// flow refused.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

#include "ApplicationEnvironment.hpp"
#include "ApplicationFilter.hpp"
#include "QtTestSupport.hpp"
#include "RunningApplication.hpp"
#include "SleepingProgram.hpp"
#include "TempFolder.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/prompts/PromptPresenter.hpp"
#include "corvane/app/shell/CorvaneApp.hpp"
#include "corvane/app/shell/MainThreadScheduler.hpp"
#include "corvane/platform/SystemResolverSource.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "corvane/platform/sim/RecordingSystemUnitServices.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::fileText;

QQuickItem* findIn(QQuickItem* item, const QString& name) {
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = findIn(child, name)) return found;
  }
  return nullptr;
}

class PromptEndToEnd : public testing::RunningApplicationTest {
 protected:
  void SetUp() override {
    RunningApplicationTest::SetUp();
    if (!ready()) return;
    AppModel& model = app->model();
    // The presenter as the application makes it, on the harness's engine (any QML warning fails).
    PromptPresenter::Environment shown;
    shown.engine = &harness.engine();
    shown.mainThread = mainThread;
    shown.reduceMotion = [] { return true; };
    presenter = std::make_unique<PromptPresenter>(
        PromptPanelModel::Inputs{
            &model.centres().prompts(), &model.centres().connectionLog(), std::make_shared<SystemClock>(),
            [&model] { return model.centres().rules().settings().reAskInterval; }, [] { return true; }},
        shown);
  }

  void TearDown() override {
    presenter.reset();
    RunningApplicationTest::TearDown();
  }

  // The panel is up and shows the prompt of `flow`.
  bool prompted(const NewFlow& flow) {
    return until([&] {
      QQuickWindow* panel = presenter->panel();
      PromptViewModel* prompt = presenter->panelModel().prompt();
      return panel && panel->isVisible() && prompt && prompt->request().event.id == flow.identifier &&
             find("allowButton") != nullptr;
    });
  }

  QQuickItem* find(const QString& name) const {
    QQuickWindow* panel = presenter->panel();
    return panel ? findIn(panel->contentItem(), name) : nullptr;
  }

  // A mouse click at the centre of the named item of the panel, as the user gives it.
  bool click(const QString& name) {
    QQuickItem* item = find(name);
    if (!item || !item->isVisible()) {
      ADD_FAILURE() << "the panel has no visible " << name.toStdString();
      return false;
    }
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseClick(presenter->panel(), Qt::LeftButton, Qt::NoModifier, centre);
    testing::drainMainThread();
    return true;
  }

  bool panelHidden() {
    return until([&] { return presenter->panel() && !presenter->panel()->isVisible(); });
  }

  testing::ViewHarness harness;
  std::unique_ptr<PromptPresenter> presenter;
};

TEST_F(PromptEndToEnd, AClickOnAllowLetsTheHeldConnectionThroughAndForeverStoresTheRule) {
  const NewFlow flow = testing::tcpFlow("203.0.113.9", 443);
  EXPECT_EQ(open(flow), NewFlowVerdict::pause());
  ASSERT_TRUE(prompted(flow)) << daemon->log();
  EXPECT_EQ(find("hostPlain")->property("text").toString(), "203.0.113.9");
  EXPECT_EQ(find("purposeLine")->property("text").toString(), "Secure web connection.");

  ASSERT_TRUE(click("allowButton"));  // "Forever" and the whole program are the fresh choices
  const std::optional<NewFlowVerdict> resumed = control->waitForResume(flow.identifier, 15s);
  ASSERT_TRUE(resumed.has_value()) << daemon->log();
  EXPECT_NE(*resumed, NewFlowVerdict::drop());
  EXPECT_TRUE(panelHidden());

  // The rule the filter made is stored, and comes back to the application.
  RulesClient& rules = app->model().centres().rules();
  ASSERT_TRUE(until([&] { return rules.rules().size() == 1; })) << daemon->log();
  EXPECT_EQ(rules.rules()[0].action, Verdict::allow);
  EXPECT_FALSE(rules.rules()[0].host) << "for the whole program";
  EXPECT_NE(fileText(daemon->group / "rules.json").find(rules.rules()[0].id.text()), std::string::npos);
  // The next connection of the program passes without asking.
  EXPECT_NE(open(testing::tcpFlow("198.51.100.4", 80)), NewFlowVerdict::pause());
}

TEST_F(PromptEndToEnd, DenyUntilRestartRefusesAndLastsOnlyForTheFiltersRun) {
  const NewFlow flow = testing::tcpFlow("203.0.113.9", 443);
  EXPECT_EQ(open(flow), NewFlowVerdict::pause());
  ASSERT_TRUE(prompted(flow)) << daemon->log();
  ASSERT_TRUE(click("segment1"));  // "Until restart"
  EXPECT_EQ(presenter->panelModel().prompt()->scope(), RuleScope::untilQuit);
  ASSERT_TRUE(click("denyButton"));
  const std::optional<NewFlowVerdict> resumed = control->waitForResume(flow.identifier, 15s);
  ASSERT_TRUE(resumed.has_value()) << daemon->log();
  EXPECT_EQ(*resumed, NewFlowVerdict::drop());
  EXPECT_TRUE(panelHidden());

  // Refused at once while the filter runs, without a prompt; nothing is stored anywhere.
  EXPECT_EQ(open(testing::tcpFlow("198.51.100.4", 80)), NewFlowVerdict::drop());
  EXPECT_TRUE(app->model().centres().rules().rules().empty());
  const std::string stored = fileText(daemon->group / "rules.json");
  EXPECT_EQ(stored.find("\"action\""), std::string::npos) << stored;

  // After the filter restarts (a clean stop: a crash would engage its crash response) the program
  // is asked about again.
  daemon->terminate();
  ASSERT_TRUE(until([&] { return !app->model().centres().client()->isConnected(); }));
  daemon->start();
  ASSERT_TRUE(daemon->waitForService()) << daemon->log();
  control = daemon->control();
  ASSERT_NE(control, nullptr);
  ASSERT_TRUE(until(
      [&] {
        return app->model().centres().client()->isConnected() && app->model().centres().rules().hasFilterSettings();
      },
      30s))
      << daemon->log();
  const NewFlow again = testing::tcpFlow("203.0.113.9", 443);
  EXPECT_EQ(open(again), NewFlowVerdict::pause());
  ASSERT_TRUE(prompted(again)) << daemon->log();
  EXPECT_TRUE(app->model().centres().rules().rules().empty()) << "the application never kept it as a rule";
}

TEST_F(PromptEndToEnd, AnUnansweredPromptEndsAtItsDeadlineWithTheConnectionRefused) {
  RulesClient& rules = app->model().centres().rules();
  FilterSettings settings = rules.settings();
  settings.promptTimeout = RulesClient::minimumPromptTimeout;
  rules.updateSettings(settings);
  ASSERT_TRUE(until([&] {
    return fileText(daemon->group / "settings.json").find("\"promptTimeout\":5") != std::string::npos ||
           fileText(daemon->group / "settings.json").find("\"promptTimeout\": 5") != std::string::npos;
  })) << fileText(daemon->group / "settings.json");

  const NewFlow flow = testing::tcpFlow("203.0.113.9", 443);
  EXPECT_EQ(open(flow), NewFlowVerdict::pause());
  ASSERT_TRUE(prompted(flow)) << daemon->log();
  const PromptRequest shown = presenter->panelModel().prompt()->request();
  EXPECT_NEAR(shown.deadline - shown.event.date, RulesClient::minimumPromptTimeout, 1);

  // Nobody answers: the filter refuses the flow, and the prompt leaves the queue and the screen.
  const std::optional<NewFlowVerdict> resumed = control->waitForResume(flow.identifier, 20s);
  ASSERT_TRUE(resumed.has_value()) << daemon->log();
  EXPECT_EQ(*resumed, NewFlowVerdict::drop());
  ASSERT_TRUE(until([&] { return app->model().centres().prompts().pending().empty(); }));
  EXPECT_TRUE(panelHidden());
  EXPECT_TRUE(rules.rules().empty());
  // Snoozed for the re-ask interval: the program's next connection is refused without asking.
  EXPECT_EQ(open(testing::tcpFlow("203.0.113.9", 443)), NewFlowVerdict::drop());
}

}  // namespace
}  // namespace corvane
