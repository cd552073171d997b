// Navigation requests: the pending value is stored before the section changes, and a section that is
// already shown is not assigned again.

#include <QSignalSpy>

#include "ShellTestFixture.hpp"

namespace corvane {
namespace {

struct NavigationRequests : testing::ShellTest {
  NavigationRequests() : app(manualEnvironment()), model(app.model()) {}
  CorvaneApp app;
  AppModel& model;
};

TEST_F(NavigationRequests, ThePendingValueComesFirstThenTheSectionOnlyWhenItDiffers) {
  std::vector<std::string> order;
  QObject::connect(&model.navigation(), &AppNavigation::pendingConnectionsVerdictChanged,
                   [&] { order.push_back("verdict"); });
  QObject::connect(&model.navigation(), &AppNavigation::selectedSectionChanged, [&] { order.push_back("section"); });
  model.navigation().setSelectedSection(AppSection::overview);
  order.clear();
  model.navigation().showBlockedConnections();
  EXPECT_EQ(order, (std::vector<std::string>{"verdict", "section"}));
  EXPECT_EQ(model.navigation().selectedSection(), AppSection::connections);
  EXPECT_EQ(model.navigation().pendingConnectionsVerdict(), Verdict::deny);

  model.navigation().setPendingConnectionsVerdict(std::nullopt);
  order.clear();
  model.navigation().showBlockedConnections();
  EXPECT_EQ(order, std::vector<std::string>{"verdict"});
}

TEST_F(NavigationRequests, AppRevealsCarryTheIdentityKey) {
  AppIdentity unsignedTool;
  unsignedTool.path = "/opt/tool";
  model.navigation().showApps(unsignedTool);
  EXPECT_EQ(model.navigation().pendingAppReveal(), "path:/opt/tool");
  EXPECT_EQ(model.navigation().selectedSection(), AppSection::apps);
  AppIdentity signedNoTeam;
  signedNoTeam.path = "/usr/bin/mail";
  signedNoTeam.signingIdentifier = "com.acme.mail";
  model.navigation().showApps(signedNoTeam);
  EXPECT_EQ(model.navigation().pendingAppReveal(), "signed:com.acme.mail|");
  signedNoTeam.teamIdentifier = "TEAM1";
  model.navigation().showApps(signedNoTeam);
  EXPECT_EQ(model.navigation().pendingAppReveal(), "signed:com.acme.mail|TEAM1");
}

TEST_F(NavigationRequests, ARuleRevealOnTheShownRulesSectionOnlySetsTheRule) {
  model.navigation().setSelectedSection(AppSection::rules);
  QSignalSpy section(&model.navigation(), &AppNavigation::selectedSectionChanged);
  const Uuid id = Uuid::random();
  model.navigation().revealRule(id);
  EXPECT_EQ(model.navigation().pendingRuleReveal(), id);
  EXPECT_EQ(section.count(), 0);
}

}  // namespace
}  // namespace corvane
