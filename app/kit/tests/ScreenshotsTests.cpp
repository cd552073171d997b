// The screenshot run: each registered screen is rendered to <folder>/<name>.png in its
// appearance; a blank picture or a screen that does not load is a problem.

#include <gtest/gtest.h>

#include <QImage>
#include <QQuickWindow>
#include <QTemporaryDir>

#include "corvane/app/kit/Appearance.hpp"
#include "corvane/app/kit/KitEngine.hpp"
#include "corvane/app/kit/QmlWarnings.hpp"
#include "corvane/app/kit/Screenshots.hpp"

namespace corvane {
namespace {

TEST(Screenshots, ABlankPictureIsAllOneColour) {
  QImage image(8, 8, QImage::Format_ARGB32);
  image.fill(Qt::white);
  EXPECT_TRUE(isBlank(image));
  EXPECT_TRUE(isBlank(QImage()));
  image.setPixelColor(7, 7, Qt::black);
  EXPECT_FALSE(isBlank(image));
}

struct Stage {
  QmlWarnings warnings;
  QQmlEngine engine;
  Appearance appearance{Appearance::Inputs{nullptr, nullptr, [] { return std::optional<std::string>(); }}};
  QmlView view{engine};
  ScreenStage stage{engine, appearance, view};
  Stage() {
    warnings.watch(engine);
    kit::prepareEngine(engine, &appearance);
  }
};

Screen symbolScreen(const QString& name, bool dark) {
  return {name, AppearanceValues{.dark = dark}, [](ScreenStage& stage) -> QQuickWindow* {
            const bool made = stage.view.loadData(
                "import QtQuick\nimport Corvane.Kit\nRectangle { width: 64; height: 64; color: Colors.window\n"
                "  SymbolImage { anchors.centerIn: parent; name: \"gearshape\"; size: 32 } }\n",
                QUrl("file:///screens/Symbol.qml"));
            return made ? stage.view.window() : nullptr;
          }};
}

TEST(Screenshots, RendersEachScreenInItsAppearance) {
  Stage stage;
  QTemporaryDir folder;
  ScreenRegistry registry;
  registry.add(symbolScreen("gear-light", false)).add(symbolScreen("gear-dark", true));
  QStringList said;
  const ScreenshotResult result =
      renderScreens(registry, stage.stage, folder.filePath("out"), [&said](const QString& file) { said.append(file); });
  EXPECT_TRUE(result.problems.isEmpty()) << result.problems.join('\n').toStdString();
  ASSERT_EQ(result.written.size(), 2);
  EXPECT_EQ(said, result.written);
  const QImage light(folder.filePath("out/gear-light.png"));
  const QImage dark(folder.filePath("out/gear-dark.png"));
  ASSERT_EQ(light.size(), QSize(64, 64));
  EXPECT_GT(light.pixelColor(0, 0).lightness(), 200);
  EXPECT_LT(dark.pixelColor(0, 0).lightness(), 60);
  EXPECT_FALSE(stage.appearance.dark());
  EXPECT_TRUE(stage.warnings.isEmpty()) << stage.warnings.all().join('\n').toStdString();
}

TEST(Screenshots, TwoScreensOfOneNameAreAProblem) {
  Stage stage;
  QTemporaryDir folder;
  ScreenRegistry registry;
  registry.add(symbolScreen("gear", false)).add(symbolScreen("gear-dark", true)).add(symbolScreen("gear", true));
  const ScreenshotResult result = renderScreens(registry, stage.stage, folder.path(), {});
  ASSERT_EQ(result.problems.size(), 1);
  EXPECT_TRUE(result.problems[0].contains("Two screens are named gear")) << result.problems[0].toStdString();
}

TEST(Screenshots, ABlankOrMissingScreenIsAProblem) {
  Stage stage;
  QTemporaryDir folder;
  ScreenRegistry registry;
  registry.add({"blank", {}, [](ScreenStage& stage) -> QQuickWindow* {
                  return stage.view.loadData("import QtQuick\nRectangle { width: 40; height: 40; color: \"grey\" }\n",
                                             QUrl("file:///screens/Blank.qml"))
                             ? stage.view.window()
                             : nullptr;
                }});
  registry.add({"broken", {}, [](ScreenStage& stage) -> QQuickWindow* {
                  return stage.view.loadData("import QtQuick\nRectangle { noSuchProperty: 1 }\n",
                                             QUrl("file:///screens/Broken.qml"))
                             ? stage.view.window()
                             : nullptr;
                }});
  const ScreenshotResult result = renderScreens(registry, stage.stage, folder.path(), {});
  EXPECT_TRUE(result.written.isEmpty());
  ASSERT_EQ(result.problems.size(), 2);
  EXPECT_TRUE(result.problems[0].contains("blank"));
  EXPECT_TRUE(result.problems[1].contains("broken"));
  stage.warnings.take();
}

}  // namespace
}  // namespace corvane
