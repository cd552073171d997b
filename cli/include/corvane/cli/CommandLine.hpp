#pragma once
// corvanectl's command words: which path the first word picks, the usage text and the messages
// the entry writes before it hands over.

#include <span>
#include <string>
#include <string_view>

#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"

namespace corvane {

enum class CommandPath {
  help,          // -h, --help, help
  automatic,     // no word: the full monitor on a terminal, else the stream printer
  stream,        // stream, log
  decide,        // decide, decision, prompts
  inspector,     // inspector: the Inspector's switches, CA, rules and captured exchanges
  unrecognised,  // anything else, the empty word included
};

// Only the first word counts; words compare exactly, case included.
CommandPath commandPath(std::span<const std::string> arguments);

// The usage text, without a final line break.
std::string_view usageText();

// "Unknown command \"<word>\".", an empty line, the usage text, each line ending in a break.
std::string unrecognisedCommandMessage(std::string_view word);

inline constexpr std::string_view decideNeedsTerminalMessage = "corvanectl decide needs an interactive terminal.\n";

// Runs the command line and gives the exit status for the paths that end here; the monitor and
// the stream printer never return. `clock` is the monitor's and the printer's time; `scheduler`
// runs the filter link's callbacks and times its retries.
int runCommandLine(std::span<const std::string> arguments, ClockPtr clock, SchedulerPtr scheduler);

}  // namespace corvane
