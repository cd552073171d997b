// The program's windows: the main window's frame, the menu-bar panel with its placeholder
// content, and every symbol the application's tables give has its icon.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "ApplicationSymbols.hpp"
#include "MenuBarExtra.hpp"
#include "QtTestSupport.hpp"
#include "ViewHarness.hpp"

namespace corvane::program {
namespace {

using corvane::testing::ViewHarness;

TEST(ApplicationSymbols, EveryNameOfTheApplicationsTablesHasItsIcon) {
  const SymbolUses uses = applicationSymbolUses();
  EXPECT_GE(uses.tables().size(), 3u);
  EXPECT_TRUE(uses.unresolved().isEmpty()) << uses.unresolved().join(", ").toStdString();
}

TEST(MainWindowShell, IsTheMainWindowOfThePartsSizeAndTitle) {
  ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Program", "MainWindowShell"));
  EXPECT_EQ(view.window()->width(), 1080);
  EXPECT_EQ(view.window()->height(), 700);
  EXPECT_EQ(view.window()->title(), "Corvane");
  EXPECT_NE(view.find("contentArea"), nullptr);
}

TEST(MenuBarExtra, ThePlaceholdersButtonsOpenTheMainWindowAndQuit) {
  ViewHarness harness;
  MenuBarExtra extra(harness.engine(), harness.appearance());
  QSignalSpy open(&extra, &MenuBarExtra::openMainWindowRequested);
  QSignalSpy quit(&extra, &MenuBarExtra::quitRequested);
  ASSERT_NE(extra.panel(), nullptr);
  EXPECT_EQ(extra.panel()->width(), 320);
  extra.showPanel();
  ASSERT_TRUE(corvane::testing::processEventsUntil([&] { return extra.panel()->isExposed(); }));
  auto* button = extra.content()->findChild<QQuickItem*>("openMainWindowButton");
  ASSERT_NE(button, nullptr);
  const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
  QTest::mouseClick(extra.panel(), Qt::LeftButton, Qt::NoModifier, centre);
  EXPECT_EQ(open.count(), 1);
  EXPECT_FALSE(extra.panel()->isVisible());
  extra.quit();
  EXPECT_EQ(quit.count(), 1);
  // Offscreen there is no tray: the main window is the way in.
  EXPECT_FALSE(extra.trayAvailable());
}

TEST(MenuBarExtra, WithoutATrayThePanelGoesTopRight) {
  ViewHarness harness;
  MenuBarExtra extra(harness.engine(), harness.appearance());
  extra.showPanel();
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(extra.panel()->geometry().right(), available.right() - 8);
  EXPECT_EQ(extra.panel()->geometry().top(), available.top() + 8);
  extra.hidePanel();
}

}  // namespace
}  // namespace corvane::program
