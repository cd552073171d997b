#pragma once
// The main of the benchmarks that may draw Qt Quick 3D: offscreen with Qt Quick's software renderer
// unless QT_QPA_PLATFORM names another platform (an X display: Xvfb will do), which then gets the
// OpenGL core profile 3.3 that Qt Quick 3D wants. The application lives inside main.
// (Not CORVANE_QT_BENCHMARK_MAIN: these run long, and are not run among the tests.)

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSurfaceFormat>
#include <cstdlib>
#include <string_view>

#include "QtBenchmarkMain.hpp"

namespace corvane::bench {

inline int runQuick3DBenchmarks(int argc, char** argv) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!platform || std::string_view(platform) == "offscreen") {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  } else {
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);
  }
  return runBenchmarksInApplication<QGuiApplication>(argc, argv);
}

}  // namespace corvane::bench
