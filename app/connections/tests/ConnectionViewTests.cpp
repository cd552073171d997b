// The connection views offscreen: the geek table's status bar and empty states, a row opening the
// inspector with its explanation, the quick decision sheet's keys, and the simple list's servers.

#include <gtest/gtest.h>

#include <QQuickItem>

#include "ConnectionFixtures.hpp"
#include "FakeConnectionsEnvironment.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/connections/ConnectionsViewModel.hpp"

namespace corvane {
namespace {

using testing::FakeConnectionsEnvironment;
using testing::flow;
using testing::rule;
using testing::ViewHarness;

QString text(const ViewHarness& view, const QString& name) { return view.property(name, "text").toString(); }

TEST(GeekConnectionsView, ShowsTheStatusTheEmptyStateAndARowsInspector) {
  FakeConnectionsEnvironment environment;
  GeekConnectionsModel model(environment);
  ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Connections", "GeekConnections", {{"model", QVariant::fromValue(&model)}}));
  view.window()->resize(1200, 700);
  view.settle();
  EXPECT_EQ(text(view, "emptyTitle"), "No connections yet");
  EXPECT_EQ(text(view, "statusText"), "0 of 0 connections");

  const FlowEvent event = flow("/usr/bin/mail", std::nullopt, "192.0.2.7", 993, Verdict::deny);
  environment.log.append(flow("/usr/bin/curl", "api.example", "192.0.2.8", 443, Verdict::allow));
  environment.log.append(event);
  environment.filterSettings.defaultVerdict = Verdict::deny;
  model.flush();
  view.settle();
  EXPECT_EQ(text(view, "statusText"), "2 of 2 connections");
  EXPECT_FALSE(view.property("emptyState", "visible").toBool());

  model.select(QString::fromStdString(event.id.text()));
  view.settle();
  EXPECT_TRUE(view.property("inspectorPane", "visible").toBool());
  EXPECT_EQ(text(view, "decidedBy"), "by default verdict");
  EXPECT_EQ(text(view, "defaultSentence"), "No rule matched. Default verdict Deny applied.");
  EXPECT_EQ(text(view, "inspectorSigning"), "unsigned");
  view.grab("connections-geek-view.png");

  // A filter that hides the selected row leaves the placeholder.
  model.setVerdictFilter(static_cast<int>(Verdict::allow));
  model.flush();
  view.settle();
  EXPECT_EQ(text(view, "selectTitle"), "Select a connection");
  EXPECT_TRUE(view.property("clearFilters", "visible").toBool());
}

TEST(GeekConnectionsView, TheInspectorNamesTheRuleAndShowRuleRevealsIt) {
  FakeConnectionsEnvironment environment;
  const Rule decider = rule(AppMatcher::path("/usr/bin/mail"), HostMatcher::exact("imap.example"), Verdict::deny);
  environment.userRules = {decider};
  const FlowEvent event = flow("/usr/bin/mail", "imap.example", "192.0.2.7", 993, Verdict::deny);
  environment.log.append(event);
  GeekConnectionsModel model(environment);
  model.select(QString::fromStdString(event.id.text()));
  ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Connections", "GeekConnections", {{"model", QVariant::fromValue(&model)}}));
  view.window()->resize(1200, 700);
  view.settle();
  EXPECT_EQ(text(view, "decidedBy"), "by rule");
  EXPECT_EQ(text(view, "ruleSummary"), "Deny mail imap.example");
  EXPECT_TRUE(view.click("showRule"));
  EXPECT_EQ(environment.revealed, std::vector<Uuid>{decider.id});
}

TEST(GeekConnectionsView, TheQuickDecisionSheetConfirmsWithReturnAndCancelsWithEscape) {
  FakeConnectionsEnvironment environment;
  const FlowEvent event = flow("/usr/bin/mail", "imap.example", "192.0.2.7", 993, Verdict::ask);
  environment.log.append(event);
  GeekConnectionsModel model(environment);
  model.select(QString::fromStdString(event.id.text()));
  ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Connections", "GeekConnections", {{"model", QVariant::fromValue(&model)}}));
  view.window()->resize(1200, 800);
  view.settle();
  ASSERT_TRUE(view.click("blockButton"));
  view.settle();
  ASSERT_NE(model.inspector()->quick(), nullptr);
  EXPECT_EQ(text(view, "quickTitle"), "Block a connection");
  EXPECT_EQ(text(view, "quickSummary"), "Will block connections to imap.example from now on.");
  view.grab("connections-quick-decision-view.png");
  view.key(Qt::Key_Escape);
  view.settle(10);
  EXPECT_TRUE(environment.userRules.empty());
  ASSERT_TRUE(view.click("allowButton"));
  view.settle();
  view.key(Qt::Key_Return);
  view.settle(10);
  ASSERT_EQ(environment.userRules.size(), 1u);
  EXPECT_EQ(environment.userRules[0].action, Verdict::allow);
  EXPECT_EQ(environment.userRules[0].host, HostMatcher::exact("imap.example"));
}

TEST(SimpleConnectionsView, AnExpandedProgramListsItsServersAndDecidesPerServer) {
  FakeConnectionsEnvironment environment;
  environment.log.append(flow("/usr/bin/mail", "imap.example", "192.0.2.7", 993, Verdict::allow));
  environment.log.append(flow("/usr/bin/mail", "smtp.example", "192.0.2.9", 25, Verdict::deny));
  SimpleConnectionsModel model(environment);
  ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Connections", "SimpleConnections", {{"model", QVariant::fromValue(&model)}}));
  view.window()->resize(1000, 600);
  view.settle();
  EXPECT_FALSE(view.property("servers_path:/usr/bin/mail", "visible").toBool());
  ASSERT_TRUE(view.click("appHeader_path:/usr/bin/mail"));
  view.settle();
  EXPECT_TRUE(model.isExpanded("path:/usr/bin/mail"));
  EXPECT_TRUE(view.property("servers_path:/usr/bin/mail", "visible").toBool());
  EXPECT_EQ(text(view, "server_smtp.example"), "Allow");
  EXPECT_EQ(text(view, "server_imap.example"), "Block");
  view.grab("connections-simple-view.png");
  ASSERT_TRUE(view.click("server_imap.example"));
  ASSERT_EQ(environment.userRules.size(), 1u);
  EXPECT_EQ(environment.userRules[0].action, Verdict::deny);
  EXPECT_EQ(environment.userRules[0].host, HostMatcher::exact("imap.example"));
}

}  // namespace
}  // namespace corvane
