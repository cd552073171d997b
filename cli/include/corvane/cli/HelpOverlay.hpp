#pragma once
// The centred "Keys" box over the whole frame while help is open. It depends only on the
// canvas size.

#include <span>
#include <string_view>

#include "corvane/cli/Canvas.hpp"
#include "corvane/cli/MonitorUI.hpp"

namespace corvane {

// One line of the help: a heading when only `key` is set, a blank line when both are empty.
struct HelpEntry {
  std::string_view key;
  std::string_view description;
};

// The help's lines in order, headings and blank lines included.
std::span<const HelpEntry> helpEntries();

void drawHelpOverlay(const MonitorUI& ui, Canvas& canvas);

}  // namespace corvane
