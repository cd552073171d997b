// Runs the application's tests under a QApplication on the offscreen platform, so models, timers,
// queued calls and views work as they do in the application: the test body runs on the main
// thread, and Qt Quick draws with its software renderer, so views can be grabbed without a GPU.

#include <gtest/gtest.h>

#include <QApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Each test process keeps the application's files (group folder, settings, caches) in a folder
// of its own, never in the user's: tests run in parallel, and a model started by one must not
// read or rebuild what another wrote.
std::filesystem::path ownDataFolders() {
  std::string pattern = (std::filesystem::temp_directory_path() / "corvane-app-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  const std::filesystem::path folder = pattern;
  for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
    const std::filesystem::path place = folder / name;
    std::filesystem::create_directories(place);
    ::setenv(name, place.c_str(), 1);
  }
  return folder;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path dataFolders = ownDataFolders();
  // No screen in CI; set before Qt starts so views render offscreen too.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The views' tests and pictures never depend on the desktop's appearance.
  unsetenv("CORVANE_APPEARANCE");
  ::testing::InitGoogleTest(&argc, argv);
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QApplication application(argc, argv);
  const int status = RUN_ALL_TESTS();
  std::error_code ignored;
  if (!dataFolders.empty()) std::filesystem::remove_all(dataFolders, ignored);
  // Ends here, without tearing Qt down: a reply that came after its test still sits in the event
  // queue, and Qt deletes such events with the queue's lock held, so the last reference it holds
  // to an object with posted events of its own (a scheduler) would wait on that lock for ever.
  std::fflush(nullptr);
  std::_Exit(status);
}
