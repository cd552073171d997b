#include "corvane/cli/DecisionOverlay.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "corvane/cli/FlowLabels.hpp"
#include "corvane/cli/TerminalText.hpp"
#include "corvane/shared/records/PromptAsker.hpp"

namespace corvane {
namespace {

constexpr int labelWidth = 13;

std::string upperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

void fill(Canvas& canvas, int top, int bottom, int left, int right, Style style) {
  if (right <= left) return;
  const std::string spaces(static_cast<std::size_t>(right - left), ' ');
  for (int row = std::max(top, 0); row < bottom; ++row) canvas.put(spaces, left, row, style);
}

// Whole seconds left, rounded up; "deciding... " once the deadline is reached.
std::string countDown(Date deadline, Date now) {
  const double left = std::ceil(deadline - now);
  if (!(left >= 1)) return "deciding... ";
  // A deadline absurdly far off still gives a number, not an overflow.
  const auto seconds = static_cast<std::int64_t>(std::min(left, 1e15));
  return std::to_string(seconds) + "s left ";
}

std::string destinationValue(const FlowEvent& event) {
  std::string value = destinationLabel(event) + "  " + upperCase(text(event.transport));
  if (event.remote.hostname) value += "  (" + event.remote.address + ")";
  return value;
}

}  // namespace

void drawDetailRow(Canvas& canvas, std::string_view label, std::string_view value, Style style, int& row, int top,
                   int height, int x, int width) {
  if (row >= top + height - 6) return;
  const int valueColumn = canvas.put(padded(label, labelWidth), x, row, Style::faint);
  canvas.put(value, valueColumn, row, style, x + width - valueColumn);
  ++row;
}

int drawChoice(Canvas& canvas, int x, int y, std::string_view key, std::string_view label, bool selected) {
  if (y < 0 || y >= canvas.rows()) return x + 3;
  const int labelColumn = canvas.put("[" + std::string(key) + "] ", x, y, selected ? Style::steelBold : Style::faint);
  return canvas.put(label, labelColumn, y, selected ? Style::selected : Style::dim) + 3;
}

void drawDecisionOverlay(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot, Date now) {
  const auto count = static_cast<std::int64_t>(snapshot.prompts.size());
  if (count == 0) return;
  const std::int64_t index = std::clamp<std::int64_t>(ui.promptIndex, 0, count - 1);
  const PromptRequest& prompt = snapshot.prompts[static_cast<std::size_t>(index)];
  const FlowEvent& event = prompt.event;

  const std::optional<ColumnRange> savedClip = canvas.clip();
  canvas.setClip(std::nullopt);

  const int rows = canvas.rows();
  const int cols = canvas.cols();
  const int width = std::min(cols - 4, 84);
  const int height = std::min(rows - 4, 19);
  const int top = rows - height < 4 ? 2 : (rows - height) / 2;
  const int left = (cols - width) / 2;

  fill(canvas, top, std::min(top + height, rows), left, std::min(left + width, cols), Style::plain);
  canvas.box(left, top, width, height, std::nullopt, Style::amber, Style::amber);

  // Title bar over the top border.
  fill(canvas, top, top + 1, left + 1, std::min(left + width - 1, cols), Style::modalTitle);
  std::string title = "Decision needed";
  if (count >= 2) title += "  " + std::to_string(index + 1) + " of " + std::to_string(count);
  canvas.put(title, left + 2, top, Style::modalTitle);
  const std::string remaining = countDown(prompt.deadline, now);
  canvas.put(remaining, left + width - 1 - terminalWidth(remaining), top, Style::modalTitle);

  const int textLeft = left + 3;
  const int textWidth = width - 6;
  const int textRight = textLeft + textWidth;
  const bool inbound = event.direction == FlowDirection::inbound;
  const bool isSigned = event.app.signingIdentifier.has_value();

  const int afterName =
      canvas.put(programName(event.app.path), textLeft, top + 2, isSigned ? Style::bold : Style::redBold);
  canvas.put(inbound ? " wants to accept a connection" : " wants to connect", afterName, top + 2, Style::plain,
             textRight - afterName);

  int row = top + 4;
  auto detail = [&](std::string_view label, const std::string& value, Style style) {
    drawDetailRow(canvas, label, value, style, row, top, height, textLeft, textWidth);
  };
  detail(inbound ? "from" : "to", destinationValue(event), Style::steelBold);
  if (const std::optional<std::string> asker = promptAskerText(prompt, snapshot.viewer)) {
    detail("user", *asker, Style::redBold);
  }
  detail("process", programPath(event.app.path) + "  pid " + std::to_string(event.pid), Style::dim);
  if (isSigned) {
    std::string signing = "signed " + *event.app.signingIdentifier;
    signing += event.app.teamIdentifier ? ", team " + *event.app.teamIdentifier : ", no team";
    detail("signing", signing, Style::dim);
  } else {
    detail("signing", "UNSIGNED binary", Style::redBold);
  }
  if (event.app.cdhash) detail("cdhash", *event.app.cdhash, Style::faint);
  if (event.parent) {
    const bool parentSigned = event.parent->signingIdentifier.has_value();
    std::string launcher = programName(event.parent->path);
    if (event.parentPID) launcher += "  pid " + std::to_string(*event.parentPID);
    if (!parentSigned) launcher += "  UNSIGNED";
    detail("launched by", launcher, parentSigned ? Style::dim : Style::redBold);
  }

  const int ruleRow = top + height - 5;
  int x = canvas.put(padded("Rule for", labelWidth), textLeft, ruleRow, Style::faint);
  x = drawChoice(canvas, x, ruleRow, "h", "this host", ui.granularity == RuleGranularity::appAndHost);
  x = drawChoice(canvas, x, ruleRow, "p", "host + port", ui.granularity == RuleGranularity::appHostAndPort);
  drawChoice(canvas, x, ruleRow, "w", "whole app", ui.granularity == RuleGranularity::app);

  const int keepRow = top + height - 4;
  x = canvas.put(padded("Keep", labelWidth), textLeft, keepRow, Style::faint);
  x = drawChoice(canvas, x, keepRow, "o", "once", ui.scope == RuleScope::once);
  x = drawChoice(canvas, x, keepRow, "r", "until restart", ui.scope == RuleScope::untilQuit);
  drawChoice(canvas, x, keepRow, "f", "forever", ui.scope == RuleScope::forever);

  const int keyRow = top + height - 2;
  x = canvas.put(" a ", textLeft, keyRow, Style::key);
  x = canvas.put(" Allow ", x, keyRow, Style::steelBold);
  x = canvas.put(" d ", x + 2, keyRow, Style::key);
  x = canvas.put(" Deny ", x, keyRow, Style::redBold);
  if (count >= 2) {
    x = canvas.put(" Tab ", x + 2, keyRow, Style::key);
    x = canvas.put(" next ", x, keyRow, Style::dim);
  }
  if (ui.mode == MonitorUI::Mode::monitor) {
    x = canvas.put(" Esc ", x + 2, keyRow, Style::key);
    canvas.put(" later ", x, keyRow, Style::dim);
  }

  canvas.setClip(savedClip);
}

}  // namespace corvane
