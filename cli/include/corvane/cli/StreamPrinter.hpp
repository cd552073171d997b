#pragma once
// The plain printer for pipes: one line per flow the filter reports, nothing else.

#include <string>

#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/cli/Link.hpp"

namespace corvane {

// "HH:mm:ss verdict direction transport program destination[ parent=program]" and a line break;
// coloured by verdict when `colored`. Names and hosts are made safe for a terminal.
std::string streamLine(const FlowEvent& event, bool colored);

// Writes streamLine() to standard output.
void printStreamLine(const FlowEvent& event, bool colored);

// Connects, prints each flow as it arrives and reconnects every 3 s while not connected; ends
// only with the process (a closed output ends it too).
[[noreturn]] void runStream(LinkSettings settings);

}  // namespace corvane
