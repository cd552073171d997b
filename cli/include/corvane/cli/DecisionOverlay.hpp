#pragma once
// The centred card over the monitor for the selected pending prompt: the program and where it
// wants to connect, who it is by its signature and who launched it, the rule an answer would
// create, the answering keys and the count-down to the prompt's deadline.

#include <optional>
#include <string_view>

#include "corvane/cli/Canvas.hpp"
#include "corvane/cli/MonitorSnapshot.hpp"
#include "corvane/cli/MonitorUI.hpp"
#include "corvane/platform/Date.hpp"

namespace corvane {

// Draws the card for prompt min(ui.promptIndex, count - 1); nothing when no prompt is pending.
// `now` is the frame time the count-down is taken from.
void drawDecisionOverlay(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot, Date now);

// One label/value line of the card at `row`, which then moves down by one. Does nothing, and
// leaves `row` alone, once `row` reaches top + height - 6 (the rows kept for the choices). The
// label is fitted to 13 cells in faint; the value follows in `style`, cut at x + width.
void drawDetailRow(Canvas& canvas, std::string_view label, std::string_view value, Style style, int& row, int top,
                   int height, int x, int width);

// "[key] " then `label`, highlighted when `selected`. Returns the column for the next choice:
// three past the label's end, or x + 3 when row y is outside the canvas.
int drawChoice(Canvas& canvas, int x, int y, std::string_view key, std::string_view label, bool selected);

}  // namespace corvane
