#pragma once

// The main of the benchmarks that need a Qt application: the application lives inside main, so it
// ends before the program's statics. A static application is destroyed after Qt Quick's own
// clean-up has run and crashes at exit.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QQuickWindow>
#include <cstdlib>
#include <type_traits>

namespace corvane::bench {

// The benchmarks, run inside an application made here on the platform already chosen.
template <typename Application>
int runBenchmarksInApplication(int argc, char** argv) {
  Application application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

template <typename Application>
int runQtBenchmarks(int argc, char** argv) {
  if constexpr (std::is_base_of_v<QGuiApplication, Application>) {
    // Offscreen with Qt Quick's software renderer: what a machine without a display runs.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  }
  return runBenchmarksInApplication<Application>(argc, argv);
}

}  // namespace corvane::bench

#define CORVANE_QT_BENCHMARK_MAIN(Application) \
  int main(int argc, char** argv) { return corvane::bench::runQtBenchmarks<Application>(argc, argv); }
