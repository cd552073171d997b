#pragma once
// The plain printer for pipes: one line per flow the filter reports on standard output, nothing
// else there.

#include <string>

#include "corvane/cli/Link.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/shared/records/FlowEvent.hpp"

namespace corvane {

// "HH:mm:ss verdict direction transport program destination[ parent=program]" and a line break;
// coloured by verdict when `colored`. Names and hosts are made safe for a terminal.
std::string streamLine(const FlowEvent& event, bool colored);

// Writes streamLine() to standard output.
void printStreamLine(const FlowEvent& event, bool colored);

// Connects, prints each flow as it arrives, and on standard error says why while the filter
// cannot be reached (LinkNotices); the link keeps retrying. Ends only with the process (a closed
// output ends it too). `clock` dates the store the flows go through.
[[noreturn]] void runStream(LinkSettings settings, const ClockPtr& clock);

}  // namespace corvane
