// The cost of one monitor frame at 200 x 60: composing it into a canvas (header, tabs, a framed
// connection list with non-ASCII program and host names, a chart and bars, a footer) and turning
// it into terminal output. The diffed runs write only what changed since the frame before: a
// ticking clock while idle, or a list that scrolls by one row per frame while busy. The
// baseline writes the whole frame every time.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "corvane/cli/BarGlyphs.hpp"
#include "corvane/cli/Canvas.hpp"
#include "corvane/cli/ScreenDiff.hpp"
#include "corvane/cli/TerminalText.hpp"
#include "corvane/cli/ValueFormat.hpp"

namespace {

using namespace corvane;

constexpr int frameRows = 60;
constexpr int frameCols = 200;

struct Connection {
  Date date;
  std::string verdict;
  std::string program;
  std::string destination;
  double bytes;
};

std::vector<Connection> connections() {
  const std::vector<std::string> programs = {"curl",      "firefox-esr",      "Дропбокс", "微信",
                                             "café-sync", "systemd-resolved", "ssh",      "Spotify Helper (GPU)"};
  const std::vector<std::string> hosts = {"example.org:443",
                                          "例え.テスト:443",
                                          "bücher.example:80",
                                          "203.0.113.7:443",
                                          "2001:db8::1:53",
                                          "api.σ.example:8443",
                                          "cdn-17.assets.example.net:443",
                                          "😀.example:443"};
  std::vector<Connection> list;
  for (int i = 0; i < 400; ++i) {
    list.push_back(Connection{Date{700'000'000.0 + i},
                              i % 7 == 0    ? "deny"
                              : i % 11 == 0 ? "ask"
                                            : "allow",
                              programs[static_cast<std::size_t>(i) % programs.size()],
                              hosts[static_cast<std::size_t>(i * 3) % hosts.size()], 1.5e3 * (i % 97) * (i % 13)});
  }
  return list;
}

Canvas compose(const std::vector<Connection>& list, std::size_t first, const std::vector<double>& samples, int tick) {
  Canvas canvas(frameRows, frameCols);
  const Date now{700'000'500.0 + tick};
  canvas.put(padded(" corvanectl  connected  " + clockFormatter().format(now), frameCols), 0, 0, Style::header);
  int x = 0;
  for (const char* tab : {" 1 Dashboard ", " 2 Connections ", " 3 Processes ", " 4 Destinations "}) {
    x = canvas.put(tab, x, 1, x == 0 ? Style::tabActive : Style::tab) + 1;
  }

  const int listWidth = 140;
  const int listHeight = frameRows - 3;
  canvas.box(0, 2, listWidth, listHeight, "Connections", Style::faint, Style::steelBold);
  canvas.setClip(ColumnRange{2, listWidth - 2});
  canvas.put("TIME     VERDICT DIR PROGRAM              DESTINATION                              BYTES    AGE", 2, 3,
             Style::faint);
  for (int row = 0; row < listHeight - 3; ++row) {
    const Connection& c = list[(first + static_cast<std::size_t>(row)) % list.size()];
    const int y = 4 + row;
    const Style style = c.verdict == "deny" ? Style::red : c.verdict == "ask" ? Style::amber : Style::plain;
    int col = canvas.put(clockFormatter().format(c.date), 2, y, Style::dim) + 1;
    col = canvas.put(padded(c.verdict, 7), col, y, style) + 1;
    col = canvas.put("out", col, y, Style::dim) + 1;
    col = canvas.put(padded(c.program, 20), col, y, Style::bold) + 1;
    col = canvas.put(padded(c.destination, 40), col, y, Style::plain) + 1;
    col = canvas.put(padded(formatBytes(c.bytes), 8), col, y, Style::steel) + 1;
    canvas.put(formatAge(c.date, now), col, y, Style::faint);
  }
  canvas.setClip(std::nullopt);

  const int side = listWidth;
  const int sideWidth = frameCols - listWidth;
  canvas.box(side, 2, sideWidth, 12, "Bandwidth", Style::faint, Style::steelBold);
  const std::vector<std::string> chart = columnChartRows(samples, sideWidth - 4, 10, 5e6);
  for (std::size_t r = 0; r < chart.size(); ++r) canvas.put(chart[r], side + 2, 3 + static_cast<int>(r), Style::steel);
  canvas.box(side, 14, sideWidth, 6, "Verdicts", Style::faint, Style::steelBold);
  canvas.put("allow " + horizontalBar(sideWidth - 12, 0.8), side + 2, 15, Style::steel);
  canvas.put("deny  " + horizontalBar(sideWidth - 12, 0.15), side + 2, 16, Style::red);
  canvas.put("ask   " + horizontalBar(sideWidth - 12, 0.05), side + 2, 17, Style::amber);

  canvas.put(padded(" q quit  ? help  / filter  tab next  p pause  s sort", frameCols), 0, frameRows - 1,
             Style::headerDim);
  return canvas;
}

std::vector<double> samples() {
  std::vector<double> s;
  for (int i = 0; i < 600; ++i) s.push_back(1e6 * ((i * 37) % 50) / 10.0);
  return s;
}

void composeOnly(benchmark::State& state) {
  const std::vector<Connection> list = connections();
  const std::vector<double> chart = samples();
  int tick = 0;
  for (auto _ : state) benchmark::DoNotOptimize(compose(list, 0, chart, tick++));
}
BENCHMARK(composeOnly)->Unit(benchmark::kMicrosecond);

// state.range(0): 0 idle (the list stays), 1 busy (the list scrolls by one row per frame).
void composeAndDiff(benchmark::State& state) {
  const bool busy = state.range(0) == 1;
  const std::vector<Connection> list = connections();
  const std::vector<double> chart = samples();
  ScreenDiff diff;
  int tick = 0;
  diff.render(compose(list, 0, chart, tick));
  std::size_t bytes = 0;
  for (auto _ : state) {
    ++tick;
    const std::string out = diff.render(compose(list, busy ? static_cast<std::size_t>(tick) : 0, chart, tick));
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_frame"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}
BENCHMARK(composeAndDiff)->Arg(0)->Arg(1)->ArgName("busy")->Unit(benchmark::kMicrosecond);

// The baseline: every frame written whole, as if there were no previous frame to compare with.
void composeAndWriteWhole(benchmark::State& state) {
  const std::vector<Connection> list = connections();
  const std::vector<double> chart = samples();
  int tick = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    ++tick;
    ScreenDiff fresh;
    const std::string out = fresh.render(compose(list, static_cast<std::size_t>(tick), chart, tick));
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_frame"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}
BENCHMARK(composeAndWriteWhole)->Unit(benchmark::kMicrosecond);

}  // namespace
