// Runs the application's tests under a QApplication on the offscreen platform, so models, timers,
// queued calls and views work as they do in the application: the test body runs on the main
// thread, and Qt Quick draws with its software renderer, so views can be grabbed without a GPU.

#include <gtest/gtest.h>

#include <QApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <cstdlib>

int main(int argc, char** argv) {
  // No screen in CI; set before Qt starts so views render offscreen too.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The views' tests and pictures never depend on the desktop's appearance.
  unsetenv("CORVANE_APPEARANCE");
  ::testing::InitGoogleTest(&argc, argv);
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
