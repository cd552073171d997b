#include "corvane/cli/ProcessesView.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "corvane/cli/PanelFrame.hpp"
#include "corvane/cli/TerminalText.hpp"
#include "corvane/cli/ValueFormat.hpp"

namespace corvane {
namespace {

std::string rateText(double rate) { return rate > 0 ? formatBytes(rate) + "/s" : "-"; }

std::string signingText(const MonitorProcessStat& process) {
  if (!process.isSigned) return "UNSIGNED";
  return process.teamIdentifier ? "team " + *process.teamIdentifier : "no team";
}

void drawRow(Canvas& canvas, const MonitorProcessStat& process, const ProcessColumns& columns, int left, int row) {
  int x = canvas.put(padded(process.name, columns.program) + " ", left, row,
                     process.isSigned ? Style::bold : Style::amberBold);
  x = canvas.put(padded(rateText(process.downRate), 10), x, row, Style::steel);
  if (columns.up) x = canvas.put(padded(rateText(process.upRate), 10), x, row, Style::amber);
  x = canvas.put(padded(formatCount(process.flows), 7), x, row, Style::plain);
  if (columns.deny) {
    const bool denied = process.denied > 0;
    x = canvas.put(padded(denied ? formatCount(process.denied) : "-", 6), x, row, denied ? Style::red : Style::faint);
  }
  if (!columns.inOut) return;
  x = canvas.put(padded(formatCount(process.inbound) + "/" + formatCount(process.outbound), 9), x + 2, row, Style::dim);
  if (columns.signing) {
    x = canvas.put(padded(signingText(process), 22), x + 2, row, process.isSigned ? Style::faint : Style::redBold);
  }
  canvas.put(process.lastDestination, x + 2, row, Style::faint);
}

}  // namespace

std::string_view processSortName(ProcessSort sort) {
  switch (sort) {
    case ProcessSort::traffic: return "traffic";
    case ProcessSort::flows: return "flows";
    case ProcessSort::recent: return "recent";
    case ProcessSort::name: return "name";
  }
  return "traffic";
}

ProcessColumns processColumns(int innerWidth, bool full) {
  const long long l = innerWidth;
  const long long base = l < 46 ? 17 : l < 54 ? 27 : 33;
  long long program = l - base - 1;
  if (l >= 76) program -= 30;
  ProcessColumns columns;
  columns.program = static_cast<int>(std::clamp(program, 8LL, 26LL));
  columns.up = l >= 46;
  columns.deny = l >= 54;
  columns.inOut = l >= 76;
  columns.signing = full && l >= 110;
  return columns;
}

void drawProcessesView(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot, int x, int y, int width,
                       int height, bool full) {
  const std::vector<MonitorProcessStat> processes = ui.visibleProcesses(snapshot);
  const PanelFrame frame(
      canvas, x, y, width, height,
      "Processes  " + std::to_string(processes.size()) + "  by " + std::string(processSortName(ui.sort)));
  const ProcessColumns columns = processColumns(frame.innerWidth(), full);
  std::string heading = padded("PROCESS", columns.program + 1) + padded("DOWN", 10);
  if (columns.up) heading += padded("UP", 10);
  heading += padded("FLOWS", 7);
  if (columns.deny) heading += padded("DENY", 6);
  if (columns.inOut) {
    heading += "  " + padded("IN/OUT", 9);
    if (columns.signing) heading += "  " + padded("SIGNING", 22);
    heading += "  LAST DESTINATION";
  }
  canvas.put(heading, frame.left(), y + 1, Style::faint);
  if (height <= 3) return;

  if (processes.empty()) {
    canvas.put("No processes seen yet.", frame.left(), y + 2, Style::dim);
    return;
  }
  const auto rows = static_cast<std::size_t>(height - 3);
  const std::size_t first = windowStart(ui.scroll, processes.size(), rows);
  const std::size_t last = std::min(first + rows, processes.size());
  for (std::size_t i = first; i < last; ++i) {
    drawRow(canvas, processes[i], columns, frame.left(), y + 2 + static_cast<int>(i - first));
  }
}

}  // namespace corvane
