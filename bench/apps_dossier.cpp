// The program dossier of a 100 MB program, read as the dossier view reads it (its model, this
// machine's records, the read on a worker thread): the time to the shown dossier, and the longest
// the main thread was held while the read ran, between two runs of a zero-time timer: as the main
// thread's own processor time (main_thread_hold_ms, the bound is 5 ms) and as wall time
// (main_thread_gap_ms, which also counts the moments a busy machine gave the thread no processor).

#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "corvane/app/apps/AppDossierViewModel.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

double threadMilliseconds() {
  struct ::timespec now {};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// A copy of curl grown to 100 MB with incompressible bytes: an ELF program as large as a browser.
fs::path bigProgram() {
  static const fs::path path = [] {
    const fs::path file = fs::temp_directory_path() / ("corvane-bench-dossier-" + std::to_string(::getpid()));
    std::ifstream in("/usr/bin/curl", std::ios::binary);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    std::mt19937_64 random(7);
    std::vector<std::uint64_t> block(1 << 17);
    while (static_cast<std::uint64_t>(out.tellp()) < (std::uint64_t{100} << 20)) {
      for (auto& word : block) word = random();
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
    return file;
  }();
  return path;
}

void BM_DossierReadOfA100MBProgram(benchmark::State& state) {
  const QString path = QString::fromStdString(bigProgram().string());
  double longestHold = 0, longestGap = 0;
  for (auto _ : state) {
    // A model of its own each pass: no digest is kept from the pass before.
    AppDossierViewModel model(path, true);
    QElapsedTimer sinceTick;
    double passHold = 0, passGap = 0, lastCpu = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      const double cpu = threadMilliseconds();
      passHold = std::max(passHold, cpu - lastCpu);
      passGap = std::max(passGap, sinceTick.nsecsElapsed() / 1e6);
      lastCpu = cpu;
      sinceTick.restart();
    });
    QEventLoop loop;
    QObject::connect(&model, &AppDossierViewModel::dossierChanged, &loop, [&] {
      if (!model.loading()) loop.quit();
    });
    sinceTick.start();
    lastCpu = threadMilliseconds();
    tick.start();
    if (model.loading()) loop.exec();
    tick.stop();
    longestHold = std::max(longestHold, passHold);
    longestGap = std::max(longestGap, passGap);
    if (!model.dossier() || !model.dossier()->sha256) state.SkipWithError("The dossier has no digest.");
  }
  state.counters["main_thread_hold_ms"] = longestHold;
  state.counters["main_thread_gap_ms"] = longestGap;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(fs::file_size(bigProgram())));
}
BENCHMARK(BM_DossierReadOfA100MBProgram)->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove(corvane::bigProgram(), ignored);
  return 0;
}
