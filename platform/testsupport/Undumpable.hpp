#pragma once
// Test processes that connect to the filter as its application or corvanectl make themselves not
// dumpable first, as those programs do at the start of main: the filter vouches only for a
// process that no other program of its user may attach to.
//
// Only as root: a process of an ordinary user that is not dumpable hides its /proc files even
// from its own user, and the filter of a test run by a user runs as that user (it then takes the
// user's dumpable processes, ProcProcessVouching::Settings::filterUserOfTests).

#include <sys/prctl.h>
#include <unistd.h>

namespace corvane::testing {

// For the whole process, from now on; an exec'd child starts dumpable again.
inline void becomeUndumpable() {
  if (::geteuid() == 0) ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

}  // namespace corvane::testing
