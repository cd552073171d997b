#pragma once
// The launches demo mode's guard reports, which the screenshots show too: eleven programs of a
// Linux desktop started 37 times over a quarter of an hour (apps with desktop entries of the
// screenshot desktop, tools in the home folder, Debian's own programs), two of them refused (a
// download and a program in a hidden temporary folder).

#include <vector>

#include "corvane/shared/guard/GuardRecords.hpp"

namespace corvane {

// Newest first, the first at `now`, each 23 s before the one in front of it.
std::vector<GuardEvent> demoGuardLaunches(Date now);

// The status of demo mode's running guard in `mode`.
GuardStatus demoGuardStatus(GuardMode mode);

}  // namespace corvane
