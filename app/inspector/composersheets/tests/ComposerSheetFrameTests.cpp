// The sheets' frame: each sheet's title and fixed size, a collection's title following renames
// and falling back for an unknown id, and the frame's "Done" and Escape on the offscreen platform.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSignalSpy>

#include "ComposerSheetsTestSupport.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/inspector/composersheets/ComposerSheetFrame.hpp"

namespace corvane {
namespace {

struct FrameCase {
  const char* title;
  ComposerSheetFrame* (*make)();
  ComposerSheetFrame::Content content;
  int width;
  int height;
};

TEST(ComposerSheetFrame, EachSheetHasItsTitleAndFixedSize) {
  const FrameCase cases[] = {
      {"Import", [] { return ComposerSheetFrame::importer(); }, ComposerSheetFrame::Content::Import, 640, 520},
      {"Environments", [] { return ComposerSheetFrame::environments(); }, ComposerSheetFrame::Content::Environments,
       720, 460},
  };
  for (const FrameCase& c : cases) {
    std::unique_ptr<ComposerSheetFrame> frame(c.make());
    EXPECT_EQ(frame->title(), QString::fromUtf8(c.title));
    EXPECT_EQ(frame->content(), c.content) << c.title;
    EXPECT_EQ(frame->sheetWidth(), c.width) << c.title;
    EXPECT_EQ(frame->sheetHeight(), c.height) << c.title;
    EXPECT_EQ(frame->doneTitle(), "Done");
  }
}

TEST(ComposerSheetFrame, TheCollectionsTitleFollowsItsNameAndFallsBackForAnUnknownID) {
  testing::SheetParts parts;
  ComposerCollection collection = parts.store.collections().front();
  std::unique_ptr<ComposerSheetFrame> frame(ComposerSheetFrame::collectionVariables(&parts.store, collection.id));
  EXPECT_EQ(frame->title(), "My requests variables");
  EXPECT_EQ(frame->sheetWidth(), 600);
  EXPECT_EQ(frame->sheetHeight(), 400);

  QSignalSpy renamed(frame.get(), &ComposerSheetFrame::titleChanged);
  collection.name = "Billing";
  parts.store.updateCollection(collection);
  EXPECT_EQ(frame->title(), "Billing variables");
  EXPECT_EQ(renamed.count(), 1);

  parts.store.newCollection("Other");
  EXPECT_EQ(renamed.count(), 1);  // another collection's change leaves the title as it is
  parts.store.deleteCollection(collection.id);
  EXPECT_EQ(frame->title(), "Collection variables");

  std::unique_ptr<ComposerSheetFrame> unknown(ComposerSheetFrame::collectionVariables(&parts.store, Uuid::random()));
  EXPECT_EQ(unknown->title(), "Collection variables");
  EXPECT_EQ(collectionVariablesTitle(nullptr, Uuid::random()), "Collection variables");
}

TEST(ComposerSheetFrame, DoneAndEscapeBothAskToCloseAndTheContentSitsUnderTheTitleBar) {
  std::unique_ptr<ComposerSheetFrame> frame(ComposerSheetFrame::importer());
  testing::ViewHarness view;
  const QByteArray qml =
      "import QtQuick\nimport Corvane.Inspector.Composersheets\n"
      "SheetFrame { required property var shown; property int closes: 0; model: shown; onDone: closes += 1\n"
      "  Rectangle { objectName: \"inside\"; width: 20; height: 20 } }\n";
  ASSERT_TRUE(view.loadData(qml, {{QStringLiteral("shown"), QVariant::fromValue<QObject*>(frame.get())}}));
  view.settle();
  EXPECT_EQ(view.property("sheetTitle", "text").toString(), "Import");
  EXPECT_EQ(view.root()->property("width").toInt(), 640);
  EXPECT_EQ(view.root()->property("height").toInt(), 520);
  auto* inside = view.find<QQuickItem>(QStringLiteral("inside"));
  auto* title = view.find<QQuickItem>(QStringLiteral("sheetTitle"));
  ASSERT_TRUE(inside && title);
  const QPointF insideAt = inside->mapToScene({0, 0});
  EXPECT_EQ(insideAt.x(), 0);
  EXPECT_GT(insideAt.y(), title->mapToScene({0, title->height()}).y());

  ASSERT_TRUE(view.click(QStringLiteral("sheetDoneButton")));
  EXPECT_EQ(view.root()->property("closes").toInt(), 1);
  view.key(Qt::Key_Escape);
  EXPECT_EQ(view.root()->property("closes").toInt(), 2);
  EXPECT_TRUE(view.warnings().isEmpty()) << view.warnings().join('\n').toStdString();
}

}  // namespace
}  // namespace corvane
