#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "corvane/cli/BarGlyphs.hpp"

namespace corvane {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct ChartCase {
  std::string name;
  std::vector<double> samples;
  int width;
  int height;
  double peak;
  std::vector<std::string> rows;
};

TEST(BarGlyphs, ColumnCharts) {
  const std::vector<ChartCase> cases = {
      {"no width", {1, 2}, 0, 3, 2, {}},
      {"no height", {1, 2}, 3, -1, 2, {}},
      {"tiny sample shows one eighth", {1}, 3, 2, 1000, {"   ", "  ▁"}},
      {"zeros in front", {2, 4}, 4, 1, 4, {"  ▄█"}},
      {"last samples only", {4, 4, 0, 2}, 2, 1, 4, {" ▄"}},
      {"levels over rows", {1, 0.5, 0.75, 0.0625}, 4, 2, 1, {"█ ▄ ", "███▁"}},
      {"halves round up", {0.1875}, 1, 1, 1, {"▂"}},
      {"above the peak is full", {9}, 1, 2, 3, {"█", "█"}},
      {"no peak scales by one", {0.5}, 1, 1, 0, {"▄"}},
      {"negative and not a number", {-3, nan}, 2, 1, 1, {"  "}},
      {"every eighth", {1, 2, 3, 4, 5, 6, 7, 8}, 8, 1, 8, {"▁▂▃▄▅▆▇█"}},
  };
  for (const ChartCase& c : cases) EXPECT_EQ(columnChartRows(c.samples, c.width, c.height, c.peak), c.rows) << c.name;
}

struct BarCase {
  int width;
  double fraction;
  std::string bar;
};

TEST(BarGlyphs, HorizontalBars) {
  const std::vector<BarCase> cases = {
      {10, 0.5, "█████     "}, {10, 0.01, "▏         "},
      {10, 0, "          "},   {10, 1.5, "██████████"},
      {10, -1, "          "},  {10, 0.0875, "▉         "},
      {3, 0.5, "█▌ "},         {1, 0.5, "▌"},
      {2, nan, "  "},          {0, 0.5, ""},
      {-4, 0.5, ""},           {4, 0.3125, "█▎  "},
  };
  for (const BarCase& c : cases) EXPECT_EQ(horizontalBar(c.width, c.fraction), c.bar) << c.width << " " << c.fraction;
}

}  // namespace
}  // namespace corvane
