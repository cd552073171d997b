#pragma once
// Text on its way to the terminal: made safe, split into the characters (grapheme clusters) that
// fill the cells, and measured in terminal columns, so names in any script line up in columns.
//
// Widths: East Asian wide and fullwidth characters and emoji presentation sequences take two
// columns; combining marks and other zero-width characters add nothing to the character they
// follow, and a cluster made of them alone is left out; everything else takes one column.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// One cell's worth of text: one grapheme cluster and the columns it takes (1 or 2).
struct TerminalCharacter {
  std::string text;
  int width = 1;

  bool operator==(const TerminalCharacter&) const = default;
};

// The form of `text` that may be written to a terminal: control characters (C0, DEL, C1), ESC,
// line separators, bidirectional controls and invalid UTF-8 are shown as visible byte escapes
// ("\x1b"); everything else is kept. Applying it twice changes nothing, so safe text can be put
// through it again.
std::string terminalSafe(std::string_view text);

// The characters of terminalSafe(text), in order.
std::vector<TerminalCharacter> terminalCharacters(std::string_view text);

// Calls `visit` with each character of terminalSafe(text) and its width, in order, until it
// returns false; for writers that stop at an edge without measuring the rest.
void visitTerminalCharacters(std::string_view text,
                             const std::function<bool(std::string_view character, int width)>& visit);

// Columns that terminalSafe(text) takes.
int terminalWidth(std::string_view text);

// The safe text limited to `columns`: when longer, as many characters as fit in columns - 1
// followed by "…". Empty when `columns` is below 1.
std::string truncated(std::string_view text, int columns);

// truncated(), then filled with spaces to exactly `columns` (empty when below 1).
std::string padded(std::string_view text, int columns);

}  // namespace corvane
