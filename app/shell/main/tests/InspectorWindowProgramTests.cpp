// The Inspector window in the program: every way in opens the one window, and while it is on
// screen the application counts as windowed, whatever the main window does.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickWindow>

#include "Application.hpp"
#include "TempFolder.hpp"
#include "corvane/app/shell/MainThreadScheduler.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"

namespace corvane::program {
namespace {

struct InspectorWindowProgram : ::testing::Test {
  corvane::testing::TempFolder folder;
  std::unique_ptr<Application> application;

  InspectorWindowProgram() {
    Application::Settings settings;
    settings.demo = true;
    settings.screenshots = true;  // no windows at launch, no desktop portal
    settings.clock = std::make_shared<SystemClock>();
    settings.defaults = std::make_shared<UserDefaults>(folder.path() / "defaults.json", settings.clock);
    settings.mainThread = std::make_shared<MainThreadScheduler>();
    settings.executable = "/usr/bin/Corvane";
    settings.writeLine = [](const std::string&) {};
    settings.servicesWorker = std::make_shared<ThreadScheduler>("quillot.corvane.services");
    settings.removalWorker = std::make_shared<ThreadScheduler>("quillot.corvane.uninstall");
    settings.programEntries = std::make_shared<const DesktopEntryIndex>(DesktopEntryIndex::Settings{});
    application = std::make_unique<Application>(settings);
  }
  ~InspectorWindowProgram() override { application.reset(); }
};

int inspectorWindows() {
  int count = 0;
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    count += window->objectName() == QStringLiteral("inspectorWindow") ? 1 : 0;
  }
  return count;
}

TEST_F(InspectorWindowProgram, EveryWayInOpensTheOneWindowAndItsVisibilityKeepsTheApplicationWindowed) {
  AppModel& model = application->model();
  EXPECT_EQ(application->inspectorWindow(), nullptr);
  const int before = inspectorWindows();
  application->showMainWindow();
  // The application menu's command, then the model's own way (the section and the tray row).
  QObject* action = application->mainWindow()->findChild<QObject*>(QStringLiteral("openInspectorAction"));
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->property("text").toString(), "Open Inspector");
  EXPECT_EQ(action->property("shortcut").toString(), "Ctrl+Alt+I");
  ASSERT_TRUE(QMetaObject::invokeMethod(action, "trigger"));
  QQuickWindow* window = application->inspectorWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  model.openInspectorWindow();
  EXPECT_EQ(application->inspectorWindow(), window);
  EXPECT_EQ(inspectorWindows(), before + 1);
  EXPECT_TRUE(model.inspectorWindowVisible);
  // The window is the one viewer of the sessions and of their analysis, however often it opens.
  EXPECT_EQ(model.centres().inspectorStore().viewers(), 1);
  EXPECT_EQ(model.centres().inspectorAnalysis().viewers(), 1);

  // The main window goes; the Inspector window keeps the application windowed.
  application->mainWindow()->hide();
  EXPECT_FALSE(model.mainWindowVisible);
  EXPECT_TRUE(model.inspectorWindowVisible);
  window->close();
  EXPECT_FALSE(model.inspectorWindowVisible);
  EXPECT_EQ(model.centres().inspectorStore().viewers(), 0);
  EXPECT_EQ(model.centres().inspectorAnalysis().viewers(), 0);
  // Open again from nothing on screen: the same window comes back.
  model.openInspectorWindow();
  EXPECT_EQ(application->inspectorWindow(), window);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(model.inspectorWindowVisible);
  window->hide();
}

}  // namespace
}  // namespace corvane::program
