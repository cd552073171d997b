// The view test harness: it loads a view with its model, finds, clicks, types, grabs, and fails a
// test on any QML warning or error.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QObject>
#include <QQuickItem>
#include <QTemporaryDir>

#include "ViewHarness.hpp"
#include "corvane/app/kit/Palette.hpp"

namespace corvane::testing {
namespace {

class ProbeModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString title READ title CONSTANT)
 public:
  QString title() const { return QStringLiteral("Probe title"); }
};

const QString probeFile = QStringLiteral(CORVANE_TEST_DATA_DIR "/HarnessProbe.qml");

TEST(ViewHarness, LoadsAFileWithItsRequiredModelAndFindsItemsByName) {
  ProbeModel model;
  ViewHarness view;
  ASSERT_TRUE(view.loadFile(probeFile, {{"model", QVariant::fromValue(static_cast<QObject*>(&model))}}));
  ASSERT_NE(view.find("titleText"), nullptr);
  EXPECT_EQ(view.property("titleText", "text").toString(), "Probe title");
  EXPECT_EQ(view.find("noSuchItem"), nullptr);
  EXPECT_EQ(view.window()->width(), 320);
}

TEST(ViewHarness, ClicksAtTheItemsCentre) {
  ProbeModel model;
  ViewHarness view;
  ASSERT_TRUE(view.loadFile(probeFile, {{"model", QVariant::fromValue(static_cast<QObject*>(&model))}}));
  EXPECT_TRUE(view.click("countButton"));
  EXPECT_TRUE(view.click("countButton"));
  EXPECT_EQ(view.root()->property("clicks").toInt(), 2);
}

TEST(ViewHarness, TypesIntoTheFocusedField) {
  ProbeModel model;
  ViewHarness view;
  ASSERT_TRUE(view.loadFile(probeFile, {{"model", QVariant::fromValue(static_cast<QObject*>(&model))}}));
  ASSERT_TRUE(view.click("nameField"));
  view.type("hello");
  view.key(Qt::Key_Backspace);
  EXPECT_EQ(view.property("nameField", "text").toString(), "hell");
}

TEST(ViewHarness, GrabsAPictureToAFile) {
  QTemporaryDir folder;
  ProbeModel model;
  ViewHarness view;
  ASSERT_TRUE(view.loadFile(probeFile, {{"model", QVariant::fromValue(static_cast<QObject*>(&model))}}));
  const QString file = view.grab(folder.filePath("probe.png"));
  ASSERT_FALSE(file.isEmpty());
  const QImage picture(file);
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.width(), 320);
  EXPECT_EQ(picture.height(), 160);
  // Not blank: the button and the texts are drawn on the white background.
  bool drawn = false;
  for (int y = 0; y < picture.height() && !drawn; ++y) {
    for (int x = 0; x < picture.width() && !drawn; ++x) drawn = picture.pixelColor(x, y) != QColor(Qt::white);
  }
  EXPECT_TRUE(drawn);
}

TEST(ViewHarness, LoadsATypeOfAModuleWithTheKitInstalled) {
  ViewHarness view(AppearanceValues{.dark = true});
  ASSERT_TRUE(view.load("Corvane.Kit", "SymbolImage", {{"name", "gearshape"}, {"size", 48}}));
  const QImage picture = view.grabImage();
  ASSERT_EQ(picture.width(), 48);
  // The gear is drawn in the dark appearance's text colour.
  const QColor text = Palette::textFor(AppearanceValues{.dark = true});
  int inText = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const QColor pixel = picture.pixelColor(x, y);
      if (pixel.alpha() == 255 && qAbs(pixel.red() - text.red()) < 8 && qAbs(pixel.blue() - text.blue()) < 8) ++inText;
    }
  }
  EXPECT_GT(inText, 20);
}

TEST(ViewHarness, CollectsQmlWarnings) {
  ViewHarness view;
  ASSERT_TRUE(
      view.loadData("import QtQuick\nItem { width: 10; height: 10\n"
                    "  Component.onCompleted: console.warn('probe warning') }\n"));
  const QStringList warnings = view.takeWarnings();
  ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
  EXPECT_TRUE(warnings.first().contains("probe warning"));
  EXPECT_TRUE(view.warnings().isEmpty());
}

TEST(ViewHarness, CollectsTheEnginesErrors) {
  ViewHarness view;
  ASSERT_TRUE(view.loadData("import QtQuick\nItem { width: nowhere.width; height: 10 }\n"));
  const QStringList warnings = view.takeWarnings();
  ASSERT_FALSE(warnings.isEmpty());
  EXPECT_TRUE(warnings.join('\n').contains("nowhere")) << warnings.join('\n').toStdString();
}

TEST(ViewHarness, AQmlWarningFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(
      {
        ViewHarness view;
        view.loadData(
            "import QtQuick\nItem { width: 10; height: 10\n"
            "  Component.onCompleted: console.warn('left unexpected') }\n");
      },
      "QML warning");
}

TEST(ViewHarness, AViewThatDoesNotLoadFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(
      {
        ViewHarness view;
        view.loadData("import QtQuick\nItem { notAProperty: 1 }\n");
        view.takeWarnings();
      },
      "did not load");
}

TEST(ViewHarness, AMissingRequiredPropertyFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(
      {
        ViewHarness view;
        view.loadFile(probeFile);
        view.takeWarnings();
      },
      "did not load");
}

TEST(ViewHarness, ClickingAMissingItemFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(
      {
        ViewHarness view;
        view.loadData("import QtQuick\nItem { width: 10; height: 10 }\n");
        view.click("nothing");
      },
      "no item named");
}

}  // namespace
}  // namespace corvane::testing

#include "ViewHarnessTests.moc"
