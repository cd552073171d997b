#pragma once
// The launches demo mode's guard reports: seven programs of a Linux desktop started over the last
// five minutes, two of them refused (a download and a program in a hidden temporary folder).

#include <vector>

#include "corvane/shared/guard/GuardRecords.hpp"

namespace corvane {

// Newest first, the first at `now`, each 47 s before the one in front of it.
std::vector<GuardEvent> demoGuardLaunches(Date now);

// The status of demo mode's running guard in `mode`.
GuardStatus demoGuardStatus(GuardMode mode);

}  // namespace corvane
