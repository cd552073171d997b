// The Agents tab: its empty state, the session it shows (the pick while it exists, else the
// newest), the pick turning "secrets only" off, the switch filtering the calls table and the
// panel's reveal lasting until another session is shown; then the tab on the offscreen platform.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSignalSpy>

#include "QtTestSupport.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/inspector/agents/AgentSampleCalls.hpp"
#include "corvane/app/inspector/window/InspectorAgentsTabModel.hpp"

namespace corvane {
namespace {

const Date epoch = Date::fromUnix(1'800'000'000);

AgentCall call(double at, const char* program, std::optional<SecretFinding> secret = {}) {
  AgentCall out;
  out.id = Uuid::random();
  out.started = epoch + at;
  out.app.path = program;
  out.host = "api.anthropic.com";
  out.latency = 4.0;
  out.isComplete = true;
  out.status = 200;
  out.request.model = "claude-sonnet-4-5-20250929";
  out.request.userText = std::string("Work at ") + std::to_string(static_cast<int>(at));
  out.response.usage = {1200, 300, 5000, 0};
  out.response.stopReason = "end_turn";
  out.pid = 100;
  if (secret) out.secrets = {*secret};
  return out;
}

const SecretFinding github{SecretKind::githubToken, SecretLocation::requestBody(), "ghp_" + std::string(36, 'q'), {}};

struct AgentsTab : ::testing::Test {
  InspectorAgentsTabModel tab;
  std::vector<AgentCall> calls;

  AgentsTab() { tab.setTimeZone(QTimeZone::utc()); }
  void add(AgentCall made) {
    calls.push_back(std::move(made));
    tab.setCalls(calls);
  }
  std::string shownProgram() const { return tab.chosen() ? tab.chosen()->app.path : std::string(); }
};

TEST_F(AgentsTab, ABurstOfChangedCallsIsReadAndCutIntoSessionsOnce) {
  int reads = 0;
  tab.setCallSource([&] {
    ++reads;
    return calls;
  });
  QSignalSpy shown(tab.sessionMain(), &AgentSessionMainModel::contentChanged);
  for (int i = 0; i < 50; ++i) {
    calls.push_back(call(i * 10.0, "/usr/bin/claude"));
    tab.callsArrived();
  }
  // Nothing is read while the burst lasts.
  EXPECT_EQ(reads, 0);
  EXPECT_FALSE(tab.hasCalls());
  ASSERT_TRUE(testing::processEventsUntil([&] { return reads > 0; }));
  testing::drainMainThread();
  EXPECT_EQ(reads, 1);
  ASSERT_EQ(tab.sessions().size(), 1U);
  EXPECT_EQ(tab.sessions()[0].calls.size(), 50U);
  EXPECT_EQ(shown.count(), 1);

  // flush reads a waiting change at once, and only a waiting one.
  calls.push_back(call(600, "/usr/bin/codex"));
  tab.callsArrived();
  tab.flush();
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(tab.sessions().size(), 2U);
  tab.flush();
  testing::drainMainThread();
  EXPECT_EQ(reads, 2);
}

// The sessions hold the calls: a new price list cuts the same calls again, each priced anew.
TEST_F(AgentsTab, ANewPriceListCostsTheSameCallsAgain) {
  add(call(0, "/usr/bin/claude"));
  add(call(10, "/usr/bin/claude", github));
  add(call(9000, "/usr/bin/codex"));
  const std::vector<AgentSession> before = tab.sessions();
  ASSERT_EQ(before.size(), 2U);
  agents::AgentPrices doubled{agents::AgentPriceList::builtIn(), agents::AgentPriceSource::downloaded};
  doubled.list.updated = "2099-01-01";
  for (agents::ModelPrice& model : doubled.list.models) {
    model.input *= 2;
    model.output *= 2;
    model.cacheWrite *= 2;
    model.cacheRead *= 2;
  }
  tab.setPrices(doubled);
  ASSERT_EQ(tab.sessions().size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(tab.sessions()[i].id, before[i].id);
    EXPECT_EQ(tab.sessions()[i].calls, before[i].calls);
    EXPECT_EQ(tab.sessions()[i].newSecrets, before[i].newSecrets);
    ASSERT_TRUE(before[i].totalCost());
    ASSERT_TRUE(tab.sessions()[i].totalCost());
    EXPECT_DOUBLE_EQ(*tab.sessions()[i].totalCost(), 2 * *before[i].totalCost());
  }
}

TEST_F(AgentsTab, ExplainsUntilTheFirstCallThenShowsTheNewestSession) {
  EXPECT_FALSE(tab.hasCalls());
  EXPECT_EQ(tab.emptyTitle(), "No AI agent calls yet");
  EXPECT_EQ(tab.chosen(), nullptr);
  QSignalSpy changes(&tab, &InspectorAgentsTabModel::callsChanged);
  add(call(0, "/usr/bin/claude"));
  add(call(60, "/usr/bin/claude"));
  EXPECT_TRUE(tab.hasCalls());
  EXPECT_EQ(changes.count(), 1);
  ASSERT_EQ(tab.sessions().size(), 1U);
  EXPECT_EQ(tab.sessionList()->sessionRows().size(), 1U);
  EXPECT_TRUE(tab.sessionList()->sessionRows()[0].selected);
  // With nothing picked, a newer session of another program takes the display.
  add(call(120, "/usr/bin/codex"));
  EXPECT_EQ(shownProgram(), "/usr/bin/codex");
  EXPECT_EQ(tab.sessionMain()->title(), "Codex CLI");
  calls.clear();
  tab.setCalls(calls);
  EXPECT_FALSE(tab.hasCalls());
  EXPECT_EQ(changes.count(), 2);
}

TEST_F(AgentsTab, APickStaysWhileNewerSessionsAppearAndGoesWithItsSession) {
  add(call(0, "/usr/bin/claude", github));
  add(call(30, "/usr/bin/codex"));
  const std::string claude = tab.sessions()[1].id;
  tab.setSecretsOnly(true);
  ASSERT_TRUE(tab.secretsOnly());
  QSignalSpy picked(&tab, &InspectorAgentsTabModel::selectionChanged);
  // The list's row asks for the pick.
  tab.sessionList()->select(QString::fromStdString(claude));
  EXPECT_EQ(picked.count(), 1);
  EXPECT_EQ(tab.selectedID(), claude);
  EXPECT_FALSE(tab.secretsOnly());
  EXPECT_EQ(shownProgram(), "/usr/bin/claude");
  add(call(4000, "/usr/bin/cursor"));
  EXPECT_EQ(shownProgram(), "/usr/bin/claude");
  EXPECT_EQ(tab.sessionList()->sessionRows()[2].id, claude);
  EXPECT_TRUE(tab.sessionList()->sessionRows()[2].selected);
  // Its calls gone from the analysis, the newest session is shown.
  calls.erase(calls.begin());
  tab.setCalls(calls);
  EXPECT_EQ(shownProgram(), "/usr/bin/cursor");
}

TEST_F(AgentsTab, SecretsOnlyFiltersTheCallsAndTheRevealEndsWithTheSession) {
  add(call(0, "/usr/bin/claude"));
  add(call(10, "/usr/bin/claude", github));
  add(call(20, "/usr/bin/claude"));
  add(call(9000, "/usr/bin/claude"));
  const std::string older = tab.sessions()[1].id;
  tab.select(QString::fromStdString(older));
  EXPECT_EQ(tab.sessionMain()->rows()->count(), 3);
  EXPECT_TRUE(tab.sessionMain()->hasSecrets());
  // The panel's button and the table's switch both change the tab's one switch.
  tab.leftPanel()->toggleSecretsOnly();
  EXPECT_TRUE(tab.secretsOnly());
  EXPECT_TRUE(tab.sessionMain()->secretsOnly());
  EXPECT_EQ(tab.sessionMain()->rows()->count(), 1);
  EXPECT_EQ(tab.leftPanel()->showCallsTitle(), "Show all calls");
  tab.sessionMain()->setSecretsOnly(false);
  EXPECT_EQ(tab.sessionMain()->rows()->count(), 3);

  ASSERT_EQ(tab.leftPanel()->secrets()->count(), 1);
  const auto value = [&] { return tab.leftPanel()->secrets()->get(0).value(QStringLiteral("value")).toString(); };
  EXPECT_NE(value().toStdString(), github.value);
  tab.leftPanel()->toggleReveal();
  EXPECT_EQ(value().toStdString(), github.value);
  // New calls keep the reveal; another session and back masks again.
  add(call(30, "/usr/bin/claude"));
  EXPECT_EQ(value().toStdString(), github.value);
  tab.select(QString::fromStdString(tab.sessions()[0].id));
  tab.select(QString::fromStdString(older));
  EXPECT_FALSE(tab.leftPanel()->revealed());
  EXPECT_NE(value().toStdString(), github.value);
}

TEST_F(AgentsTab, TheListGroupsByTheTabsClockAndFollowsTheMonthAndItsLimit) {
  tab.setClock([] { return epoch + 3600; });
  add(call(0, "/usr/bin/claude"));
  add(call(-86400, "/usr/bin/codex"));
  const AgentSessionListModel& list = *tab.sessionList();
  ASSERT_EQ(list.content().today.size(), 1U);
  EXPECT_EQ(list.content().today[0].name, "Claude Code");
  EXPECT_EQ(list.content().today[0].subtitle.substr(0, 7), "1 call ");
  ASSERT_EQ(list.content().earlier.size(), 1U);
  EXPECT_EQ(list.content().earlier[0].name, "Codex CLI");
  EXPECT_EQ(list.limitLine(), "No monthly limit set");

  QSignalSpy summary(tab.sessionList(), &AgentSessionListModel::summaryChanged);
  tab.setMonth(170, 200);
  EXPECT_EQ(summary.count(), 1);
  EXPECT_EQ(list.monthCost(), "170.00 USD");
  EXPECT_EQ(list.limitTone(), Tone::AmberMark);
  EXPECT_EQ(list.limitLine(), "85% of the 200 USD monthly limit you set");

  // The editor opens with the limit in force and asks the tab's owner to keep the new one.
  QSignalSpy requested(&tab, &InspectorAgentsTabModel::monthlyLimitRequested);
  tab.sessionList()->openLimitEditor();
  EXPECT_EQ(tab.sessionList()->editor()->text(), "200");
  tab.sessionList()->editor()->setText(QStringLiteral("250"));
  ASSERT_TRUE(tab.sessionList()->editor()->save());
  ASSERT_EQ(requested.count(), 1);
  EXPECT_EQ(requested.takeFirst().at(0).toDouble(), 250.0);
}

TEST_F(AgentsTab, TheTabShowsTheEmptyStateThenTheThreeColumns) {
  testing::ViewHarness view;
  ASSERT_TRUE(
      view.load("Corvane.Inspector.Window", "InspectorAgentsTab", {{"model", QVariant::fromValue<QObject*>(&tab)}}));
  // The tab as the window lays it out, every column inside the window.
  qobject_cast<QQuickItem*>(view.root())->setSize(QSizeF(1280, 760));
  view.window()->resize(1280, 760);
  view.settle();
  EXPECT_TRUE(view.find<QQuickItem>("noAgentCalls")->isVisible());
  EXPECT_FALSE(view.find<QQuickItem>("agentColumns")->isVisible());

  add(call(0, "/usr/bin/claude", github));
  add(call(20, "/usr/bin/claude"));
  add(call(9000, "/usr/bin/codex"));
  view.settle();
  EXPECT_FALSE(view.find<QQuickItem>("noAgentCalls")->isVisible());
  EXPECT_TRUE(view.find<QQuickItem>("agentColumns")->isVisible());
  EXPECT_EQ(view.property("sessionMainTitle", "text").toString(), "Codex CLI");
  (void)view.grabImage();
  ASSERT_TRUE(view.click("sessionRow1"));
  view.settle();
  EXPECT_EQ(view.property("sessionMainTitle", "text").toString(), "Claude Code");
  EXPECT_TRUE(view.find<QQuickItem>("secretsBox")->isVisible());
  EXPECT_EQ(view.property("secretChipText", "text").toString().toStdString(), "1 SECRET");
  // A picture lays the panel's positioners out, so the click lands where the link is drawn.
  (void)view.grabImage();
  ASSERT_TRUE(view.click("revealButton"));
  view.settle();
  EXPECT_EQ(view.property("revealButton", "text").toString(), "Mask again");
  (void)view.grabImage();
  ASSERT_TRUE(view.click("showCallsButton"));
  view.settle();
  EXPECT_TRUE(tab.secretsOnly());
  EXPECT_EQ(view.property("secretsOnlySwitch", "checked").toBool(), true);
  EXPECT_FALSE(view.grab("inspector-agents-tab.png").isEmpty());

  // A session without secrets says so inside the panel, wrapped rather than cut at its edge.
  ASSERT_TRUE(view.click("sessionRow0"));
  view.settle();
  (void)view.grabImage();
  auto* none = view.find<QQuickItem>("noSecrets");
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(none->isVisible());
  EXPECT_LE(none->mapToScene(QPointF(none->width(), 0)).x(), 1280 - 16 + 0.5);
  EXPECT_LE(none->property("implicitWidth").toDouble(), none->width() * none->property("lineCount").toDouble() + 1);

  // The limit's popover: "Save" waits for a valid amount, Return saves it and closes it.
  QSignalSpy requested(&tab, &InspectorAgentsTabModel::monthlyLimitRequested);
  ASSERT_TRUE(view.click("limitButton"));
  view.settle();
  auto* popover = view.find<QObject>("monthlyLimitPopover");
  ASSERT_NE(popover, nullptr);
  EXPECT_TRUE(popover->property("visible").toBool());
  EXPECT_FALSE(view.property("limitSave", "enabled").toBool());
  EXPECT_FALSE(view.find<QQuickItem>("limitRemove")->isVisible());
  view.key(Qt::Key_Return);
  EXPECT_EQ(requested.count(), 0);
  view.type(QStringLiteral("42,5"));
  EXPECT_TRUE(view.property("limitSave", "enabled").toBool());
  view.key(Qt::Key_Return);
  ASSERT_EQ(requested.count(), 1);
  EXPECT_EQ(requested.at(0).at(0).toDouble(), 42.5);
  EXPECT_FALSE(popover->property("visible").toBool());
  // Opened again over the limit now in force, the field shows it as the editor writes a limit.
  tab.setMonth(3, 42.5);
  view.settle();
  (void)view.grabImage();
  ASSERT_TRUE(view.click("limitButton"));
  view.settle();
  EXPECT_TRUE(popover->property("visible").toBool());
  EXPECT_EQ(view.property("limitAmount", "text").toString().toStdString(), "42.50");
  EXPECT_TRUE(view.find<QQuickItem>("limitRemove")->isVisible());
  ASSERT_TRUE(view.click("limitRemove"));
  view.settle();
  ASSERT_EQ(requested.count(), 2);
  EXPECT_EQ(requested.at(1).at(0).toDouble(), 0.0);
  EXPECT_FALSE(popover->property("visible").toBool());
  EXPECT_TRUE(view.warnings().isEmpty()) << view.warnings().join(u'\n').toStdString();
}

// The five tiles over the demo's agent session, at the window's designed width: each note is read
// whole (over up to three lines where it needs them) and every tile keeps one height.
TEST_F(AgentsTab, TheTilesNotesAreReadWholeAtTheWindowsWidth) {
  const Date now = Date::fromUnix(1'800'000'000);
  tab.setCalls(sampleAgentCalls(now));
  for (const AgentSession& session : tab.sessions()) {
    if (session.app.name == "Claude Code") tab.select(QString::fromStdString(session.id));
  }
  testing::ViewHarness view;
  ASSERT_TRUE(
      view.load("Corvane.Inspector.Window", "InspectorAgentsTab", {{"model", QVariant::fromValue<QObject*>(&tab)}}));
  qobject_cast<QQuickItem*>(view.root())->setSize(QSizeF(1280, 760));
  view.window()->resize(1280, 760);
  view.settle();
  (void)view.grabImage();
  std::optional<double> height;
  for (int i = 0; i < 5; ++i) {
    auto* tile = view.find<QQuickItem>(QStringLiteral("sessionTile%1").arg(i));
    ASSERT_NE(tile, nullptr) << i;
    QQuickItem* note = tile->findChild<QQuickItem*>(QStringLiteral("tileNote"));
    ASSERT_NE(note, nullptr) << i;
    const std::string text = note->property("text").toString().toStdString();
    EXPECT_FALSE(text.empty()) << i;
    EXPECT_FALSE(note->property("truncated").toBool()) << "tile " << i << ": " << text;
    if (!height) height = tile->height();
    EXPECT_EQ(tile->height(), *height) << "tile " << i;
  }
}

}  // namespace
}  // namespace corvane
