// The hosts file as the DNS helper handles each change: a 5 000-line file parsed, its managed
// block replaced and one user line switched off, and the result rendered (aim: under 5 ms).

#include <benchmark/benchmark.h>

#include <string>

#include "corvane/shared/hosts/HostsFile.hpp"

namespace {

using corvane::HostsEntry;
using corvane::HostsFile;

std::string fiveThousandLines() {
  std::string text = "127.0.0.1\tlocalhost\n127.0.1.1\tworkstation\n::1\tlocalhost ip6-localhost ip6-loopback\n";
  for (int i = 0; text.size() < 5000 * 40 && i < 4997; ++i) {
    if (i % 50 == 0) {
      text += "# a comment of the administrator's, line " + std::to_string(i) + "\n";
    } else {
      text += "10." + std::to_string(i / 250) + "." + std::to_string(i % 250) + ".1\thost-" + std::to_string(i) +
              ".lan.example host-" + std::to_string(i) + "\n";
    }
  }
  return text;
}

void parseChangeRender(benchmark::State& state) {
  const std::string text = fiveThousandLines();
  std::vector<HostsEntry> managed;
  for (int i = 0; i < 100; ++i) managed.push_back({"0.0.0.0", {"ads-" + std::to_string(i) + ".example"}, {}, true});
  // Line 10 outside the block: the administrator's eighth host.
  const HostsFile first = HostsFile::parse(text);
  const std::vector<corvane::HostsUserEdit> edits{{10, first.lines[10].raw, corvane::HostsUserEdit::SetEnabled{false}}};
  std::size_t bytes = 0;
  for (auto _ : state) {
    const HostsFile file = HostsFile::parse(text);
    auto changed = file.applying(managed, edits);
    if (!changed) {
      state.SkipWithError("the change was refused");
      return;
    }
    const std::string out = changed->render();
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["lines"] = 5000;
  state.counters["bytes_out"] = static_cast<double>(bytes);
}
BENCHMARK(parseChangeRender)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

void parseOnly(benchmark::State& state) {
  const std::string text = fiveThousandLines();
  for (auto _ : state) benchmark::DoNotOptimize(corvane::HostsFile::parse(text).lines.size());
}
BENCHMARK(parseOnly)->Unit(benchmark::kMillisecond);

void renderOnly(benchmark::State& state) {
  const corvane::HostsFile file = corvane::HostsFile::parse(fiveThousandLines());
  for (auto _ : state) benchmark::DoNotOptimize(file.render().size());
}
BENCHMARK(renderOnly)->Unit(benchmark::kMillisecond);

}  // namespace
