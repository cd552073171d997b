// The Apps section in the main window's models: a program revealed from the Connections section
// opens the section at it and the request is consumed, and the app-wide control replaces the
// program's app-wide rules through the program verdicts and the rules client's whole list.

#include "ShellTestFixture.hpp"
#include "corvane/app/apps/AppDossierDemo.hpp"
#include "corvane/app/filtercontrol/DemoCatalogue.hpp"
#include "corvane/app/shell/MainWindowModel.hpp"
#include "corvane/app/shell/ShellComposition.hpp"

namespace corvane {
namespace {

struct AppsSectionWiring : testing::ShellTest {
  AppsSectionWiring() : app(manualEnvironment()), model(app.model()) {
    model.centres().rules().setLink(link);
    window = std::make_unique<MainWindowModel>(&model, mainWindowParts(model.centres()), &app.interface(), &onboarding);
  }
  FlowEvent logFlow(const std::string& path, const std::string& host, Verdict verdict) {
    FlowEvent event;
    event.id = Uuid::random();
    event.date = clock->now();
    event.app.path = path;
    event.remote.address = "198.51.100.7";
    event.remote.hostname = host;
    event.remote.port = 443;
    event.verdict = verdict;
    model.centres().connectionLog().append(event);
    return event;
  }

  CorvaneApp app;
  AppModel& model;
  std::shared_ptr<testing::RecordingRulesLink> link = std::make_shared<testing::RecordingRulesLink>();
  OnboardingCoordinator onboarding;
  std::unique_ptr<MainWindowModel> window;
};

TEST_F(AppsSectionWiring, ARevealFromConnectionsSelectsTheProgramInTheAppsSection) {
  const FlowEvent curl = logFlow("/usr/bin/curl", "deb.debian.org", Verdict::allow);
  logFlow("/usr/bin/wget", "ftp.gnu.org", Verdict::allow);
  AppsViewModel& apps = *window->apps();
  apps.appear();
  EXPECT_EQ(apps.selection(), "path:/usr/bin/wget");

  window->connectionsEnvironment()->showApps(curl.app);
  EXPECT_EQ(model.navigation().selectedSection(), AppSection::apps);
  EXPECT_EQ(model.navigation().pendingAppReveal(), std::nullopt);
  EXPECT_EQ(apps.selection(), "path:/usr/bin/curl");
  ASSERT_NE(apps.detail(), nullptr);
  EXPECT_EQ(apps.detail()->name(), "curl");
}

TEST_F(AppsSectionWiring, TheWholeAppControlSendsTheProgramsNewAppWideRule) {
  const FlowEvent curl = logFlow("/usr/bin/curl", "deb.debian.org", Verdict::allow);
  AppsViewModel& apps = *window->apps();
  apps.appear();
  ASSERT_NE(apps.detail(), nullptr);
  EXPECT_EQ(apps.detail()->appVerdict(), static_cast<int>(Verdict::ask));

  apps.detail()->setAppVerdict(static_cast<int>(Verdict::deny));
  ASSERT_EQ(model.centres().rules().rules().size(), 1u);
  EXPECT_EQ(model.centres().rules().rules()[0].app, AppMatcher::path("/usr/bin/curl"));
  EXPECT_EQ(model.centres().rules().rules()[0].action, Verdict::deny);
  ASSERT_FALSE(link->rules.empty());
  EXPECT_EQ(link->rules.back(), model.centres().rules().rules());
  EXPECT_EQ(model.verdicts().appVerdict(curl.app), Verdict::deny);
  EXPECT_EQ(apps.detail()->appVerdict(), static_cast<int>(Verdict::deny));
  apps.flush();
  EXPECT_EQ(apps.apps()->get(0).value("verdictHelp").toString(), "App rule: Deny");

  apps.detail()->setAppVerdict(static_cast<int>(Verdict::ask));
  EXPECT_TRUE(model.centres().rules().rules().empty());
  EXPECT_EQ(apps.detail()->appVerdict(), static_cast<int>(Verdict::ask));
}

// Demo mode's dossiers come with the demo desktop: every program of the demo catalogue has one
// that names where it comes from, and only what the catalogue has gets one.
TEST(DemoDossiers, EveryDemoProgramHasADossierThatSaysWhereItComesFrom) {
  for (const DemoProgram& program : demoPrograms()) {
    const std::optional<AppDossier> dossier = demoDossier(program.app.path);
    ASSERT_TRUE(dossier.has_value()) << program.app.path;
    EXPECT_EQ(dossier->executablePath, program.app.path);
    EXPECT_NE(dossier->origin, AppDossier::Origin::unsignedProgram) << program.app.path;
    EXPECT_EQ(dossier->sha256.value_or("").size(), 64u) << program.app.path;
    if (dossier->origin != AppDossier::Origin::userChangeable) {
      EXPECT_TRUE(dossier->package.has_value()) << program.app.path;
    }
  }
  EXPECT_FALSE(demoDossier("/usr/bin/not-on-the-demo-desktop").has_value());
}

}  // namespace
}  // namespace corvane
