// The sheets' views offscreen over a real store: the import sheet's button following the typed
// command and its green import line above the red failure, and the environments sheet's list,
// its delete button and its empty side as the user picks, adds and deletes.

#include <gtest/gtest.h>

#include <QQuickItem>

#include "ComposerSheetsTestSupport.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/inspector/composer/CollectionExport.hpp"
#include "corvane/app/inspector/composersheets/ComposerEnvironmentsSheetModel.hpp"
#include "corvane/app/inspector/composersheets/ComposerImportSheetModel.hpp"
#include "corvane/app/inspector/composersheets/ComposerSheetFrame.hpp"

#include <fstream>

namespace corvane {
namespace {

// The sheet's view in its frame, at the frame's size.
bool loadSheet(testing::ViewHarness& view, const char* type, ComposerSheetFrame* frame, QObject* model) {
  const QByteArray qml = QByteArray(
                             "import QtQuick\nimport Corvane.Inspector.Composersheets\n"
                             "SheetFrame { required property var frameModel; required property var shown;\n"
                             "  model: frameModel\n  ") +
                         type + " { anchors.fill: parent; model: shown } }\n";
  if (!view.loadData(qml, {{QStringLiteral("frameModel"), QVariant::fromValue<QObject*>(frame)},
                           {QStringLiteral("shown"), QVariant::fromValue(model)}})) {
    return false;
  }
  view.window()->resize(frame->sheetWidth(), frame->sheetHeight());
  view.settle();
  return true;
}

TEST(ComposerSheetsView, TheImportButtonFollowsTheCommandAndTheImportShowsAboveTheFailure) {
  testing::SheetParts parts;
  std::unique_ptr<ComposerSheetFrame> frame(ComposerSheetFrame::importer());
  int dismissals = 0;
  ComposerImportSheetModel model(&parts.store, nullptr, [&] { ++dismissals; });
  testing::ViewHarness view;
  ASSERT_TRUE(loadSheet(view, "ComposerImportSheet", frame.get(), &model));
  EXPECT_FALSE(view.property("importOpenButton", "enabled").toBool());
  EXPECT_FALSE(view.property("importImported", "visible").toBool());
  EXPECT_FALSE(view.property("importError", "visible").toBool());
  view.find("codeEditorInput")->forceActiveFocus();
  view.type("  \n ");
  EXPECT_FALSE(view.property("importOpenButton", "enabled").toBool());
  view.type("curl 'x");
  EXPECT_TRUE(view.property("importOpenButton", "enabled").toBool());

  ComposerCollection own;
  own.name = "Billing";
  const std::filesystem::path file = parts.temp.path() / "billing.json";
  std::ofstream(file, std::ios::binary) << CollectionExport{.collection = own}.encoded();
  model.importFile(file.string());
  ASSERT_TRUE(view.click("importOpenButton"));
  EXPECT_EQ(dismissals, 0);
  EXPECT_EQ(view.property("importImported", "text").toString(), "Imported Billing");
  EXPECT_EQ(view.property("importError", "text").toString(), "A quote in the command is not closed.");
  view.grabImage();  // laid out as drawn
  auto* imported = view.find<QQuickItem>("importImported");
  auto* error = view.find<QQuickItem>("importError");
  ASSERT_TRUE(imported && error);
  EXPECT_TRUE(imported->isVisible() && error->isVisible());
  EXPECT_LT(imported->mapToScene({0, 0}).y(), error->mapToScene({0, 0}).y());
  EXPECT_TRUE(view.warnings().isEmpty()) << view.warnings().join('\n').toStdString();
}

TEST(ComposerSheetsView, TheEnvironmentsListPicksAddsAndDeletesDownToTheEmptySide) {
  testing::SheetParts parts;
  while (parts.store.environments().size() > 1) parts.store.deleteEnvironment(parts.store.environments().back().id);
  std::unique_ptr<ComposerSheetFrame> frame(ComposerSheetFrame::environments());
  ComposerEnvironmentsSheetModel model(&parts.store);
  testing::ViewHarness view;
  ASSERT_TRUE(loadSheet(view, "ComposerEnvironmentsSheet", frame.get(), &model));
  EXPECT_FALSE(view.property("environmentEmpty", "visible").toBool());
  EXPECT_TRUE(view.property("environmentDelete", "enabled").toBool());

  ASSERT_TRUE(view.click("environmentAdd"));
  ASSERT_EQ(parts.store.environments().size(), 2U);
  EXPECT_EQ(model.selection(), parts.store.environments()[1].id);
  ASSERT_TRUE(view.click("environmentRow_0"));
  EXPECT_EQ(model.selection(), parts.store.environments()[0].id);
  EXPECT_FALSE(parts.store.environmentID() == parts.store.environments()[1].id);

  ASSERT_TRUE(view.click("environmentDelete"));
  ASSERT_TRUE(view.click("environmentDelete"));
  EXPECT_TRUE(parts.store.environments().empty());
  EXPECT_TRUE(view.property("environmentEmpty", "visible").toBool());
  EXPECT_EQ(view.property("environmentEmpty", "text").toString(), "No environments yet. Add one with +.");
  EXPECT_FALSE(view.property("environmentDelete", "enabled").toBool());
  EXPECT_EQ(view.find("environmentRow_0"), nullptr);
  EXPECT_TRUE(view.warnings().isEmpty()) << view.warnings().join('\n').toStdString();
}

}  // namespace
}  // namespace corvane
