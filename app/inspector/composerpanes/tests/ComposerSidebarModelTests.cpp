#include <gtest/gtest.h>

#include <QSignalSpy>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ComposerPanesTestSupport.hpp"
#include "corvane/app/inspector/composerpanes/ComposerSidebarModel.hpp"

namespace corvane {
namespace {

using Kind = ComposerSidebarRowKind;
using Action = ComposerSidebarModel::Action;

// "kind:title" per row, with "*" on a selected request.
std::vector<std::string> outline(const ComposerSidebarModel& model) {
  std::vector<std::string> out;
  for (const auto& row : model.rowsShown()) {
    std::string kind;
    switch (row.kind) {
      case Kind::section: kind = "section"; break;
      case Kind::collection: kind = "collection"; break;
      case Kind::folder: kind = "folder"; break;
      case Kind::request: kind = "request"; break;
      case Kind::hint: kind = "hint"; break;
      case Kind::historyEmpty: kind = "empty"; break;
      case Kind::history: kind = "history"; break;
    }
    out.push_back(kind + ":" + row.title + (row.selected ? "*" : ""));
  }
  return out;
}

int rowOf(const ComposerSidebarModel& model, Kind kind, const std::string& title) {
  const auto& rows = model.rowsShown();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].kind == kind && rows[i].title == title) return static_cast<int>(i);
  }
  ADD_FAILURE() << "no row " << title;
  return -1;
}

class ComposerSidebarTest : public ::testing::Test {
 protected:
  testing::ComposerParts parts;
  ComposerStore& store = parts.store;
  ComposerSidebarModel model{&parts.store};
  std::vector<std::pair<ComposerPaneSheet, std::optional<Uuid>>> sheets;

  void SetUp() override {
    model.setSheetRequest([this](ComposerPaneSheet sheet, std::optional<Uuid> id) { sheets.emplace_back(sheet, id); });
  }

  // A collection "Users API" with a folder "Admin" holding one request, a folder "Empty" and one
  // top-level request.
  Uuid addUsersCollection() {
    store.newCollection("Users API");
    ComposerCollection collection = store.collections().back();
    ComposerFolder admin;
    admin.name = "Admin";
    admin.requests.push_back(testing::namedRequest("Remove user", "DELETE"));
    ComposerFolder empty;
    empty.name = "Empty";
    collection.folders = {admin, empty};
    collection.requests.push_back(testing::namedRequest("List users"));
    store.updateCollection(collection);
    model.flush();
    return collection.id;
  }
};

TEST_F(ComposerSidebarTest, AFreshStoreShowsItsEmptyCollectionAndNoHistory) {
  EXPECT_EQ(outline(model), (std::vector<std::string>{"section:Collections", "collection:My requests",
                                                      "hint:Save a request here with Ctrl+S.", "section:History",
                                                      "empty:Requests you send show here."}));
  EXPECT_TRUE(model.rowsShown().front().showsAdd);
  EXPECT_FALSE(model.rowsShown()[3].showsClear);
  // Deleting the last collection leaves an empty "My requests".
  model.perform(1, Action::deleteCollection);
  model.flush();
  ASSERT_EQ(store.collections().size(), 1U);
  EXPECT_EQ(outline(model)[1], "collection:My requests");
}

TEST_F(ComposerSidebarTest, TreeShowsFoldersThenRequestsWithHintsOnlyForEmptyCollections) {
  addUsersCollection();
  const auto rows = outline(model);
  const std::vector<std::string> usersPart(rows.begin() + 3, rows.begin() + 8);
  EXPECT_EQ(usersPart, (std::vector<std::string>{"collection:Users API", "folder:Admin", "request:Remove user",
                                                 "folder:Empty", "request:List users"}));
  const auto& shown = model.rowsShown();
  EXPECT_EQ(shown[3].indent, 14);
  EXPECT_EQ(shown[4].indent, 26);
  EXPECT_EQ(shown[5].indent, 44);
  EXPECT_EQ(shown[5].badge, "DEL");
  EXPECT_EQ(shown[7].indent, 30);
  EXPECT_EQ(rows[8], "section:History");

  // Requests only in folders: no hint either.
  ComposerCollection moved = store.collections().back();
  moved.requests.clear();
  store.updateCollection(moved);
  model.flush();
  const auto after = outline(model);
  EXPECT_EQ(after[7], "section:History");
  EXPECT_EQ(std::count(after.begin(), after.end(), "hint:Save a request here with Ctrl+S."), 1);
}

TEST_F(ComposerSidebarTest, CollapsingKeepsTheFoldersOwnState) {
  addUsersCollection();
  model.activate(rowOf(model, Kind::folder, "Admin"));
  EXPECT_FALSE(model.rowsShown()[static_cast<std::size_t>(rowOf(model, Kind::folder, "Admin"))].expanded);
  model.activate(rowOf(model, Kind::collection, "Users API"));
  auto rows = outline(model);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "folder:Admin"), 0);
  model.activate(rowOf(model, Kind::collection, "Users API"));
  rows = outline(model);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "folder:Admin"), 1);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "request:Remove user"), 0);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "request:List users"), 1);
}

TEST_F(ComposerSidebarTest, SelectionFollowsTheDraftsSource) {
  addUsersCollection();
  model.activate(rowOf(model, Kind::request, "List users"));
  model.flush();
  EXPECT_EQ(store.draft().name, "List users");
  EXPECT_TRUE(model.rowsShown()[static_cast<std::size_t>(rowOf(model, Kind::request, "List users"))].selected);

  // Two new drafts: neither is in the tree, and nothing is selected.
  const std::size_t before = model.rowsShown().size();
  model.newRequest();
  model.newRequest();
  model.flush();
  EXPECT_EQ(model.rowsShown().size(), before);
  for (const auto& row : model.rowsShown()) EXPECT_FALSE(row.selected);
  EXPECT_EQ(store.draft().name, "New request");

  // "New Request Here" on a folder: the row appears at its end, selected, saved.
  model.perform(rowOf(model, Kind::folder, "Admin"), Action::newRequestHere);
  model.flush();
  const int admin = rowOf(model, Kind::folder, "Admin");
  EXPECT_EQ(outline(model)[static_cast<std::size_t>(admin + 2)], "request:New request*");
  EXPECT_EQ(store.collections().back().folders[0].requests.back().name, "New request");
}

TEST_F(ComposerSidebarTest, ArrowMenuMakesEachKindsDraft) {
  const std::pair<int, const char*> cases[] = {
      {0, "New request"}, {1, "New GraphQL query"}, {2, "New WebSocket"}, {3, "New gRPC call"}};
  for (const auto& [index, name] : cases) {
    model.newRequestOfKind(index);
    EXPECT_EQ(store.draft().name, name);
    EXPECT_FALSE(store.draftSourceID());
  }
  ASSERT_EQ(model.kindRows().size(), 4);
  EXPECT_EQ(model.kindRows()[3].toMap()["title"].toString(), "gRPC (not supported yet)");
}

TEST_F(ComposerSidebarTest, RenamingTrimsAndBlankNamesChangeNothing) {
  addUsersCollection();
  model.activate(rowOf(model, Kind::request, "List users"));
  model.flush();

  struct Case {
    Kind kind;
    const char* from;
    const char* typed;
    const char* shown;
  };
  const Case cases[] = {
      {Kind::request, "List users", " \tAll users\t ", "All users"},
      {Kind::collection, "Users API", "  People API ", "People API"},
      {Kind::folder, "Admin", "Admins", "Admins"},
      {Kind::folder, "Admins", "   ", "Admins"},
  };
  for (const Case& c : cases) {
    QSignalSpy renaming(&model, &ComposerSidebarModel::renamingChanged);
    model.perform(rowOf(model, c.kind, c.from), Action::rename);
    EXPECT_TRUE(model.renaming());
    EXPECT_EQ(model.newName().toStdString(), c.from);
    model.setNewName(QString::fromUtf8(c.typed));
    model.applyRename();
    model.flush();
    EXPECT_FALSE(model.renaming());
    EXPECT_EQ(renaming.count(), 2);
    EXPECT_GE(rowOf(model, c.kind, c.shown), 0) << c.typed;
  }
  // The draft follows the rename of its source, and its row stays selected through all of them.
  EXPECT_EQ(store.draft().name, "All users");
  EXPECT_TRUE(model.rowsShown()[static_cast<std::size_t>(rowOf(model, Kind::request, "All users"))].selected);
}

TEST_F(ComposerSidebarTest, ChangesUpdateRowsInPlaceWithoutAReset) {
  addUsersCollection();
  QSignalSpy resets(model.rows(), &QAbstractItemModel::modelReset);
  QSignalSpy inserted(model.rows(), &QAbstractItemModel::rowsInserted);
  QSignalSpy changed(model.rows(), &QAbstractItemModel::dataChanged);
  const Uuid id = store.collections().back().requests[0].id;
  store.renameRequest(id, "Users");
  model.flush();
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(inserted.count(), 0);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].toModelIndex().row(), rowOf(model, Kind::request, "Users"));
}

TEST_F(ComposerSidebarTest, DuplicatesAddCopyAndFolderDeletionLeavesTheDraft) {
  addUsersCollection();
  model.perform(rowOf(model, Kind::request, "List users"), Action::duplicate);
  model.flush();
  model.perform(rowOf(model, Kind::request, "List users"), Action::duplicate);
  model.flush();
  auto rows = outline(model);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "request:List users copy"), 2);
  model.perform(rowOf(model, Kind::request, "List users copy"), Action::duplicate);
  model.flush();
  rows = outline(model);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "request:List users copy copy"), 1);

  model.activate(rowOf(model, Kind::request, "Remove user"));
  model.flush();
  const auto source = store.draftSourceID();
  model.perform(rowOf(model, Kind::folder, "Admin"), Action::deleteFolder);
  model.flush();
  rows = outline(model);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "folder:Admin"), 0);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "request:Remove user*"), 0);
  EXPECT_EQ(store.draft().name, "Remove user");
  EXPECT_EQ(store.draftSourceID(), source);

  model.perform(rowOf(model, Kind::request, "List users"), Action::deleteRequest);
  model.flush();
  rows = outline(model);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "request:List users"), 0);
}

TEST_F(ComposerSidebarTest, MenusAskForSheetsAndFolders) {
  const Uuid users = addUsersCollection();
  model.openImport();
  model.perform(rowOf(model, Kind::collection, "Users API"), Action::variables);
  ASSERT_EQ(sheets.size(), 2U);
  EXPECT_EQ(sheets[0], std::make_pair(ComposerPaneSheet::importer, std::optional<Uuid>()));
  EXPECT_EQ(sheets[1], std::make_pair(ComposerPaneSheet::collectionVariables, std::optional<Uuid>(users)));

  model.perform(rowOf(model, Kind::collection, "Users API"), Action::newFolder);
  model.flush();
  EXPECT_EQ(store.collections().back().folders.back().name, "New folder");
  model.newCollection();
  model.newCollection();
  model.flush();
  auto rows = outline(model);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "collection:New collection"), 2);
}

TEST_F(ComposerSidebarTest, HistoryRowsReopenTheirRequestAndClearEmptiesThem) {
  addUsersCollection();
  const ComposerRequest saved = store.collections().back().requests[0];
  ComposerRunOutcome ok;
  ok.response = ComposerResponse{};
  ok.response->status = 404;
  store.addHistory(saved, ok, std::nullopt);
  ComposerRequest unsaved = testing::namedRequest("scratch", "POST");
  ComposerRunOutcome failed;
  failed.error = "Connection refused";
  store.addHistory(unsaved, failed, std::nullopt);
  model.flush();

  const auto& rows = model.rowsShown();
  const int first = rowOf(model, Kind::section, "History") + 1;
  const auto& newest = rows[static_cast<std::size_t>(first)];
  EXPECT_EQ(newest.kind, Kind::history);
  EXPECT_EQ(newest.badge, "POST");
  EXPECT_EQ(newest.title, "api.example/scratch");
  EXPECT_EQ(newest.help, "https://api.example/scratch");
  EXPECT_TRUE(newest.failed);
  EXPECT_TRUE(newest.summary.ends_with("  Connection refused"));
  EXPECT_TRUE(rows[static_cast<std::size_t>(first - 1)].showsClear);

  // The older entry's request is still saved: reopening it selects its row.
  model.activate(first + 1);
  model.flush();
  EXPECT_EQ(store.draftSourceID(), saved.id);
  EXPECT_TRUE(model.rowsShown()[static_cast<std::size_t>(rowOf(model, Kind::request, "List users"))].selected);
  ASSERT_TRUE(store.outcome());
  EXPECT_EQ(store.outcome()->response->status, 404);
  // The unsaved one opens as a draft that selects nothing.
  model.activate(first);
  model.flush();
  for (const auto& row : model.rowsShown()) EXPECT_FALSE(row.selected);

  model.clearHistory();
  model.flush();
  EXPECT_TRUE(store.history().empty());
  EXPECT_EQ(outline(model).back(), "empty:Requests you send show here.");
  EXPECT_TRUE(std::filesystem::is_empty(store.storage().historyFolder()));
}

TEST_F(ComposerSidebarTest, ExportProposesACleanNameAndWritesTheFile) {
  std::vector<std::string> proposed;
  std::optional<std::string> answer;
  model.setSavePanel([&](const std::string& name) {
    proposed.push_back(name);
    return answer;
  });
  store.newCollection("Team/API");
  model.flush();
  const int team = rowOf(model, Kind::collection, "Team/API");

  // Cancelling the dialog writes nothing and says nothing.
  model.perform(team, Action::exportCollection);
  ASSERT_EQ(proposed.size(), 1U);
  EXPECT_EQ(proposed[0], "Team API.corvane-collection.json");
  EXPECT_TRUE(model.exportError().isEmpty());

  const auto target = parts.temp.path() / "out.json";
  answer = target.string();
  model.perform(team, Action::exportCollection);
  EXPECT_TRUE(model.exportError().isEmpty());
  // Only the owner may read it: a collection holds its requests' headers.
  EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::ifstream in(target);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("\"corvane.collection\""), std::string::npos);
  EXPECT_NE(text.str().find("Team/API"), std::string::npos);

  // A folder that does not exist: the write fails and says so.
  QSignalSpy told(&model, &ComposerSidebarModel::exportChanged);
  answer = (parts.temp.path() / "missing" / "x.json").string();
  model.perform(team, Action::exportCollection);
  EXPECT_EQ(told.count(), 1);
  EXPECT_TRUE(model.exportError().contains("x.json"));
  model.dismissExportError();
  EXPECT_TRUE(model.exportError().isEmpty());

  ComposerCollection unnamed = store.collections().back();
  unnamed.name = "";
  store.updateCollection(unnamed);
  model.flush();
  answer.reset();
  model.perform(rowOf(model, Kind::collection, ""), Action::exportCollection);
  EXPECT_EQ(proposed.back(), "export.corvane-collection.json");
}

}  // namespace
}  // namespace corvane
