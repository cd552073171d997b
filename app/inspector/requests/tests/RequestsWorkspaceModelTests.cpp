// The Requests tab's models over a real store reading a scripted log: the table follows the
// store's changes row by row, scope and query narrow rows and counts, pause, resume and clear, the
// banners, the selection across updates and the following of the newest row.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "RequestsTestSupport.hpp"
#include "corvane/app/inspector/requests/RequestsWorkspaceModel.hpp"
#include "corvane/shared/inspector/SessionText.hpp"

namespace corvane {
namespace {

using testing::RequestsBench;
using testing::session;
using testing::SessionShape;

std::vector<std::int64_t> shownSequences(const RequestTableModel& table) {
  std::vector<std::int64_t> sequences;
  for (const InspectorSession& s : table.shownSessions()) sequences.push_back(s.sequence);
  return sequences;
}

class RequestsWorkspaceTest : public ::testing::Test {
 protected:
  RequestsBench bench;
  RequestsWorkspaceModel model{RequestsWorkspaceParts{&bench.environment, nullptr}};
  RequestTableModel& table = *model.table();
};

TEST_F(RequestsWorkspaceTest, ScopeAndQueryNarrowRowsAndCounts) {
  bench.deliver({session({.sequence = 1, .host = "api.github.com", .program = "/usr/bin/curl", .status = 200}),
                 session({.sequence = 2, .host = "api.github.com", .program = "/usr/bin/firefox", .status = 404}),
                 session({.sequence = 3, .host = "cdn.example", .program = "/usr/bin/curl", .status = 500}),
                 session({.sequence = 4, .host = "cdn.example", .program = "/usr/bin/curl", .status = 200})});
  struct Case {
    QString scope;
    QString query;
    std::vector<std::int64_t> shown;
    const char* count;
  };
  const std::vector<Case> cases{
      {"all", "", {1, 2, 3, 4}, "4 of 4"},
      // A cleared sidebar selection shows every row.
      {"", "", {1, 2, 3, 4}, "4 of 4"},
      {"app:/usr/bin/curl", "", {1, 3, 4}, "3 of 3"},
      {"host:cdn.example", "status:>=400", {3}, "1 of 2"},
      {"all", "status:>=400", {2, 3}, "2 of 4"},
      {"all", "status:404 OR host:cdn", {2, 3, 4}, "3 of 4"},
      {"all", "-host:cdn", {1, 2}, "2 of 4"},
      // Only "OR" words: no term, nothing filtered.
      {"all", "OR OR", {1, 2, 3, 4}, "4 of 4"},
      {"app:/usr/bin/firefox", "host:cdn", {}, "0 of 1"},
      {"port:6379", "", {}, "0 of 0"},
  };
  for (const Case& c : cases) {
    model.selectScope(c.scope);
    model.setFilterText(c.query);
    EXPECT_EQ(shownSequences(table), c.shown) << c.scope.toStdString() << " / " << c.query.toStdString();
    EXPECT_EQ(table.rowCount(), static_cast<int>(c.shown.size()));
    EXPECT_EQ(model.text("filterCount").toStdString(), c.count) << c.query.toStdString();
    EXPECT_EQ(model.texts().value("filterActive").toBool(), !c.query.isEmpty());
  }
  model.selectScope("");
  EXPECT_EQ(model.scopeKey(), "");
  model.selectScope("all");
  EXPECT_EQ(model.scopeKey(), "all");
}

TEST_F(RequestsWorkspaceTest, ArrivalsAndUpdatesChangeSingleRowsNeverTheWholeTable) {
  model.setFilterText("status:200");
  bench.deliver({session({.sequence = 1}), session({.sequence = 2, .status = 404})});
  QSignalSpy resets(&table, &QAbstractItemModel::modelReset);
  QSignalSpy inserted(&table, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&table, &QAbstractItemModel::rowsRemoved);
  QSignalSpy changed(&table, &QAbstractItemModel::dataChanged);

  InspectorSession first = bench.store().rows().at(0);
  InspectorSession second = bench.store().rows().at(1);
  bench.deliver({session({.sequence = 3}), session({.sequence = 4})});
  ASSERT_EQ(inserted.count(), 1);
  EXPECT_EQ(inserted.at(0).at(1).toInt(), 1);
  EXPECT_EQ(inserted.at(0).at(2).toInt(), 2);
  EXPECT_EQ(shownSequences(table), (std::vector<std::int64_t>{1, 3, 4}));

  // The 404 becomes a 200: it appears in its place; the first row's body grows: it is redrawn.
  second.response->status = 200;
  first.response->body.size = 4096;
  bench.deliver({second, first});
  EXPECT_EQ(shownSequences(table), (std::vector<std::int64_t>{1, 2, 3, 4}));
  EXPECT_EQ(inserted.count(), 2);
  EXPECT_EQ(inserted.at(1).at(1).toInt(), 1);
  ASSERT_GE(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 0);

  // And back to an error: only that row goes.
  second.response->status = 503;
  bench.deliver({second});
  EXPECT_EQ(shownSequences(table), (std::vector<std::int64_t>{1, 3, 4}));
  ASSERT_EQ(removed.count(), 1);
  EXPECT_EQ(removed.at(0).at(1).toInt(), 1);
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(table.shownBytes(), 3 * 1000);
  EXPECT_EQ(model.text("statusSummary").toStdString(), "3 requests \u00b7 " + inspectorByteText(3000));
}

TEST(RequestsWorkspaceCapTest, TheOldestRowsLeaveFromTheTopWhenTheStoreDropsThem) {
  RequestsBench bench(3);
  RequestsWorkspaceModel model{RequestsWorkspaceParts{&bench.environment, nullptr}};
  RequestTableModel& table = *model.table();
  bench.deliver({session({.sequence = 1}), session({.sequence = 2}), session({.sequence = 3})});
  model.selectRow(2);
  const Uuid selected = *model.selection();
  QSignalSpy resets(&table, &QAbstractItemModel::modelReset);
  QSignalSpy removed(&table, &QAbstractItemModel::rowsRemoved);
  bench.deliver({session({.sequence = 4}), session({.sequence = 5})});
  EXPECT_EQ(shownSequences(table), (std::vector<std::int64_t>{3, 4, 5}));
  ASSERT_EQ(removed.count(), 1);
  EXPECT_EQ(removed.at(0).at(1).toInt(), 0);
  EXPECT_EQ(removed.at(0).at(2).toInt(), 1);
  EXPECT_EQ(resets.count(), 0);
  // The selection is the session, wherever its row went.
  EXPECT_EQ(model.selection(), selected);
  EXPECT_EQ(model.selectedRow(), 0);
  EXPECT_EQ(model.text("statusSummary").toStdString(), "3 requests \u00b7 " + inspectorByteText(3000));
  EXPECT_EQ(table.tally().sessions(), 3U);
}

TEST_F(RequestsWorkspaceTest, PauseHoldsTheTableAndResumeShowsWhatCameMeanwhile) {
  bench.deliver({session({.sequence = 1})});
  model.togglePause();
  EXPECT_TRUE(bench.store().isPaused());
  EXPECT_EQ(model.text("pauseLabel"), "Resume");
  EXPECT_EQ(model.text("pausedText"), "Paused");
  for (std::int64_t sequence = 2; sequence <= 4; ++sequence) bench.deliver({session({.sequence = sequence})});
  EXPECT_EQ(shownSequences(table), (std::vector<std::int64_t>{1}));
  EXPECT_EQ(model.text("pausedText"), "Paused, 3 new");

  model.togglePause();
  bench.scheduler->advance(InspectorStore::frameInterval * 2);
  EXPECT_FALSE(bench.store().isPaused());
  EXPECT_EQ(shownSequences(table), (std::vector<std::int64_t>{1, 2, 3, 4}));
  EXPECT_EQ(model.text("pausedText"), "");
  EXPECT_EQ(model.text("pauseLabel"), "Pause");
  EXPECT_EQ(model.text("pauseHelp"), "Stop updating the table; capture goes on");
}

TEST_F(RequestsWorkspaceTest, ClearEmptiesTheSelectionFirstAndNewSessionsReturn) {
  bench.deliver({session({.sequence = 1}), session({.sequence = 2})});
  model.selectRow(1);
  ASSERT_TRUE(model.selection());
  model.clear();
  bench.scheduler->advance(InspectorStore::frameInterval * 2);
  EXPECT_EQ(model.selection(), std::nullopt);
  EXPECT_EQ(model.selectedRow(), -1);
  EXPECT_EQ(table.rowCount(), 0);
  EXPECT_EQ(model.text("emptyTitle"), "Waiting for requests");
  bench.deliver({session({.sequence = 3})});
  EXPECT_EQ(shownSequences(table), (std::vector<std::int64_t>{3}));
  EXPECT_FALSE(model.texts().value("emptyVisible").toBool());
}

TEST_F(RequestsWorkspaceTest, BannersUnreachableOutranksMissed) {
  bench.deliver({session({.sequence = 1})});
  EXPECT_EQ(model.texts().value("bannerKind").toInt(), 0);
  bench.deliver(std::vector<InspectorSession>{session({.sequence = 5})}, true);
  EXPECT_EQ(model.texts().value("bannerKind").toInt(), 2);
  EXPECT_EQ(model.texts().value("bannerTone").toInt(), static_cast<int>(Tone::Secondary));
  EXPECT_EQ(model.text("bannerText"), "Some sessions left the filter's buffer before they could be shown.");
  bench.deliver(std::nullopt);
  EXPECT_EQ(model.texts().value("bannerKind").toInt(), 1);
  EXPECT_EQ(model.texts().value("bannerTone").toInt(), static_cast<int>(Tone::AmberMark));
  EXPECT_EQ(model.text("bannerText"), "The filter does not answer. Inspector shows sessions again once it is back.");
  EXPECT_EQ(model.text("bannerSymbol"), "exclamationmark.triangle");
}

// The table draws its selected row from selectedRow, which is announced by `changed`: each
// change of the selection, the query, the scope or the selected row's place is told, or the
// highlight stays on the old row.
TEST(RequestsWorkspaceAnnounceTest, EveryChangeOfTheSelectionAndItsRowIsAnnounced) {
  RequestsBench bench(3);
  RequestsWorkspaceModel model{RequestsWorkspaceParts{&bench.environment, nullptr}};
  bench.deliver({session({.sequence = 1}), session({.sequence = 2}), session({.sequence = 3})});
  struct Seen {
    int row = -2;
    QString id, query, scope;
  } seen;
  QObject::connect(&model, &RequestsWorkspaceModel::changed, [&] {
    seen = {model.selectedRow(), model.selectedId(), model.filterText(), model.scopeKey()};
  });
  const auto expectSeen = [&](const char* step) {
    EXPECT_EQ(seen.row, model.selectedRow()) << step;
    EXPECT_EQ(seen.id, model.selectedId()) << step;
    EXPECT_EQ(seen.query, model.filterText()) << step;
    EXPECT_EQ(seen.scope, model.scopeKey()) << step;
  };
  model.selectRow(2);
  expectSeen("a row chosen");
  EXPECT_EQ(seen.row, 2);
  model.selectRow(1);
  expectSeen("another row chosen");
  model.setFilterText("status:404");
  expectSeen("a query hiding it");
  EXPECT_EQ(seen.row, -1);
  model.clearFilter();
  expectSeen("the query cleared");
  EXPECT_EQ(seen.row, 1);
  // The oldest row leaves from the top: the selected one moves up.
  bench.deliver({session({.sequence = 4})});
  expectSeen("a row gone above it");
  EXPECT_EQ(seen.row, 0);
  model.clearSelection();
  expectSeen("the selection cleared");
  EXPECT_EQ(seen.row, -1);
}

TEST_F(RequestsWorkspaceTest, SelectingFetchesTheDetailOnceAndTheSelectionSurvivesUpdates) {
  bench.deliver({session({.sequence = 1}), session({.sequence = 2})});
  model.selectRow(1);
  const Uuid selected = *model.selection();
  EXPECT_EQ(bench.store().loadingDetail(), selected);
  EXPECT_EQ(bench.log->detailFetches.size(), 1U);
  model.selectRow(1);
  EXPECT_EQ(bench.log->detailFetches.size(), 1U);
  ASSERT_NE(model.detail(), nullptr);
  EXPECT_EQ(model.detail()->selection(), selected);

  // A query hiding it leaves the selection, without a row; clearing the query shows it again.
  model.setFilterText("status:404");
  EXPECT_EQ(model.selection(), selected);
  EXPECT_EQ(model.selectedRow(), -1);
  model.clearFilter();
  EXPECT_EQ(model.selectedRow(), 1);
  bench.deliver({session({.sequence = 3})});
  EXPECT_EQ(model.selectedRow(), 1);
  model.clearSelection();
  EXPECT_EQ(model.selectedId(), "");
  EXPECT_EQ(model.detail()->selection(), std::nullopt);
}

TEST_F(RequestsWorkspaceTest, FollowsTheNewestRowOnlyWithoutSelectionAndWhileNotPaused) {
  QSignalSpy follow(&model, &RequestsWorkspaceModel::followNewest);
  bench.deliver({session({.sequence = 1})});
  EXPECT_EQ(follow.count(), 0) << "not before the table appeared";
  model.tableAppeared();
  bench.deliver({session({.sequence = 2}), session({.sequence = 3})});
  ASSERT_EQ(follow.count(), 1);
  EXPECT_EQ(follow.at(0).at(0).toInt(), 2);

  model.selectRow(0);
  bench.deliver({session({.sequence = 4})});
  EXPECT_EQ(follow.count(), 1);
  model.clearSelection();
  model.togglePause();
  bench.deliver({session({.sequence = 5})});
  EXPECT_EQ(follow.count(), 1);
  model.togglePause();
  bench.scheduler->advance(InspectorStore::frameInterval * 2);
  ASSERT_EQ(follow.count(), 2);
  EXPECT_EQ(follow.at(1).at(0).toInt(), 4);
}

TEST_F(RequestsWorkspaceTest, IndicatorAndStatusBarFollowTheSettings) {
  EXPECT_EQ(model.text("captureLabel"), "Capturing 1 app");
  InspectorSettings settings = bench.environment.inspectorSettings();
  settings.apps.push_back(AppMatcher::path("/usr/bin/wget"));
  settings.unsecure = true;
  bench.environment.applyInspector(settings);
  EXPECT_EQ(model.text("captureLabel"), "Capturing 2 apps");
  EXPECT_TRUE(model.texts().value("unsecureVisible").toBool());
  EXPECT_EQ(model.text("exclusionText"), "Excluded: 0 servers");
  EXPECT_EQ(model.text("certificateText"), "Corvane CA state unknown");
  EXPECT_FALSE(model.texts().value("certificateMuted").toBool());
  EXPECT_EQ(model.texts().value("certificateTone").toInt(), static_cast<int>(Tone::Amber));
  EXPECT_EQ(model.texts().value("captureMarkTone").toInt(), static_cast<int>(Tone::AmberMark));
  EXPECT_EQ(model.texts().value("captureLabelTone").toInt(), static_cast<int>(Tone::Amber));
  settings.enabled = false;
  bench.environment.applyInspector(settings);
  EXPECT_EQ(model.text("captureLabel"), "Off");
  EXPECT_EQ(model.texts().value("captureMarkTone").toInt(), static_cast<int>(Tone::Secondary));
  EXPECT_EQ(model.texts().value("captureLabelTone").toInt(), static_cast<int>(Tone::Secondary));
  EXPECT_EQ(model.text("captureHelp"), "Inspector is off. Open Set Up to pick apps and start.");
  EXPECT_EQ(model.text("emptyTitle"), "Nothing captured");
}

TEST_F(RequestsWorkspaceTest, TheSidebarsHeadersAreMarkedAsHeadersAndOnlyThey) {
  bench.deliver({session({.sequence = 1}), session({.sequence = 2, .host = "db.example"})});
  int headers = 0;
  for (const QVariantMap& row : model.sidebar()->rows()) {
    const bool header = row.value("key").toString().startsWith("header:");
    EXPECT_EQ(row.value("header").toBool(), header) << row.value("key").toString().toStdString();
    headers += header ? 1 : 0;
  }
  EXPECT_EQ(headers, 2) << "programs and hosts";
}

TEST_F(RequestsWorkspaceTest, SidebarListsProgramsHostsAndRawPortsWithCounts) {
  const auto keys = [&] {
    std::vector<std::string> out;
    for (const QVariantMap& row : model.sidebar()->rows()) {
      out.push_back(row.value("key").toString().toStdString() + "=" + row.value("countText").toString().toStdString());
    }
    return out;
  };
  EXPECT_EQ(keys(), (std::vector<std::string>{"header:apps=", "all=0"}));
  InspectorSession raw = session({.sequence = 3, .host = "db.example", .status = std::nullopt});
  raw.request.reset();
  raw.remote.port = 5432;
  raw.raw = RawCapture{};
  bench.deliver({session({.sequence = 1}), session({.sequence = 2, .program = "/usr/bin/wget"}), raw});
  EXPECT_EQ(keys(), (std::vector<std::string>{"header:apps=", "all=3", "app:/usr/bin/curl=2", "app:/usr/bin/wget=1",
                                              "header:hosts=", "host:api.example.com=2", "host:db.example=1",
                                              "header:ports=", "port:5432=1"}));
  model.selectScope("port:5432");
  EXPECT_EQ(shownSequences(table), (std::vector<std::int64_t>{3}));
}

TEST_F(RequestsWorkspaceTest, HARExportOffersTheShownRowsAndNothingWithoutARequest) {
  HARExportViewModel& har = *model.harExport();
  EXPECT_FALSE(har.isEnabled());
  InspectorSession raw = session({.sequence = 2, .status = std::nullopt});
  raw.request.reset();
  raw.remote.port = 6379;
  raw.raw = RawCapture{};
  bench.deliver({session({.sequence = 1}), raw});
  EXPECT_TRUE(har.isEnabled());
  har.start();
  EXPECT_TRUE(har.isAsking());
  har.cancel();

  // Only the raw capture shown: pressing the button finds no request and asks nothing.
  model.selectScope("port:6379");
  ASSERT_EQ(table.rowCount(), 1);
  har.start();
  EXPECT_FALSE(har.isAsking());
  EXPECT_FALSE(har.isEnabled());
  model.selectScope("all");
  EXPECT_TRUE(har.isEnabled());
}

// Scope and query read the store's search index; these check its answers against matching each
// session afresh while the user types, deletes, changes scope, and while the store moves on.
class RequestsSearchTest : public ::testing::Test {
 protected:
  // What the scope and the query keep when every session of the store is judged on its own.
  std::vector<std::int64_t> judgedAfresh(const QString& scopeKey, const QString& text) {
    std::optional<InspectorScope> scope;
    if (!scopeKey.isEmpty()) scope = InspectorScope::fromKey(scopeKey.toStdString());
    const InspectorQuery::Query query = InspectorQuery::parse(text.toStdString());
    std::vector<std::int64_t> kept;
    for (const InspectorSession& s : narrow(bench.store().rows(), scope)) {
      if (query.matches(InspectorQuery::subject(s))) kept.push_back(s.sequence);
    }
    return kept;
  }
  void expectShown(const QString& scope, const QString& text, const std::vector<std::int64_t>& shown) {
    model.selectScope(scope);
    model.setFilterText(text);
    const std::string what = scope.toStdString() + " / " + text.toStdString();
    EXPECT_EQ(shownSequences(table), shown) << what;
    EXPECT_EQ(shownSequences(table), judgedAfresh(scope, text)) << what;
    EXPECT_EQ(table.rowCount(), static_cast<int>(shown.size())) << what;
    EXPECT_EQ(table.scopedCount(), static_cast<std::int64_t>(judgedAfresh(scope, {}).size())) << what;
    EXPECT_EQ(table.shownBytes(), static_cast<std::int64_t>(shown.size()) * 1000) << what;
  }

  RequestsBench bench{4};
  RequestsWorkspaceModel model{RequestsWorkspaceParts{&bench.environment, nullptr}};
  RequestTableModel& table = *model.table();
};

TEST_F(RequestsSearchTest, TypingDeletingAndScopeTogether) {
  bench.deliver(
      {session({.sequence = 1, .host = "api.github.com", .path = "/repos/caf\u00e9"}),
       session({.sequence = 2,
                .host = "\u00dcBER.example",
                .program = "/usr/bin/firefox",
                .status = 404,
                .path = "/Stra\u00dfe"}),
       session({.sequence = 3, .host = "api.github.com", .program = "/usr/bin/firefox", .status = 500}),
       session(
           {.sequence = 4, .host = "cdn.example", .signing = "org.curl", .status = 301, .path = "/na\u00efve/items"})});
  struct Step {
    QString scope;
    QString text;
    std::vector<std::int64_t> shown;
  };
  const Step steps[] = {
      // Typing: each query extends the one before.
      {"all", "it", {1, 3, 4}},
      {"all", "ite", {3, 4}},
      {"all", "item", {3, 4}},
      {"all", "items -status:500", {4}},
      // Deleting back: rows come back.
      {"all", "items -status:5", {3, 4}},
      {"all", "ite", {3, 4}},
      {"all", "", {1, 2, 3, 4}},
      // Non-ASCII both ways round.
      {"all", "CAFE", {1}},
      {"all", "caf\u00c9", {1}},
      {"all", "strasse", {2}},
      {"all", "\u00fcber OR naive", {2, 4}},
      {"all", "NA\u00cfVE", {4}},
      // Scope and query together, in either order of change.
      {"host:api.github.com", "CAFE", {1}},
      {"host:api.github.com", "status:>=400", {3}},
      {"app:/usr/bin/firefox", "status:>=400", {2, 3}},
      {"app:/usr/bin/firefox", "-stra\u00dfe", {3}},
      {"app:org.curl", "-stra\u00dfe", {4}},
      // The identifier keys the program, so its path is no scope.
      {"app:/usr/bin/curl", "", {1}},
      {"host:\u00fcber.example", "", {}},
      {"host:\u00dcBER.example", "", {2}},
      {"", "api", {1, 3}},
  };
  for (const Step& step : steps) expectShown(step.scope, step.text, step.shown);
}

TEST_F(RequestsSearchTest, UpdatesAndTheCapChangeWhatTheNextQueryFinds) {
  InspectorSession first = session({.sequence = 1, .path = "/alpha"});
  InspectorSession second = session({.sequence = 2, .path = "/beta"});
  bench.deliver({first, second, session({.sequence = 3, .path = "/gamma"})});
  expectShown("all", "path:/alp", {1});

  // An update changes the session's search text: the shown query follows it, and so does the next.
  first.request->path = "/delta";
  second.request->path = "/alpha";
  bench.deliver({first, second});
  EXPECT_EQ(shownSequences(table), (std::vector<std::int64_t>{2}));
  expectShown("all", "path:/alph", {2});
  expectShown("all", "delta", {1});

  // The cap of 4 lets the two oldest go: the next queries never find them.
  bench.deliver({session({.sequence = 4, .path = "/delta/4"}), session({.sequence = 5, .path = "/alpha/5"})});
  EXPECT_EQ(shownSequences(table), (std::vector<std::int64_t>{4}));
  expectShown("all", "path:/alph", {2, 5});
  expectShown("all", "", {2, 3, 4, 5});
  expectShown("all", "delta OR alpha", {2, 4, 5});

  // A page merged but not yet published when the query changes: the rows the table still shows
  // are judged as the store holds them now, and the page's rows follow at the frame.
  for (int i = 0; i < 20 && bench.log->fetches.empty(); ++i) bench.scheduler->advance(std::chrono::milliseconds(100));
  ASSERT_FALSE(bench.log->fetches.empty());
  InspectorSession third = bench.store().rows().at(1);
  ASSERT_EQ(third.sequence, 3);
  third.request->path = "/alpha/3";
  auto done = std::move(bench.log->fetches.front());
  bench.log->fetches.pop_front();
  bench.cursor += 10;
  done(InspectorSessionBatch{{third, session({.sequence = 6, .path = "/alpha/6"})}, bench.cursor, false});
  model.setFilterText("alpha");
  EXPECT_EQ(shownSequences(table), (std::vector<std::int64_t>{3, 5}));
  bench.scheduler->advance(InspectorStore::frameInterval * 2);
  EXPECT_EQ(shownSequences(table), (std::vector<std::int64_t>{3, 5, 6}));
  EXPECT_EQ(shownSequences(table), judgedAfresh("all", "alpha"));
  EXPECT_EQ(table.shownBytes(), 3000);
  EXPECT_EQ(table.allCount(), 4);
}

}  // namespace
}  // namespace corvane
