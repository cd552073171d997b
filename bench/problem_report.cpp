// A problem report is written while the owner waits for the "Report saved" alert: the most it
// reads is six crash logs of 256 KiB, each redacted. Times the redaction of one full log and the
// whole report from six, read from a temporary folder.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "corvane/app/shell/CrashReport.hpp"

namespace {

using corvane::CrashReport;

// A crash log of `size` bytes that names the home folder, the account and the computer often.
std::string crashLog(std::size_t size) {
  const std::string line =
      "  3   libQt6Core.so.6   0x00007f3a 0x7f3a0000 + 1234 /home/ann/.local/share/corvane (anns-laptop.local) "
      "\"crashReporterKey\" : \"9C3B-11AA\"\n";
  std::string text;
  text.reserve(size);
  while (text.size() + line.size() <= size) text += line;
  text.resize(size, ' ');
  return text;
}

const std::vector<std::string> hosts{"anns-laptop.local", "Ann's Laptop"};

void RedactOneFullLog(benchmark::State& state) {
  const std::string text = crashLog(CrashReport::readLimit);
  for (auto _ : state) benchmark::DoNotOptimize(CrashReport::redact(text, "/home/ann", "ann", hosts));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(RedactOneFullLog)->Unit(benchmark::kMillisecond);

void ReportFromSixFullLogs(benchmark::State& state) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("corvane-bench-report-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string text = crashLog(CrashReport::readLimit + 4096);
  for (int i = 0; i < 8; ++i) std::ofstream(folder / ("Corvane-" + std::to_string(i) + ".crash")) << text;
  const corvane::Date now = corvane::Date::now() + 60;
  for (auto _ : state) {
    std::vector<CrashReport::Attachment> attachments;
    for (const auto& candidate : CrashReport::selectCandidates(CrashReport::gather({folder}), now)) {
      attachments.push_back(CrashReport::attach(candidate.url, "/home/ann", "ann", hosts));
    }
    benchmark::DoNotOptimize(
        CrashReport::render(now, {{"Corvane", "0.1.0 (1)"}}, std::nullopt, std::nullopt, attachments));
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(ReportFromSixFullLogs)->Unit(benchmark::kMillisecond);

}  // namespace
