#include "corvane/cli/MonitorFrame.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "corvane/cli/ProcessesView.hpp"
#include "corvane/cli/TerminalText.hpp"
#include "corvane/cli/ValueFormat.hpp"

namespace corvane {
namespace {

// A traffic report older than this shows no rates.
constexpr double trafficFreshSeconds = 12;

void fillRow(Canvas& canvas, int row, Style style) {
  canvas.put(std::string(static_cast<std::size_t>(canvas.cols()), ' '), 0, row, style);
}

// Writes `text` so that it ends at the last column, when it keeps two columns clear of `x`.
void putAtRightEdge(Canvas& canvas, std::string_view text, int x, int row, Style style) {
  const int length = terminalWidth(text);
  if (static_cast<long long>(x) + length + 2 < canvas.cols()) canvas.put(text, canvas.cols() - length, row, style);
}

// Writes `text` from `start` when all of it fits before the last column; the column after it,
// else `x` unchanged.
int putIfItFits(Canvas& canvas, std::string_view text, int x, int start, int row, Style style) {
  if (static_cast<long long>(start) + terminalWidth(text) < canvas.cols()) return canvas.put(text, start, row, style);
  return x;
}

void drawHeaderBar(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot, Date now, const Clock& clock) {
  fillRow(canvas, 0, Style::header);
  int x = canvas.put("Corvane", 1, 0, Style::header);
  x = canvas.put(ui.mode == MonitorUI::Mode::monitor ? "  monitor" : "  decisions", x, 0, Style::headerDim);
  x = canvas.put(snapshot.connected ? "\u25CF connected" : "\u25CB not connected, retrying", x + 3, 0, Style::header);
  if (!snapshot.prompts.empty()) {
    x = canvas.put(" " + std::to_string(snapshot.prompts.size()) + " waiting ", x + 2, 0, Style::modalTitle);
  }
  if (ui.paused) x = canvas.put(" PAUSED ", x + 2, 0, Style::key);
  if (snapshot.traffic && clock.now() - snapshot.traffic->generatedAt <= trafficFreshSeconds) {
    const std::string rates = "\u2193 " + formatBytes(snapshot.traffic->downBytesPerSecond) + "/s  \u2191 " +
                              formatBytes(snapshot.traffic->upBytesPerSecond) + "/s";
    x = putIfItFits(canvas, rates, x, x + 3, 0, Style::header);
  }
  x = putIfItFits(canvas, formatCount(snapshot.totals.flows) + " flows", x, x + 3, 0, Style::headerDim);
  const std::string clockText =
      "up " + formatUptime(now - snapshot.startedAt) + "  " + clockFormatter().format(now) + " ";
  putAtRightEdge(canvas, clockText, x, 0, Style::headerDim);
}

void drawTabBar(const MonitorUI& ui, Canvas& canvas) {
  fillRow(canvas, 1, Style::tab);
  if (ui.mode == MonitorUI::Mode::decideOnly) {
    canvas.put("Decisions only. Run corvanectl in another pane for the full monitor.", 1, 1, Style::tab);
    return;
  }
  int x = 0;
  for (const Screen screen : allScreens) {
    const std::string tab =
        " " + std::to_string(static_cast<int>(screen)) + " " + std::string(screenName(screen)) + " ";
    x = canvas.put(tab, x, 1, screen == ui.screen ? Style::tabActive : Style::tab);
  }
  std::vector<std::string> parts;
  if (!ui.filter.empty()) parts.push_back("filter: " + ui.filter);
  if (ui.direction == DirectionFilter::outbound) parts.emplace_back("direction: out");
  if (ui.direction == DirectionFilter::inbound) parts.emplace_back("direction: in");
  if (ui.screen == Screen::dashboard || ui.screen == Screen::processes) {
    parts.push_back("sort: " + std::string(processSortName(ui.sort)));
  }
  std::string status;
  for (const std::string& part : parts) {
    if (!status.empty()) status += "   ";
    status += part;
  }
  status += ' ';
  putAtRightEdge(canvas, status, x, 1, Style::tab);
}

struct Hint {
  std::string_view key;
  std::string_view label;
};

std::vector<Hint> footerHints(const MonitorUI& ui, const MonitorSnapshot& snapshot) {
  const bool decideOnly = ui.mode == MonitorUI::Mode::decideOnly;
  if (!snapshot.prompts.empty() && (!ui.decisionHidden || decideOnly)) {
    return {{"a", "allow"},  {"d", "deny"},    {"h/p/w", "scope"}, {"o/r/f", "duration"},
            {"Tab", "next"}, {"Esc", "later"}, {"?", "help"}};
  }
  if (decideOnly) return {{"?", "help"}, {"q", "quit"}};
  std::vector<Hint> hints;
  if (!snapshot.prompts.empty()) hints.push_back({"d", "decide"});
  const std::vector<Hint> monitor = {{"?", "help"},
                                     {"1-4", "view"},
                                     {"/", "filter"},
                                     {"i", "in/out"},
                                     {"s", "sort"},
                                     {"p", ui.paused ? "resume" : "pause"},
                                     {"\u2191\u2193", "scroll"},
                                     {"q", "quit"}};
  hints.insert(hints.end(), monitor.begin(), monitor.end());
  return hints;
}

void drawFilterEditor(const MonitorUI& ui, Canvas& canvas, int row) {
  canvas.put(" / ", 0, row, Style::key);
  const int cursor = canvas.put(ui.filterDraft, 4, row, Style::bold);
  canvas.put("\u2588", cursor, row, Style::steel);
  canvas.put("Enter apply   Esc cancel", std::min(cursor + 3, canvas.cols() - 34), row, Style::faint);
}

}  // namespace

std::string_view screenName(Screen screen) {
  switch (screen) {
    case Screen::dashboard: return "Dashboard";
    case Screen::connections: return "Connections";
    case Screen::processes: return "Processes";
    case Screen::destinations: return "Destinations";
  }
  return "Dashboard";
}

void drawMonitorHeader(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot, Date now,
                       const Clock& clock) {
  drawHeaderBar(ui, canvas, snapshot, now, clock);
  if (canvas.rows() >= 2) drawTabBar(ui, canvas);
}

void drawMonitorFooter(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot) {
  const int row = canvas.rows() - 1;
  fillRow(canvas, row, Style::plain);
  if (ui.editingFilter) {
    drawFilterEditor(ui, canvas, row);
    return;
  }
  int x = 0;
  for (const Hint& hint : footerHints(ui, snapshot)) {
    const int keyWidth = terminalWidth(hint.key);
    const int labelWidth = terminalWidth(hint.label);
    if (static_cast<long long>(x) + keyWidth + labelWidth + 4 > canvas.cols()) break;
    x = canvas.put(" " + std::string(hint.key) + " ", x, row, Style::key);
    x = canvas.put(" " + std::string(hint.label) + "  ", x, row, Style::dim);
  }
}

}  // namespace corvane
