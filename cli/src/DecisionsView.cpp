#include "corvane/cli/DecisionsView.hpp"

#include <algorithm>
#include <cstddef>
#include <string>

#include "corvane/cli/TerminalText.hpp"
#include "corvane/cli/ValueFormat.hpp"

namespace corvane {

std::string_view verdictWords(Verdict verdict) {
  switch (verdict) {
    case Verdict::allow: return "allow";
    case Verdict::deny: return "deny";
    case Verdict::ask: return "ask";
  }
  return "ask";
}

std::string_view granularityWords(RuleGranularity granularity) {
  switch (granularity) {
    case RuleGranularity::app: return "whole app";
    case RuleGranularity::appAndHost: return "this host";
    case RuleGranularity::appHostAndPort: return "host + port";
  }
  return "this host";
}

std::string_view scopeWords(RuleScope scope) {
  switch (scope) {
    case RuleScope::once: return "once";
    case RuleScope::untilQuit: return "until restart";
    case RuleScope::forever: return "forever";
  }
  return "once";
}

Style verdictStyle(Verdict verdict) {
  switch (verdict) {
    case Verdict::allow: return Style::steel;
    case Verdict::deny: return Style::redBold;
    case Verdict::ask: return Style::amberBold;
  }
  return Style::amberBold;
}

void drawDecisionsView(const MonitorUI&, Canvas& canvas, const MonitorSnapshot& snapshot, int x, int y, int width,
                       int height) {
  const std::vector<DecisionRecord>& records = snapshot.decisions;
  canvas.box(x, y, width, height, "Decisions this session  " + std::to_string(records.size()), Style::faint,
             Style::steelBold);
  canvas.setClip(ColumnRange{x + 2, x + width - 2});
  const int left = x + 2;
  if (records.empty()) {
    canvas.put("No pending decisions. A window opens here as soon as an app asks to connect.", left, y + 2, Style::dim);
    canvas.put("Corvane's own alert still shows too; answer in whichever is closer.", left, y + 3, Style::faint);
  } else {
    const std::size_t shown = std::min(records.size(), static_cast<std::size_t>(std::max(height - 2, 0)));
    for (std::size_t i = 0; i < shown; ++i) {
      const DecisionRecord& record = records[i];
      const int row = y + 1 + static_cast<int>(i);
      int col = canvas.put(clockFormatter().format(record.date) + "  ", left, row, Style::faint);
      col = canvas.put(padded(verdictWords(record.verdict), 7), col, row, verdictStyle(record.verdict));
      col = canvas.put(padded(record.app, 22) + "  ", col, row, Style::bold);
      col = canvas.put(padded(record.destination, 34) + "  ", col, row, Style::plain);
      canvas.put(std::string(granularityWords(record.granularity)) + ", " + std::string(scopeWords(record.scope)), col,
                 row, Style::faint);
    }
  }
  canvas.setClip(std::nullopt);
}

}  // namespace corvane
