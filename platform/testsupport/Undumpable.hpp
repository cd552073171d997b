#pragma once
// Test processes that connect to the filter as its application or corvanectl make themselves not
// dumpable first, as those programs do at the start of main: the filter vouches only for a
// process that no other program of its user may attach to.

#include <sys/prctl.h>

namespace corvane::testing {

// For the whole process, from now on; an exec'd child starts dumpable again.
inline void becomeUndumpable() { ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

}  // namespace corvane::testing
