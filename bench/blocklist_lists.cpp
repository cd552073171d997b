// The blocklists' heavy paths at the size of a big public list. Goals: a 1,000,000-domain hosts
// file parsed, stored and compiled into the index in under 3 s; a rebuild whose inputs were
// already built decided (and its short tracker list given) in under 5 ms; a search over
// 1,000,000 stored lines in under 200 ms.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "corvane/shared/blocklist/BlocklistFiles.hpp"
#include "corvane/shared/blocklist/BlocklistRebuilder.hpp"
#include "corvane/shared/blocklist/BlocklistStores.hpp"
#include "corvane/shared/blocklist/BlocklistText.hpp"

namespace {

namespace fs = std::filesystem;
constexpr int domainCount = 1'000'000;

struct Folder {
  fs::path path;
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "corvane-bench-blocklist-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

std::string hostsFile() {
  std::string text = "# A hosts file of the usual layout\n127.0.0.1 localhost\n";
  text.reserve(static_cast<std::size_t>(domainCount) * 36);
  for (int i = 0; i < domainCount; ++i) {
    text += "0.0.0.0 cdn";
    text += std::to_string(i);
    text += ".tracker-";
    text += std::to_string(i % 4099);
    text += ".net\n";
  }
  return text;
}

void HostsFileParsedStoredAndCompiled(benchmark::State& state) {
  Folder folder;
  const std::string text = hostsFile();
  std::size_t count = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(corvane::BlocklistCacheStore::digestURL("trackers", folder.path));
    state.ResumeTiming();
    const auto domains = corvane::blocklist_text::domainsFromListText(text, {});
    const auto written =
        corvane::BlocklistCacheStore::write("trackers", corvane::blocklist_text::lineData(domains), folder.path);
    benchmark::DoNotOptimize(written);
    const auto build =
        corvane::BlocklistFiles::build({corvane::BlocklistCacheStore::listURL("trackers", folder.path)}, {});
    count = build.count;
  }
  state.counters["domains"] = static_cast<double>(count);
}
BENCHMARK(HostsFileParsedStoredAndCompiled)->Unit(benchmark::kMillisecond)->Iterations(3);

void ReusedRebuild(benchmark::State& state) {
  Folder folder;
  const auto domains = corvane::blocklist_text::domainsFromListText(hostsFile(), {});
  corvane::BlocklistCacheStore::write("trackers", corvane::blocklist_text::lineData(domains), folder.path);
  corvane::BlocklistCacheStore::write("malware", "evil.example\nworse.example", folder.path);
  corvane::BlocklistBuildInputs inputs{.generation = 1, .custom = {"mine.example", "ads.example.org"}};
  for (const char* id : {"trackers", "malware"}) {
    inputs.sources.push_back({id, corvane::BlocklistCacheStore::listURL(id, folder.path),
                              corvane::BlocklistCacheStore::digestURL(id, folder.path)});
  }
  inputs.previewFile = corvane::BlocklistCacheStore::listURL("trackers", folder.path);
  corvane::BlocklistRebuilder rebuilder(folder.path / "blocklist.index");
  rebuilder.rebuild(inputs);  // the build the others reuse
  bool reused = true;
  for (auto _ : state) {
    ++inputs.generation;
    const auto outcome = rebuilder.rebuild(inputs);
    reused = reused && outcome && outcome->reused;
  }
  if (!reused) state.SkipWithError("a rebuild was not reused");
}
BENCHMARK(ReusedRebuild)->Unit(benchmark::kMicrosecond);

void SearchOverAMillionLines(benchmark::State& state) {
  Folder folder;
  const auto domains = corvane::blocklist_text::domainsFromListText(hostsFile(), {});
  corvane::BlocklistCacheStore::write("trackers", corvane::blocklist_text::lineData(domains), folder.path);
  const std::vector<corvane::BlocklistFiles::Labelled> lists{
      {"Trackers & Telemetry", corvane::BlocklistCacheStore::listURL("trackers", folder.path)}};
  std::size_t matches = 0;
  for (auto _ : state) {
    // A name that is listed, and a text few entries hold: the whole list is read.
    const auto result =
        corvane::BlocklistFiles::search(lists, {"mine.example"}, "cdn999999.tracker-3942.net", "cdn99999", 25);
    matches = result.matches.size();
  }
  state.counters["matches"] = static_cast<double>(matches);
}
BENCHMARK(SearchOverAMillionLines)->Unit(benchmark::kMillisecond);

}  // namespace
