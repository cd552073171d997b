// The Apps section's figures: the summaries of a full connection log (500 flows of 40 programs,
// rebuilt on every redraw), the program picker's search over them, the hour's pulse series, and
// the index of a desktop's program entries: 2 000 entries built (once per start), then the
// entries of 200 programs looked up.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "corvane/app/connections/AppSummary.hpp"
#include "corvane/app/kit/PulseChart.hpp"
#include "corvane/platform/linux/DesktopEntryIndex.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

FlowEvent flowNumber(int i) {
  FlowEvent event;
  event.id = Uuid::random();
  event.date = Date{1000.0 + i * 7};
  event.pid = 100 + i % 40;
  event.app.path = "/usr/lib/program" + std::to_string(i % 40) + "/program";
  if (i % 3) event.app.signingIdentifier = "deb.program" + std::to_string(i % 40) + ".program";
  event.remote.address = "192.0.2." + std::to_string(i % 250);
  event.remote.port = static_cast<std::uint16_t>(i % 2 ? 443 : 80);
  if (i % 5) event.remote.hostname = "host" + std::to_string(i % 120) + ".example.com";
  event.verdict = static_cast<Verdict>(i % 3);
  return event;
}

std::vector<FlowEvent> fullLog() {
  std::vector<FlowEvent> events;
  for (int i = 0; i < 500; ++i) events.push_back(flowNumber(i));
  return events;
}

void BM_AppSummaries500Flows(benchmark::State& state) {
  const std::vector<FlowEvent> events = fullLog();
  for (auto _ : state) {
    std::vector<AppSummary> summaries = AppSummary::build(events);
    benchmark::DoNotOptimize(summaries.data());
  }
}
BENCHMARK(BM_AppSummaries500Flows)->Unit(benchmark::kMicrosecond);

void BM_AppSummaryMatching(benchmark::State& state) {
  const std::vector<AppSummary> summaries = AppSummary::build(fullLog());
  for (auto _ : state) {
    std::vector<AppSummary> found = AppSummary::matching(summaries, " Program1 ", 8, nullptr);
    benchmark::DoNotOptimize(found.data());
  }
}
BENCHMARK(BM_AppSummaryMatching)->Unit(benchmark::kMicrosecond);

void BM_PulseSeriesHourOf500Flows(benchmark::State& state) {
  const std::vector<FlowEvent> events = fullLog();
  const QTimeZone zone = QTimeZone::systemTimeZone();
  for (auto _ : state) {
    std::vector<PulseSample> series = PulseSample::series(events, Date{4500}, 60, zone);
    benchmark::DoNotOptimize(series.data());
  }
}
BENCHMARK(BM_PulseSeriesHourOf500Flows)->Unit(benchmark::kMicrosecond);

// A data folder of 2 000 entries in the shapes a desktop has: programs in PATH (half of them
// through links), absolute Exec lines, wrapper scripts, window classes and hidden handlers.
class EntryFolder {
 public:
  EntryFolder() {
    std::string pattern = "/tmp/corvane-bench-entries-" + std::to_string(::getpid()) + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    root_ = pattern;
    fs::create_directories(root_ / "share/applications");
    fs::create_directories(root_ / "bin");
    for (int i = 0; i < 2000; ++i) {
      const std::string n = std::to_string(i);
      const fs::path program = root_ / "lib" / ("program" + n) / "program";
      if (i < 200) {
        fs::create_directories(program.parent_path());
        std::ofstream(program) << "\x7f"
                                  "ELF";
        fs::permissions(program, fs::perms::owner_all);
      }
      std::string exec;
      switch (i % 4) {
        case 0:
          if (i < 200) fs::create_symlink(program, root_ / "bin" / ("program" + n));
          exec = "Exec=program" + n + " %U\n";
          break;
        case 1: exec = "Exec=env GDK_BACKEND=x11 \"" + program.string() + "\" --flag %f\n"; break;
        case 2:
          if (i < 200) {
            const fs::path script = root_ / "bin" / ("launch" + n);
            std::ofstream(script) << "#!/bin/sh\nLIBDIR=" << program.parent_path().string()
                                  << "\nexec $LIBDIR/program \"$@\"\n";
            fs::permissions(script, fs::perms::owner_all);
          }
          exec = "Exec=launch" + n + "\n";
          break;
        default: exec = "Exec=/opt/other" + n + "/run\nStartupWMClass=Program" + n + "\n";
      }
      std::ofstream(root_ / "share/applications" / ("org.example.Program" + n + ".desktop"))
          << "[Desktop Entry]\nType=Application\nName=Program " << n << "\nName[de]=Programm " << n
          << "\nComment=Does things\nIcon=org.example.Program" << n << "\n"
          << exec << "Categories=Network;\n"
          << (i % 10 == 9 ? "NoDisplay=true\n" : "");
    }
  }
  ~EntryFolder() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  DesktopEntryIndex::Settings settings() const {
    DesktopEntryIndex::Settings settings;
    settings.dataDirectories = {root_ / "share"};
    settings.searchPath = {root_ / "bin"};
    settings.locale = "de_DE.UTF-8";
    return settings;
  }
  std::string program(int i) const { return (root_ / "lib" / ("program" + std::to_string(i)) / "program").string(); }

 private:
  fs::path root_;
};

void BM_DesktopEntryIndexOf2000Entries(benchmark::State& state) {
  const EntryFolder folder;
  for (auto _ : state) {
    DesktopEntryIndex index(folder.settings());
    benchmark::DoNotOptimize(index.entries().data());
  }
}
BENCHMARK(BM_DesktopEntryIndexOf2000Entries)->Unit(benchmark::kMillisecond);

// The first asking of 200 programs (each path is answered from memory afterwards).
void BM_DesktopEntryLookupsOf200Programs(benchmark::State& state) {
  const EntryFolder folder;
  std::vector<std::string> programs;
  for (int i = 0; i < 200; ++i) programs.push_back(folder.program(i));
  for (auto _ : state) {
    state.PauseTiming();
    auto index = std::make_unique<DesktopEntryIndex>(folder.settings());
    state.ResumeTiming();
    for (const std::string& program : programs) benchmark::DoNotOptimize(index->entryFor(program));
    state.PauseTiming();
    index.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DesktopEntryLookupsOf200Programs)->Unit(benchmark::kMicrosecond);

// This machine's desktop: its entries read and one program without an entry looked up, which
// reads dpkg's file lists (the cost of the first name a session asks for).
void BM_DesktopEntryIndexOfThisMachineWithDpkg(benchmark::State& state) {
  for (auto _ : state) {
    DesktopEntryIndex index(DesktopEntryIndex::Settings::fromEnvironment());
    benchmark::DoNotOptimize(index.entryFor("/usr/bin/corvane-bench-absent"));
  }
}
BENCHMARK(BM_DesktopEntryIndexOfThisMachineWithDpkg)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
