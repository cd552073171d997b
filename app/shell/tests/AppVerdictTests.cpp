// App-wide verdicts over the rules client's list (which rules count as an app's app-wide rules,
// reading and replacing them), the rules and the latest identity of a program, the local rule
// engine, and the Inspector's watched programs.

#include "ShellTestFixture.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {
namespace {

AppIdentity signedApp(std::string identifier, std::optional<std::string> team = std::nullopt) {
  AppIdentity app;
  app.signingIdentifier = std::move(identifier);
  app.teamIdentifier = std::move(team);
  app.path = "/usr/lib/" + *app.signingIdentifier;
  return app;
}

AppIdentity unsignedApp(std::string path) {
  AppIdentity app;
  app.path = std::move(path);
  return app;
}

Rule rule(AppMatcher app, Verdict action, bool enabled = true) {
  Rule made;
  made.id = Uuid::random();
  made.app = std::move(app);
  made.action = action;
  made.createdAt = Date{700000000};
  made.enabled = enabled;
  return made;
}

FlowEvent flowOf(const AppIdentity& app, double at) {
  FlowEvent event;
  event.id = Uuid::random();
  event.date = Date{at};
  event.app = app;
  event.remote.address = "192.0.2.1";
  event.remote.port = 443;
  return event;
}

struct AppVerdicts : testing::ShellTest {
  AppVerdicts() : app(manualEnvironment()), model(app.model()) { model.centres().rules().setLink(link); }
  void holdRules(std::vector<Rule> rules) { model.centres().rules().receiveRules(std::move(rules)); }

  CorvaneApp app;
  AppModel& model;
  std::shared_ptr<testing::RecordingRulesLink> link = std::make_shared<testing::RecordingRulesLink>();
  std::vector<std::vector<Rule>>& sent = link->rules;
};

TEST_F(AppVerdicts, TheKeyMatcherIsTheSignatureOrForAnUnsignedProgramItsPath) {
  EXPECT_EQ(ProgramVerdicts::keyMatcher(signedApp("com.acme.mail", "TEAM1")),
            AppMatcher::signedBy("com.acme.mail", "TEAM1"));
  EXPECT_EQ(ProgramVerdicts::keyMatcher(signedApp("com.acme.mail")), AppMatcher::signedBy("com.acme.mail"));
  EXPECT_EQ(ProgramVerdicts::keyMatcher(unsignedApp("/opt/tool")), AppMatcher::path("/opt/tool"));
}

TEST_F(AppVerdicts, OnlyAnEnabledRuleOfExactlyTheKeyWithNoHostPortOrTransportIsAppWide) {
  const AppIdentity mail = signedApp("com.acme.mail");
  Rule withHost = rule(AppMatcher::signedBy("com.acme.mail"), Verdict::deny);
  withHost.host = HostMatcher::exact("example.com");
  Rule withPort = rule(AppMatcher::signedBy("com.acme.mail"), Verdict::deny);
  withPort.port = 443;
  Rule withTransport = rule(AppMatcher::signedBy("com.acme.mail"), Verdict::deny);
  withTransport.transport = TransportProtocol::udp;
  holdRules({withHost, withPort, withTransport, rule(AppMatcher::signedBy("com.acme.mail", "TEAM1"), Verdict::deny),
             rule(AppMatcher::signedPrefix("com.acme."), Verdict::deny), rule(AppMatcher::any(), Verdict::deny),
             rule(AppMatcher::path(mail.path), Verdict::deny)});
  EXPECT_FALSE(model.verdicts().appVerdict(mail)) << "a team-less identity is not the key of a rule with a team";

  holdRules({rule(AppMatcher::signedBy("com.acme.mail"), Verdict::deny, false),
             rule(AppMatcher::signedBy("com.acme.mail"), Verdict::allow)});
  EXPECT_EQ(model.verdicts().appVerdict(mail), Verdict::allow) << "the first enabled one";

  const AppIdentity tool = unsignedApp("/opt/tool");
  holdRules(
      {rule(AppMatcher::signedBy("com.acme.mail"), Verdict::deny), rule(AppMatcher::path("/opt/tool"), Verdict::ask)});
  EXPECT_EQ(model.verdicts().appVerdict(tool), Verdict::ask) << "an unsigned program sees only rules of its path";
}

TEST_F(AppVerdicts, SettingAVerdictReplacesEveryAppWideRuleAndKeepsTheRest) {
  const AppIdentity mail = signedApp("com.acme.mail");
  Rule withHost = rule(AppMatcher::signedBy("com.acme.mail"), Verdict::deny);
  withHost.host = HostMatcher::exact("example.com");
  const Rule withTeam = rule(AppMatcher::signedBy("com.acme.mail", "TEAM1"), Verdict::deny);
  const Rule prefix = rule(AppMatcher::signedPrefix("com.acme."), Verdict::deny);
  holdRules({rule(AppMatcher::signedBy("com.acme.mail"), Verdict::deny, false), withHost,
             rule(AppMatcher::signedBy("com.acme.mail"), Verdict::allow), withTeam, prefix});

  model.verdicts().setAppVerdict(Verdict::ask, mail);
  ASSERT_EQ(sent.size(), 1u);
  const std::vector<Rule>& list = sent.back();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0], withHost);
  EXPECT_EQ(list[1], withTeam);
  EXPECT_EQ(list[2], prefix);
  const Rule& added = list[3];
  EXPECT_EQ(added.app, AppMatcher::signedBy("com.acme.mail"));
  EXPECT_EQ(added.action, Verdict::ask);
  EXPECT_TRUE(added.enabled);
  EXPECT_FALSE(added.host || added.port || added.transport || added.expiresAt);
  EXPECT_EQ(added.createdAt, clock->now());
  EXPECT_EQ(model.centres().rules().rules(), list) << "applied locally too";

  model.verdicts().setAppVerdict(Verdict::deny, mail);
  EXPECT_EQ(sent.back().size(), 4u) << "twice leaves one app-wide rule";
  EXPECT_NE(sent.back().back().id, added.id);
  EXPECT_EQ(model.verdicts().appVerdict(mail), Verdict::deny);

  model.verdicts().setAppVerdict(std::nullopt, mail);
  EXPECT_EQ(sent.back(), (std::vector<Rule>{withHost, withTeam, prefix}));
  EXPECT_FALSE(model.verdicts().appVerdict(mail));

  model.verdicts().setAppVerdict(std::nullopt, mail);
  EXPECT_EQ(sent.size(), 4u) << "sent also when nothing changed";
  EXPECT_EQ(sent.back(), (std::vector<Rule>{withHost, withTeam, prefix}));
}

TEST_F(AppVerdicts, TheRulesOfAProgramAreThoseWhoseMatcherItMatches) {
  const AppIdentity mail = signedApp("com.acme.mail", "TEAM1");
  Rule withHost = rule(AppMatcher::signedBy("com.acme.mail"), Verdict::deny);
  withHost.host = HostMatcher::exact("example.com");
  const Rule otherTeam = rule(AppMatcher::signedBy("com.acme.mail", "TEAM2"), Verdict::deny);
  const Rule prefix = rule(AppMatcher::signedPrefix("com.acme."), Verdict::deny, false);
  const Rule any = rule(AppMatcher::any(), Verdict::allow);
  const Rule otherPrefix = rule(AppMatcher::signedPrefix("com.Acme."), Verdict::deny);
  const Rule path = rule(AppMatcher::path(mail.path), Verdict::deny);
  holdRules({withHost, otherTeam, prefix, any, otherPrefix, path});
  EXPECT_EQ(model.verdicts().rules(mail), (std::vector<Rule>{withHost, prefix, any, path}));
}

TEST_F(AppVerdicts, TheLatestEventIsTheNewestLoggedFlowTheMatcherMatches) {
  EXPECT_FALSE(model.verdicts().latestEvent(AppMatcher::any())) << "an empty log";
  const AppIdentity older = signedApp("com.acme.mail", "TEAM1");
  AppIdentity newer = older;
  newer.cdhash = "abcd";
  const AppIdentity curl = unsignedApp("/usr/bin/curl");
  model.centres().connectionLog().append(flowOf(older, 1));
  model.centres().connectionLog().append(flowOf(newer, 2));
  model.centres().connectionLog().append(flowOf(curl, 3));
  EXPECT_EQ(model.verdicts().latestEvent(AppMatcher::any()), curl);
  EXPECT_EQ(model.verdicts().latestEvent(AppMatcher::signedBy("com.acme.mail")), newer);
  EXPECT_FALSE(model.verdicts().latestEvent(AppMatcher::signedBy("com.acme.mail", "OTHER")));
}

TEST_F(AppVerdicts, TheLocalEngineDeniesUnmatchedFlowsUnderALockButNotItsOrganisationTier) {
  const AppIdentity mail = signedApp("com.acme.mail");
  const FlowEvent flow = flowOf(mail, clock->now().sinceReference);
  EXPECT_EQ(model.verdicts().makeRuleEngine().evaluate(flow).verdict, Verdict::ask) << "the default verdict";

  FilterSettings settings = model.centres().rules().settings();
  settings.networkLock = true;
  settings.preferExactHost = false;
  model.centres().rules().receiveSettings(settings);
  const TieredRuleEngine locked = model.verdicts().makeRuleEngine();
  EXPECT_EQ(locked.user.defaultVerdict(), Verdict::deny);
  EXPECT_FALSE(locked.user.preferExactHost());
  EXPECT_EQ(locked.organizationTier.defaultVerdict(), Verdict::allow);
  EXPECT_TRUE(locked.organizationTier.preferExactHost());
  EXPECT_EQ(locked.evaluate(flow).verdict, Verdict::deny);

  settings.networkLock = false;
  settings.travelMode = true;
  model.centres().rules().receiveSettings(settings);
  EXPECT_EQ(model.verdicts().makeRuleEngine().user.defaultVerdict(), Verdict::deny) << "travel mode too";
  holdRules({rule(AppMatcher::signedBy("com.acme.mail"), Verdict::allow)});
  EXPECT_EQ(model.verdicts().makeRuleEngine().evaluate(flow).verdict, Verdict::allow);
  EXPECT_EQ(locked.evaluate(flow).verdict, Verdict::deny) << "an engine does not follow later changes";
}

TEST_F(AppVerdicts, TheInspectorIsActiveOnlyWhenOnAndWatchingAProgram) {
  FilterSettings settings = model.centres().rules().settings();
  settings.inspector.enabled = true;
  model.centres().rules().receiveSettings(settings);
  EXPECT_FALSE(model.verdicts().isInspectorActive()) << "on, but watching nothing";
  settings.inspector.apps = {AppMatcher::path("/usr/bin/curl")};
  model.centres().rules().receiveSettings(settings);
  EXPECT_TRUE(model.verdicts().isInspectorActive());
  settings.inspector.enabled = false;
  model.centres().rules().receiveSettings(settings);
  EXPECT_FALSE(model.verdicts().isInspectorActive());
}

TEST_F(AppVerdicts, TheInspectorsProgramsAreNamedAfterTheirFileOrTheirMatcher) {
  AppIdentity mailTool = signedApp("com.acme.mailtool");
  mailTool.path = "/Applications/Mail.app/Contents/Helpers/Mail Tool.app/Contents/MacOS/mailtool";
  model.centres().connectionLog().append(flowOf(mailTool, 1));
  model.centres().connectionLog().append(flowOf(unsignedApp("/usr/bin/curl"), 2));
  FilterSettings settings = model.centres().rules().settings();
  settings.inspector.apps = {AppMatcher::path("/usr/bin/curl"), AppMatcher::signedBy("com.acme.mailtool"),
                             AppMatcher::signedPrefix("org.nobody.")};
  model.centres().rules().receiveSettings(settings);
  const std::vector<std::string> names = model.verdicts().inspectorAppChoices(nullptr);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "curl");
  // A folder named like a bundle names nothing: anyone may name a folder "Mail Tool.app".
  EXPECT_EQ(names[1], "mailtool");
  EXPECT_EQ(names[2], displayName(AppMatcher::signedPrefix("org.nobody."))) << "no event: the matcher's name";
}

}  // namespace
}  // namespace corvane
