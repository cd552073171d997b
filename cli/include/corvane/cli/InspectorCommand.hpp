#pragma once
// `corvanectl inspector`: reads and switches the filter's Inspector, manages its certificate
// authority, edits its rules and prints the exchanges it captures. It opens one connection of its
// own to the filter, never registers for events, makes its calls (each waits at most 10 s for its
// reply), prints, and ends with status 0, or 1 after one line "corvanectl inspector: <why>" on
// standard error. Only `watch` runs on, until it is interrupted.

#include <span>
#include <string>
#include <string_view>

#include "corvane/cli/Link.hpp"

namespace corvane {

// The inspector's own usage text, without a final line break.
std::string_view inspectorUsageText();

// Runs the words after "inspector" and gives the exit status.
int runInspectorCommand(std::span<const std::string> words, const LinkSettings& settings);

}  // namespace corvane
