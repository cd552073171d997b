// A managed.json of 1 000 organisation rules: read and checked (ManagedSettings::load over the
// file) and enforced (the centre's refresh: rules compared, set and pushed, the mode and ledger
// written). Budget: under 20 ms for the whole read, check and enforcement.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <filesystem>
#include <string>

#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/modules/ManagedSettingsCenter.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

std::string thousandRules() {
  std::string text = R"({"Mode": "geek", "DefaultVerdict": "deny", "CrashResponse": "block", "Rules": [)";
  for (int i = 0; i < 1000; ++i) {
    if (i) text += ",";
    char id[37];
    std::snprintf(id, sizeof id, "6A1B0000-0000-4000-8000-%012d", i);
    text +=
        std::string(R"({"id":")") + id + R"(","app":{"path":{"_0":"/usr/bin/prog)" + std::to_string(i) +
        R"("}},"host":{"suffix":{"_0":"host)" + std::to_string(i) +
        R"(.example"}},"port":443,"transport":"tcp","action":"deny","createdAt":"2026-01-01T00:00:00Z","enabled":true})";
  }
  return text + "]}";
}

struct Folder {
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "corvane-bench-managed-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~Folder() { fs::remove_all(path); }
  fs::path path;
};

void ReadCheckEnforce1000Rules(benchmark::State& state) {
  int argc = 0;
  QCoreApplication app(argc, nullptr);
  Folder folder;
  fs::permissions(folder.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  const fs::path file = folder.path / "managed.json";
  (void)writeFileAtomically(file, thousandRules(), 0644);
  auto clock = std::make_shared<ManualClock>(Date{790'000'000});
  auto defaults = std::make_shared<UserDefaults>(folder.path / "defaults.json", clock);
  for (auto _ : state) {
    RulesClient rules(std::make_shared<ManualScheduler>(clock), clock, defaults);
    ManagedSettingsCenter center(&rules.filterSettings(), &rules.organizationRulesState(), &rules.crashResponseState(),
                                 defaults, ManagedPreferences(file, ::geteuid()));
    center.refresh(true);
    if (rules.organizationRules().size() != 1000) state.SkipWithError("the rules were not enforced");
    benchmark::DoNotOptimize(center.settings());
  }
}
BENCHMARK(ReadCheckEnforce1000Rules)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
