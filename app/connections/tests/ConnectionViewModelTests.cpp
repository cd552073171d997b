#include <gtest/gtest.h>

#include <QSignalSpy>
#include <fstream>

#include "ConnectionFixtures.hpp"
#include "FakeConnectionsEnvironment.hpp"
#include "TempFolder.hpp"
#include "corvane/app/connections/GeekConnectionsModel.hpp"
#include "corvane/app/connections/SimpleConnectionsModel.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {
namespace {

using testing::FakeConnectionsEnvironment;
using testing::flow;
using testing::rule;

const AppMatcher mail = AppMatcher::path("/usr/bin/mail");

QStringList ids(const GeekConnectionsModel& model) {
  QStringList list;
  for (int i = 0; i < model.rowCount(); ++i)
    list << model.data(model.index(i), GeekConnectionsModel::RowIdRole).toString();
  return list;
}

TEST(GeekConnections, RowsArriveByIdentityAndABurstIsRecomputedOnce) {
  FakeConnectionsEnvironment environment;
  GeekConnectionsModel model(environment);
  EXPECT_EQ(model.emptyTitle(), "No connections yet");
  EXPECT_EQ(model.statusText(), "0 of 0 connections");
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  const FlowEvent first = flow("/usr/bin/mail", "imap.example");
  environment.log.append(first);
  environment.log.append(flow("/usr/bin/curl", "api.example"));
  environment.log.append(flow("/usr/bin/curl", "api.example"));
  EXPECT_EQ(model.rowCount(), 0);  // not before the next turn
  model.flush();
  EXPECT_EQ(model.rowCount(), 3);
  EXPECT_EQ(inserted.count(), 1);
  // One more flow goes in at the top; the others stay the same rows.
  environment.log.append(flow("/usr/bin/mail", "smtp.example"));
  model.flush();
  EXPECT_EQ(inserted.count(), 2);
  EXPECT_EQ(inserted.last().at(1).toInt(), 0);
  EXPECT_EQ(ids(model).last(), QString::fromStdString(first.id.text()));
  EXPECT_EQ(reset.count(), 0);
  // The same flow logged twice is two rows.
  environment.log.append(first);
  model.flush();
  EXPECT_EQ(model.rowCount(), 5);
}

TEST(GeekConnections, PauseKeepsTheSnapshotWhileTheLogGoesOn) {
  FakeConnectionsEnvironment environment;
  GeekConnectionsModel model(environment);
  model.togglePause();
  EXPECT_EQ(model.pauseTitle(), "Resume");
  EXPECT_EQ(model.pauseSymbol(), "play.fill");
  EXPECT_EQ(model.pauseHelp(), "Resume live updates (Space)");
  environment.log.append(flow("/usr/bin/mail", "imap.example"));
  model.flush();
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.total(), 0);
  // The empty state looks at the live log.
  EXPECT_EQ(model.emptyTitle(), "No matches");
  model.togglePause();
  model.flush();
  EXPECT_EQ(model.rowCount(), 1);
  EXPECT_EQ(model.pauseTitle(), "Pause");
  EXPECT_EQ(environment.log.events().size(), 1u);
}

TEST(GeekConnections, VerdictCountsHonourProtocolAndSearchButNotTheVerdictFilter) {
  FakeConnectionsEnvironment environment;
  FlowEvent udp = flow("/usr/bin/dig", "dns.example", "9.9.9.9", 53, Verdict::deny);
  udp.transport = TransportProtocol::udp;
  environment.log.append(flow("/usr/bin/mail", "imap.example", "1.1.1.1", 993, Verdict::allow));
  environment.log.append(flow("/usr/bin/mail", "imap.example", "1.1.1.1", 993, Verdict::deny));
  environment.log.append(flow("/usr/bin/curl", "api.example", "1.1.1.2", 443, Verdict::ask));
  environment.log.append(udp);
  GeekConnectionsModel model(environment);
  model.setVerdictFilter(static_cast<int>(Verdict::deny));
  model.flush();
  EXPECT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.verdictTabs().first().toMap()["title"].toString(), "All 4");
  EXPECT_EQ(model.verdictTabs().at(2).toMap()["title"].toString(), "Denied 2");
  EXPECT_EQ(model.statusText(), "2 of 4 connections");
  model.setTransportFilter(static_cast<int>(TransportProtocol::udp));
  model.flush();
  EXPECT_EQ(model.transportTitle(), "UDP");
  EXPECT_EQ(model.verdictTabs().first().toMap()["title"].toString(), "All 1");
  model.setSearch("nothing here");
  model.flush();
  EXPECT_EQ(model.emptyTitle(), "No matches");
  EXPECT_EQ(model.emptyDescription(), "Try another search or clear the filters.");
  model.togglePause();
  model.clearFilters();
  model.flush();
  EXPECT_FALSE(model.filtersActive());
  EXPECT_TRUE(model.paused());
  EXPECT_EQ(model.rowCount(), 4);
}

TEST(GeekConnections, APendingVerdictFiltersClearsTheSearchEndsAPauseAndIsTaken) {
  FakeConnectionsEnvironment environment;
  environment.log.append(flow("/usr/bin/mail", "imap.example", "1.1.1.1", 993, Verdict::deny));
  environment.log.append(flow("/usr/bin/mail", "imap.example", "1.1.1.1", 993, Verdict::allow));
  environment.search = "mail";
  environment.pending = Verdict::deny;
  GeekConnectionsModel model(environment);
  EXPECT_EQ(model.verdictFilter(), static_cast<int>(Verdict::deny));
  EXPECT_FALSE(environment.pending);
  EXPECT_EQ(environment.search, "");
  model.togglePause();
  model.setTransportFilter(static_cast<int>(TransportProtocol::udp));
  environment.setPendingConnectionsVerdict(Verdict::ask);
  EXPECT_FALSE(model.paused());
  EXPECT_EQ(model.verdictFilter(), static_cast<int>(Verdict::ask));
  EXPECT_EQ(model.transportFilter(), -1);
  EXPECT_FALSE(environment.pending);
}

TEST(GeekConnections, CellWordsSortAndTheRuleColumn) {
  FakeConnectionsEnvironment environment;
  FlowEvent inbound = flow("/usr/bin/sshd", std::nullopt, "10.0.0.9", 22, Verdict::allow);
  inbound.direction = FlowDirection::inbound;
  environment.log.append(inbound);
  environment.log.append(flow("/usr/bin/mail", "imap.example", "1.1.1.1", 993, Verdict::deny, "com.mail"));
  environment.userRules = {rule(AppMatcher::signedBy("com.mail"), HostMatcher::exact("imap.example"), Verdict::deny)};
  GeekConnectionsModel model(environment);
  const auto cell = [&](int row, int role) { return model.data(model.index(row), role).toString(); };
  EXPECT_EQ(cell(0, GeekConnectionsModel::RuleRole), "Deny mail imap.example");
  EXPECT_EQ(cell(0, GeekConnectionsModel::TeamRole), "no team");
  EXPECT_EQ(cell(1, GeekConnectionsModel::HostRole), "unresolved");
  EXPECT_EQ(cell(1, GeekConnectionsModel::SigningRole), "unsigned");
  EXPECT_EQ(cell(1, GeekConnectionsModel::RuleRole), "default");
  EXPECT_EQ(cell(1, GeekConnectionsModel::DirectionLabelRole), "Inbound");
  model.sortBy("verdict");
  model.flush();
  EXPECT_EQ(cell(0, GeekConnectionsModel::VerdictLabelRole), "Allowed");
  model.sortBy("verdict");
  model.flush();
  EXPECT_EQ(cell(0, GeekConnectionsModel::VerdictLabelRole), "Denied");
}

TEST(GeekConnections, EachTextCellReadsAsStronglyAsItsWordSaysAndTheArrowFollowsTheDirection) {
  FakeConnectionsEnvironment environment;
  FlowEvent inbound = flow("/usr/bin/sshd", std::nullopt, "10.0.0.9", 22, Verdict::allow);
  inbound.direction = FlowDirection::inbound;
  environment.log.append(inbound);
  environment.log.append(flow("/usr/bin/mail", "imap.example", "1.1.1.1", 993, Verdict::deny, "com.mail"));
  environment.userRules = {rule(AppMatcher::signedBy("com.mail"), HostMatcher::exact("imap.example"), Verdict::deny)};
  GeekConnectionsModel model(environment);
  const auto tones = [&](int row) { return model.data(model.index(row), GeekConnectionsModel::CellTonesRole).toMap(); };
  const auto tone = [](Tone t) { return QVariant(static_cast<int>(t)); };
  struct Case {
    int row;
    const char* column;
    Tone tone;
  } const cases[] = {
      {0, "signingID", Tone::Secondary}, {0, "host", Tone::Primary},   {0, "rule", Tone::Secondary},
      {0, "address", Tone::Tertiary},    {0, "time", Tone::Secondary}, {1, "signingID", Tone::Amber},
      {1, "host", Tone::Tertiary},       {1, "rule", Tone::Tertiary},  {1, "team", Tone::Secondary},
      {1, "pid", Tone::Secondary},
  };
  for (const Case& c : cases) EXPECT_EQ(tones(c.row).value(c.column), tone(c.tone)) << c.row << " " << c.column;
  // The view draws a text cell in the tone the row hands for its column, with no tone of its own.
  for (const ConnectionColumn column : allConnectionColumns) {
    if (GeekConnectionsModel::cellFor(column) != GeekConnectionsModel::TextCell) continue;
    EXPECT_TRUE(tones(0).contains(QString::fromUtf8(rawValue(column)))) << rawValue(column);
  }
  const auto symbol = [&](int row) {
    return model.data(model.index(row), GeekConnectionsModel::DirectionSymbolRole).toString();
  };
  EXPECT_EQ(symbol(0), "arrow.up.right");
  EXPECT_EQ(symbol(1), "arrow.down.left");
  EXPECT_TRUE(model.roleNames().values().contains("cellTones"));
}

TEST(GeekConnections, QuickRulesFromTheMenuReplaceTheOppositeDecision) {
  FakeConnectionsEnvironment environment;
  const FlowEvent event = flow("/usr/bin/mail", "", "192.0.2.7", 993, Verdict::deny);
  environment.log.append(event);
  GeekConnectionsModel model(environment);
  const QString id = QString::fromStdString(event.id.text());
  const QVariantList menu = model.contextMenu(id);
  ASSERT_EQ(menu.size(), 7);
  EXPECT_EQ(menu[3].toMap()["title"].toString(), "Allow mail on 192.0.2.7");
  for (int i = 0; i < menu.size(); ++i) {
    EXPECT_EQ(menu[i].toMap()["separator"].toBool(), i == 2 || i == 5) << i;
  }
  EXPECT_TRUE(model.contextMenu(QString::fromStdString(Uuid::random().text())).isEmpty());

  model.runContextAction(id, "denyApp");
  ASSERT_EQ(environment.userRules.size(), 1u);
  EXPECT_EQ(environment.userRules[0].app, mail);
  EXPECT_FALSE(environment.userRules[0].host);
  // An Allow of the same reach replaces the Deny rather than losing to it.
  model.runContextAction(id, "allowApp");
  ASSERT_EQ(environment.userRules.size(), 1u);
  EXPECT_EQ(environment.userRules[0].action, Verdict::allow);
  model.runContextAction(id, "denyHost");
  ASSERT_EQ(environment.userRules.size(), 2u);
  EXPECT_EQ(environment.userRules[1].host, HostMatcher::address("192.0.2.7"));

  model.openRuleEditor(id);
  ASSERT_EQ(environment.edited.size(), 1u);
  EXPECT_EQ(environment.edited[0].port, 993);
  EXPECT_EQ(environment.edited[0].action, Verdict::allow);
}

TEST(GeekConnections, OptionalColumnsAndTheArrangementAreStoredAsText) {
  FakeConnectionsEnvironment environment;
  environment.optionalColumns = "team";
  GeekConnectionsModel model(environment);
  const auto titles = [&] {
    QStringList list;
    for (const QVariant& column : model.columns()) list << column.toMap()["title"].toString();
    return list;
  };
  EXPECT_EQ(titles(), (QStringList{"Time", "Verdict", "App", "Team", "Host", "Address", "Port", "Dir", "Rule"}));
  model.setColumnShown("pid", true);
  model.setColumnShown("time", false);
  EXPECT_EQ(environment.optionalColumns, "pid,team");
  model.moveColumn("rule", 0);
  model.resizeColumn("host", 10);
  EXPECT_EQ(titles().first(), "Rule");
  EXPECT_EQ(columnArrangement(environment.arrangement)[0], (ColumnPlacement{ConnectionColumn::rule, 190}));
  // A new table reads both back; the width never goes below the minimum.
  GeekConnectionsModel again(environment);
  EXPECT_EQ(again.columns().first().toMap()["id"].toString(), "rule");
  for (const QVariant& column : again.columns()) {
    if (column.toMap()["id"] == "host") {
      EXPECT_EQ(column.toMap()["width"].toInt(), 140);
    }
  }
  EXPECT_EQ(columnArrangement("bogus:1,host:abc,time:80").front(), (ColumnPlacement{ConnectionColumn::time, 80}));
  EXPECT_EQ(columnArrangement("").size(), 11u);
}

TEST(GeekConnections, EachColumnNamesTheViewOfItsCellAndHowItsTextShortens) {
  using M = GeekConnectionsModel;
  struct Case {
    ConnectionColumn column;
    M::Cell cell;
    bool elideEnd;
  };
  const Case cases[] = {
      {ConnectionColumn::time, M::TextCell, false},
      {ConnectionColumn::verdict, M::VerdictCell, false},
      {ConnectionColumn::app, M::AppCell, false},
      {ConnectionColumn::host, M::TextCell, false},
      {ConnectionColumn::address, M::TextCell, false},
      {ConnectionColumn::port, M::PortCell, false},
      {ConnectionColumn::direction, M::DirectionCell, false},
      {ConnectionColumn::rule, M::TextCell, true},
      {ConnectionColumn::pid, M::TextCell, false},
      {ConnectionColumn::team, M::TextCell, false},
      {ConnectionColumn::signingID, M::TextCell, false},
  };
  ASSERT_EQ(std::size(cases), allConnectionColumns.size());
  for (const Case& c : cases) {
    EXPECT_EQ(M::cellFor(c.column), c.cell) << rawValue(c.column);
    EXPECT_EQ(M::elidesAtEnd(c.column), c.elideEnd) << rawValue(c.column);
  }
  FakeConnectionsEnvironment environment;
  GeekConnectionsModel model(environment);
  ASSERT_FALSE(model.columns().isEmpty());
  for (const QVariant& entry : model.columns()) {
    const QVariantMap column = entry.toMap();
    const auto id = connectionColumn(column["id"].toString().toStdString());
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(column["cell"].toInt(), M::cellFor(*id)) << rawValue(*id);
    EXPECT_EQ(column["elideEnd"].toBool(), M::elidesAtEnd(*id)) << rawValue(*id);
  }
}

TEST(GeekConnections, SelectingOpensTheInspectorAndAHiddenRowShowsThePlaceholder) {
  FakeConnectionsEnvironment environment;
  const FlowEvent event = flow("/usr/bin/mail", "imap.example", "1.1.1.1", 993, Verdict::deny);
  environment.log.append(event);
  GeekConnectionsModel model(environment);
  const QString id = QString::fromStdString(event.id.text());
  model.select(id);
  EXPECT_TRUE(model.showInspector());
  ASSERT_TRUE(model.inspector());
  model.setVerdictFilter(static_cast<int>(Verdict::allow));
  model.flush();
  EXPECT_EQ(model.selectedId(), id);
  EXPECT_EQ(model.inspector(), nullptr);
}

TEST(ConnectionInspector, ExplainsByRuleOrByTheDefaultVerdictNow) {
  FakeConnectionsEnvironment environment;
  FlowEvent event = flow("/usr/bin/mail", std::nullopt, "1.1.1.1", 993, Verdict::deny);
  ConnectionInspectorModel byDefault(environment, ConnectionRowModel(event, std::nullopt, nullptr));
  environment.filterSettings.defaultVerdict = Verdict::allow;
  EXPECT_EQ(byDefault.decidedBy(), "by default verdict");
  EXPECT_EQ(byDefault.defaultSentence(), "No rule matched. Default verdict Allow applied.");
  QSignalSpy changed(&byDefault, &ConnectionInspectorModel::settingsChanged);
  environment.filterSettings.networkLock = true;
  Q_EMIT environment.settingsChanged();
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(byDefault.defaultSentence(), "No rule matched. Default verdict Deny applied.");
  EXPECT_EQ(byDefault.processRows().size(), 4);
  EXPECT_EQ(byDefault.remoteRows()[0].toMap()["value"].toString(), "unresolved");
  EXPECT_EQ(byDefault.processRows()[1].toMap()["value"].toString(), "no team");

  event.app.cdhash = "abc123";
  Rule decider = rule(mail, std::nullopt, Verdict::deny);
  ConnectionInspectorModel byRule(environment, ConnectionRowModel(event, decider, nullptr));
  EXPECT_EQ(byRule.decidedBy(), "by rule");
  EXPECT_EQ(byRule.ruleSummary(), "Deny mail");
  EXPECT_FALSE(byRule.pipHost() || byRule.pipPort() || byRule.pipTransport());
  const QVariant clear = QVariant::fromValue(Tone::Clear);
  EXPECT_EQ(byRule.pipFills(), (QVariantList{clear, clear, clear})) << "a rule for the whole program lights no pip";
  EXPECT_EQ(byRule.verdictTone(), Tone::Red);
  EXPECT_EQ(byRule.processRows().size(), 5);
  byRule.showRule();
  EXPECT_EQ(environment.revealed, std::vector<Uuid>{decider.id});
}

TEST(QuickDecision, ForeverStoresARuleAndUntilRestartOnlyTellsTheFilter) {
  FakeConnectionsEnvironment environment;
  const FlowEvent event = flow("/usr/bin/mail", "imap.example", "1.1.1.1", 993, Verdict::ask);
  ConnectionInspectorModel inspector(environment, ConnectionRowModel(event, std::nullopt, nullptr));
  inspector.startQuickDecision(static_cast<int>(Verdict::deny));
  QuickDecisionModel* sheet = inspector.quick();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(inspector.verdictTone(), Tone::AmberMark) << "an asked flow";
  EXPECT_EQ(sheet->confirmTone(), Tone::Red) << "confirming a block";
  EXPECT_EQ(sheet->title(), "Block a connection");
  EXPECT_EQ(sheet->summary(), "Will block connections to imap.example from now on.");
  sheet->setGranularity(static_cast<int>(RuleGranularity::appHostAndPort));
  EXPECT_EQ(sheet->summary(), "Will block connections to imap.example on port 993 from now on.");
  sheet->confirm();
  ASSERT_EQ(environment.userRules.size(), 1u);
  EXPECT_EQ(environment.userRules[0].port, 993);
  EXPECT_EQ(environment.userRules[0].transport, TransportProtocol::tcp);

  inspector.startQuickDecision(static_cast<int>(Verdict::allow));
  inspector.quick()->setScope(static_cast<int>(RuleScope::untilQuit));
  EXPECT_EQ(inspector.quick()->summary(), "Will allow connections to imap.example until the next restart.");
  inspector.quick()->confirm();
  EXPECT_EQ(environment.userRules.size(), 1u);
  ASSERT_EQ(environment.sessionRules.size(), 1u);
  EXPECT_EQ(environment.sessionRules[0].action, Verdict::allow);

  // Without a way to keep a rule for the filter's run, only Forever can be chosen.
  environment.sessions = false;
  QuickDecisionModel plain(environment, event, Verdict::allow);
  plain.setScope(static_cast<int>(RuleScope::untilQuit));
  EXPECT_EQ(plain.scope(), static_cast<int>(RuleScope::forever));
  EXPECT_FALSE(plain.scopeOptions()[0].toMap()["enabled"].toBool());
}

TEST(SimpleConnections, FiltersSearchAndPerServerDecisions) {
  FakeConnectionsEnvironment environment;
  environment.log.append(flow("/usr/bin/mail", "imap.example", "1.1.1.1", 993, Verdict::deny));
  environment.log.append(flow("/usr/bin/mail", "smtp.example", "1.1.1.2", 25, Verdict::allow));
  environment.log.append(flow("/usr/bin/curl", "api.example", "1.1.1.3", 443, Verdict::ask));
  SimpleConnectionsModel model(environment);
  EXPECT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.filterOptions()[1].toMap()["title"].toString(), "With blocked  1");
  model.setFilter(static_cast<int>(ConnectionsAppFilter::withBlocked));
  EXPECT_EQ(model.rowCount(), 1);
  const QString mailId = model.data(model.index(0), SimpleConnectionsModel::AppIdRole).toString();
  EXPECT_EQ(mailId, "path:/usr/bin/mail");
  const QVariantList servers = model.data(model.index(0), SimpleConnectionsModel::ServersRole).toList();
  ASSERT_EQ(servers.size(), 2);
  const QVariantMap imap = servers[0].toMap()["host"] == "imap.example" ? servers[0].toMap() : servers[1].toMap();
  EXPECT_EQ(imap["actionTitle"].toString(), "Allow");
  EXPECT_EQ(imap["verdictWord"].toString(), "Blocked");

  model.decideServer(mailId, "imap.example");
  model.decideServer(mailId, "imap.example");
  ASSERT_EQ(environment.userRules.size(), 1u);
  EXPECT_EQ(environment.userRules[0].action, Verdict::deny);

  environment.setConnectionsSearch("smtp");
  model.setFilter(static_cast<int>(ConnectionsAppFilter::all));
  model.flush();
  ASSERT_EQ(model.rowCount(), 1);
  EXPECT_EQ(model.data(model.index(0), SimpleConnectionsModel::ServersRole).toList().size(), 1);
  environment.setConnectionsSearch("nowhere");
  model.flush();
  EXPECT_EQ(model.emptyKind(), SimpleConnectionsModel::noSearchResults);
  EXPECT_TRUE(model.showsEmptyState());
  EXPECT_EQ(model.emptySymbol(), "magnifyingglass");
  environment.setPendingConnectionsVerdict(Verdict::ask);
  model.flush();
  EXPECT_EQ(model.filter(), static_cast<int>(ConnectionsAppFilter::asked));
  EXPECT_EQ(environment.search, "");
  EXPECT_EQ(model.rowCount(), 1);
  model.setFilter(static_cast<int>(ConnectionsAppFilter::withBlocked));
  environment.log.clear();
  model.flush();
  EXPECT_EQ(model.emptyTitle(), "No connections yet");
  EXPECT_EQ(model.emptySymbol(), "point.3.connected.trianglepath.dotted");
}

TEST(ConnectionsExport, WritesTheShownFlowsAllowRulesOrSaysWhyNot) {
  FakeConnectionsEnvironment environment;
  GeekConnectionsModel model(environment);
  model.exportShown();
  EXPECT_EQ(model.noticeTitle(), "Nothing to export");
  model.dismissNotice();
  EXPECT_FALSE(model.hasNotice());
  environment.log.append(flow("/usr/bin/mail", "imap.example", "1.1.1.1", 993));
  environment.log.append(flow("/usr/bin/mail", "imap.example", "1.1.1.1", 143));
  model.flush();
  // Cancelled: no notice.
  model.exportShown();
  EXPECT_FALSE(model.hasNotice());
  corvane::testing::TempFolder folder;
  environment.exportFile = folder.path() / "corvane-rules.json";
  model.exportShown();
  EXPECT_EQ(model.noticeTitle(), "Rules exported");
  EXPECT_EQ(model.noticeMessage(), "Wrote 1 allow rule from the shown connections.");
  std::ifstream written(*environment.exportFile);
  const std::string text((std::istreambuf_iterator<char>(written)), {});
  EXPECT_NE(text.find("imap.example"), std::string::npos);
  environment.exportFile = folder.path() / "missing" / "corvane-rules.json";
  model.exportShown();
  EXPECT_EQ(model.noticeTitle(), "Export failed");
  EXPECT_TRUE(model.noticeMessage().startsWith("Could not write the file. "));
}

}  // namespace
}  // namespace corvane
