// Runs the application's tests under a QCoreApplication, so models, timers and queued calls work
// as they do in the application: the test body runs on the main thread.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>

int main(int argc, char** argv) {
  // No screen in CI; set before Qt starts so later views tests render offscreen too.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
