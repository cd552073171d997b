// The kit's QML module, made as every area's is (app/AppArea.cmake): the area's tests import its
// plugin, and an engine whose import path has qrc:/qt/qml finds the module.

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>
#include <memory>

namespace corvane {
namespace {

QString loadErrors(const char* source) {
  QQmlEngine engine;
  engine.addImportPath("qrc:/qt/qml");
  QQmlComponent component(&engine);
  component.setData(source, QUrl());
  if (component.isError()) return component.errorString();
  std::unique_ptr<QObject> made(component.create());
  return made ? QString() : component.errorString();
}

TEST(KitModule, AnEngineImportsCorvaneKit) {
  const QString errors = loadErrors("import QtQuick\nimport Corvane.Kit\nItem {}\n");
  EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
}

TEST(KitModule, AModuleNoAreaMakesIsNotFound) {
  const QString errors = loadErrors("import QtQuick\nimport Corvane.Nowhere\nItem {}\n");
  EXPECT_TRUE(errors.contains("Corvane.Nowhere")) << errors.toStdString();
}

}  // namespace
}  // namespace corvane
