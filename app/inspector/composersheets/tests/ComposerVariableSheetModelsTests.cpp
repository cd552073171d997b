// The environments and collection-variable sheets against a real store in a scratch folder: what
// each opens with, add, delete and rename written at once, the active environment untouched by
// picking, the table's edits stored whole, and a collection that is gone keeping edits in the
// sheet only.

#include <gtest/gtest.h>

#include "ComposerSheetsTestSupport.hpp"
#include "corvane/app/inspector/composersheets/CollectionVariablesSheetModel.hpp"
#include "corvane/app/inspector/composersheets/ComposerEnvironmentsSheetModel.hpp"

namespace corvane {
namespace {

QString key(const Uuid& id) { return QString::fromStdString(id.text()); }

struct Sheets : ::testing::Test {
  testing::SheetParts parts;

  // A store read afresh from the same folder: what the files hold.
  std::unique_ptr<ComposerStore> reread() {
    auto again = std::make_unique<ComposerStore>(ComposerStorage(parts.folder, parts.clock), parts.secrets);
    again->loadIfNeeded();
    return again;
  }
  void removeAllEnvironments() {
    while (!parts.store.environments().empty()) parts.store.deleteEnvironment(parts.store.environments().front().id);
  }
};

TEST_F(Sheets, WithNoEnvironmentsNothingIsPickedAndAddMakesNewAndShowsIt) {
  removeAllEnvironments();
  ComposerEnvironmentsSheetModel model(&parts.store);
  EXPECT_TRUE(model.rows().isEmpty());
  EXPECT_FALSE(model.hasDraft());
  EXPECT_FALSE(model.canDelete());
  EXPECT_EQ(model.emptyText(), "No environments yet. Add one with +.");
  EXPECT_EQ(model.variables()->rowCount(), 0);

  model.add();
  ASSERT_EQ(parts.store.environments().size(), 1U);
  EXPECT_EQ(parts.store.environments()[0].name, "New");
  EXPECT_TRUE(model.hasDraft());
  EXPECT_EQ(model.name(), "New");
  EXPECT_EQ(model.selection(), parts.store.environments()[0].id);
  model.add();
  ASSERT_EQ(parts.store.environments().size(), 2U);
  EXPECT_EQ(parts.store.environments()[1].name, "New");
  EXPECT_NE(parts.store.environments()[0].id, parts.store.environments()[1].id);
  EXPECT_EQ(model.selection(), parts.store.environments()[1].id);
  EXPECT_EQ(reread()->environments().size(), 2U);
}

TEST_F(Sheets, TheActiveEnvironmentIsPickedEvenWhenNotFirstElseTheFirst) {
  const auto& environments = parts.store.environments();
  ASSERT_GE(environments.size(), 3U);
  parts.store.setEnvironmentID(environments[2].id);
  {
    ComposerEnvironmentsSheetModel model(&parts.store);
    EXPECT_EQ(model.selection(), environments[2].id);
    EXPECT_EQ(model.name(), QString::fromStdString(environments[2].name));
    EXPECT_TRUE(model.rows()[2].toMap()[QStringLiteral("selected")].toBool());
    EXPECT_FALSE(model.rows()[0].toMap()[QStringLiteral("selected")].toBool());
  }
  parts.store.setEnvironmentID(std::nullopt);
  ComposerEnvironmentsSheetModel model(&parts.store);
  EXPECT_EQ(model.selection(), environments[0].id);
  // Picking another never makes it active.
  model.select(key(environments[1].id));
  EXPECT_EQ(model.name(), QString::fromStdString(environments[1].name));
  EXPECT_FALSE(parts.store.environmentID());
}

TEST_F(Sheets, RenamingAndEditingVariablesGoToTheStoreAndItsFileAtOnceAnEmptyNameToo) {
  ComposerEnvironmentsSheetModel model(&parts.store);
  const Uuid picked = *model.selection();
  model.setName(QStringLiteral("qa"));
  EXPECT_EQ(parts.store.environments()[0].name, "qa");
  EXPECT_EQ(model.rows()[0].toMap()[QStringLiteral("name")].toString(), "qa");
  model.setName(QString());
  EXPECT_EQ(parts.store.environments()[0].name, "");
  EXPECT_EQ(reread()->environments()[0].name, "");

  PairTableModel& table = *model.variables();
  const int before = table.rowCount();
  table.add();
  const QString row = table.data(table.index(before, 0), PairTableModel::KeyRole).toString();
  table.setName(row, QStringLiteral("apiKey"));
  table.setValue(row, QStringLiteral("k-1"));
  table.setEnabled(row, false);
  const ComposerEnvironment& stored = parts.store.environments()[0];
  ASSERT_EQ(stored.id, picked);
  ASSERT_EQ(stored.variables.size(), static_cast<std::size_t>(before + 1));
  EXPECT_EQ(stored.variables.back().name, "apiKey");
  EXPECT_EQ(stored.variables.back().value, "k-1");
  EXPECT_FALSE(stored.variables.back().enabled);
  EXPECT_EQ(reread()->environments()[0].variables, stored.variables);
  // The copy and the store agree after each edit.
  EXPECT_EQ(model.draft(), stored);
}

TEST_F(Sheets, DeletingTheActiveEnvironmentMakesTheFirstLeftActiveAndPickedAndTheLastLeavesNone) {
  const std::vector<ComposerEnvironment> environments = parts.store.environments();
  ASSERT_GE(environments.size(), 2U);
  parts.store.setEnvironmentID(environments[1].id);
  ComposerEnvironmentsSheetModel model(&parts.store);
  model.deleteSelected();
  EXPECT_EQ(parts.store.environments().size(), environments.size() - 1);
  EXPECT_EQ(parts.store.environmentID(), environments[0].id);
  EXPECT_EQ(model.selection(), environments[0].id);
  EXPECT_EQ(reread()->environmentID(), environments[0].id);

  while (model.canDelete()) model.deleteSelected();
  EXPECT_TRUE(parts.store.environments().empty());
  EXPECT_FALSE(parts.store.environmentID());
  EXPECT_FALSE(model.hasDraft());
  EXPECT_FALSE(model.selection());
  EXPECT_EQ(model.name(), "");
  EXPECT_TRUE(model.rows().isEmpty());
}

TEST_F(Sheets, ACollectionsVariablesAreStoredWholeAtEachChangeDuplicateNamesAndAll) {
  const Uuid id = parts.store.collections().front().id;
  CollectionVariablesSheetModel model(&parts.store, id);
  PairTableModel& table = *model.variables();
  EXPECT_EQ(table.rowCount(), 0);
  table.add();
  table.add();
  const QString first = table.data(table.index(0, 0), PairTableModel::KeyRole).toString();
  const QString second = table.data(table.index(1, 0), PairTableModel::KeyRole).toString();
  table.setName(first, QStringLiteral("host"));
  table.setValue(first, QStringLiteral("a.example"));
  table.setName(second, QStringLiteral("host"));
  table.setValue(second, QStringLiteral("b.example"));
  const auto& stored = parts.store.collections().front().variables;
  ASSERT_EQ(stored.size(), 2U);
  EXPECT_EQ(stored[0].value, "a.example");
  EXPECT_EQ(stored[1].value, "b.example");
  EXPECT_EQ(reread()->collections().front().variables, stored);
  table.remove(first);
  EXPECT_EQ(parts.store.collections().front().variables.size(), 1U);

  // Opened again, the sheet starts from what is stored.
  CollectionVariablesSheetModel again(&parts.store, id);
  EXPECT_EQ(again.variables()->rowCount(), 1);
}

TEST_F(Sheets, AnUnknownOrDeletedCollectionKeepsEditsInTheSheetOnly) {
  const std::vector<ComposerCollection> before = parts.store.collections();
  CollectionVariablesSheetModel unknown(&parts.store, Uuid::random());
  EXPECT_EQ(unknown.variables()->rowCount(), 0);
  unknown.variables()->add();
  EXPECT_EQ(unknown.workingCopy().size(), 1U);
  EXPECT_EQ(parts.store.collections(), before);

  parts.store.newCollection("Doomed");
  const Uuid doomed = parts.store.collections().back().id;
  CollectionVariablesSheetModel model(&parts.store, doomed);
  parts.store.deleteCollection(doomed);
  const std::vector<ComposerCollection> left = parts.store.collections();
  model.variables()->add();
  EXPECT_EQ(model.workingCopy().size(), 1U);
  EXPECT_EQ(model.variables()->rowCount(), 1);
  EXPECT_EQ(parts.store.collections(), left);
}

}  // namespace
}  // namespace corvane
