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
  QObject::connect(&model, &AppModel::pendingConnectionsVerdictChanged, [&] { order.push_back("verdict"); });
  QObject::connect(&model, &AppModel::selectedSectionChanged, [&] { order.push_back("section"); });
  model.setSelectedSection(AppSection::overview);
  order.clear();
  model.showBlockedConnections();
  EXPECT_EQ(order, (std::vector<std::string>{"verdict", "section"}));
  EXPECT_EQ(model.selectedSection(), AppSection::connections);
  EXPECT_EQ(model.pendingConnectionsVerdict(), Verdict::deny);

  model.setPendingConnectionsVerdict(std::nullopt);
  order.clear();
  model.showBlockedConnections();
  EXPECT_EQ(order, std::vector<std::string>{"verdict"});
}

TEST_F(NavigationRequests, AppRevealsCarryTheIdentityKey) {
  AppIdentity unsignedTool;
  unsignedTool.path = "/opt/tool";
  model.showApps(unsignedTool);
  EXPECT_EQ(model.pendingAppReveal(), "path:/opt/tool");
  EXPECT_EQ(model.selectedSection(), AppSection::apps);
  AppIdentity signedNoTeam;
  signedNoTeam.path = "/usr/bin/mail";
  signedNoTeam.signingIdentifier = "com.acme.mail";
  model.showApps(signedNoTeam);
  EXPECT_EQ(model.pendingAppReveal(), "signed:com.acme.mail|");
  signedNoTeam.teamIdentifier = "TEAM1";
  model.showApps(signedNoTeam);
  EXPECT_EQ(model.pendingAppReveal(), "signed:com.acme.mail|TEAM1");
}

TEST_F(NavigationRequests, ARuleRevealOnTheShownRulesSectionOnlySetsTheRule) {
  model.setSelectedSection(AppSection::rules);
  QSignalSpy section(&model, &AppModel::selectedSectionChanged);
  const Uuid id = Uuid::random();
  model.revealRule(id);
  EXPECT_EQ(model.pendingRuleReveal(), id);
  EXPECT_EQ(section.count(), 0);
}

}  // namespace
}  // namespace corvane
