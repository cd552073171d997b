#include "corvane/cli/HelpOverlay.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "corvane/cli/TerminalText.hpp"

namespace corvane {
namespace {

constexpr std::array<HelpEntry, 22> entries{{
    {"Views", ""},
    {"1 2 3 4", "dashboard, connections, processes, destinations"},
    {"Tab / Shift-Tab", "next or previous view"},
    {"", ""},
    {"Lists", ""},
    {"\u2191 \u2193  j k", "scroll one line"},
    {"PgUp PgDn", "scroll a page"},
    {"g / G", "top, bottom"},
    {"/", "filter by process, host, address or port"},
    {"Esc", "clear the filter"},
    {"i", "direction: all, outbound, inbound"},
    {"s", "sort processes: traffic, flows, recent, name"},
    {"p or Space", "pause or resume the live list"},
    {"", ""},
    {"Decisions", ""},
    {"a / d", "allow or deny the connection"},
    {"h p w", "rule for this host, host + port, whole app"},
    {"o r f", "keep once, until restart, forever"},
    {"Tab", "next waiting connection"},
    {"Esc", "later; d or Enter opens it again"},
    {"", ""},
    {"q", "quit"},
}};

}  // namespace

std::span<const HelpEntry> helpEntries() { return entries; }

void drawHelpOverlay(const MonitorUI&, Canvas& canvas) {
  // Drawn last over every panel; a clip a panel left behind must not cut it.
  const std::optional<ColumnRange> savedClip = canvas.clip();
  canvas.setClip(std::nullopt);

  const int rows = canvas.rows();
  const int cols = canvas.cols();
  const int width = std::min(cols - 4, 72);
  const int height = std::min(rows - 2, 26);
  const int top = rows - height < 2 ? 1 : (rows - height) / 2;
  const int left = (cols - width) / 2;

  const int right = std::min(left + width, cols);
  if (right > left) {
    const std::string spaces(static_cast<std::size_t>(right - left), ' ');
    for (int row = std::max(top, 0); row < std::min(top + height, rows); ++row)
      canvas.put(spaces, left, row, Style::plain);
  }
  canvas.box(left, top, width, height, "Keys", Style::steel, Style::steelBold);

  int row = top + 2;
  for (const HelpEntry& entry : entries) {
    if (row >= top + height - 1) break;
    if (entry.description.empty()) {
      if (!entry.key.empty()) canvas.put(entry.key, left + 3, row, Style::steelBold);
    } else {
      canvas.put(padded(entry.key, 18), left + 5, row, Style::bold);
      canvas.put(entry.description, left + 24, row, Style::dim, width - 27);
    }
    ++row;
  }

  canvas.setClip(savedClip);
}

}  // namespace corvane
