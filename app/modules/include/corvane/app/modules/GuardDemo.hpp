#pragma once
// The launches demo mode's guard reports, which the screenshots show too: eleven programs of a
// Linux desktop started 37 times over a quarter of an hour (apps with desktop entries of the
// screenshot desktop, tools in the home folder, Debian's own programs), each decided as the guard
// decides it in the mode with the rules given: in Protect two are refused (a download and a
// program in a hidden temporary folder), so a picture never shows a verdict no guard gives.

#include <span>
#include <vector>

#include "corvane/shared/guard/GuardRecords.hpp"

namespace corvane {

// Newest first, the first at `now`, each 23 s before the one in front of it.
std::vector<GuardEvent> demoGuardLaunches(Date now, GuardMode mode = GuardMode::protect,
                                          std::span<const GuardRule> rules = {});

// The status of demo mode's running guard in `mode`.
GuardStatus demoGuardStatus(GuardMode mode);

}  // namespace corvane
