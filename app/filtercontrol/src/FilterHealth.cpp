#include "corvane/app/filtercontrol/FilterHealth.hpp"

namespace corvane {

FilterHealth::Verdict FilterHealth::assess(bool filterEnabled, std::optional<bool> filterRunning, Date now) {
  if (!filterEnabled) {
    notRunningSince.reset();
    if (filterRunning == true) repairedAt.reset();
    return Verdict::running;
  }
  if (!filterRunning) {
    notRunningSince.reset();
    return Verdict::running;
  }
  if (*filterRunning) {
    notRunningSince.reset();
    repairedAt.reset();
    return Verdict::running;
  }
  if (!notRunningSince) {
    notRunningSince = now;
    // A new outage while an earlier repair is remembered (the filter was turned off and on again,
    // or stopped reporting): that repair says nothing yet about this outage, so it gets its grace
    // time from now. It is not made again: a filter that a repair did not bring back is not
    // re-saved over and over.
    if (repairedAt) repairedAt = now;
  }
  if (!repairedAt) {
    if (now - *notRunningSince < graceTime) return Verdict::starting;
    repairedAt = now;
    return Verdict::repair;
  }
  return now - *repairedAt < graceTime ? Verdict::starting : Verdict::failed;
}

std::string_view text(FilterHealth::Verdict verdict) {
  switch (verdict) {
    case FilterHealth::Verdict::running: return "running";
    case FilterHealth::Verdict::starting: return "starting";
    case FilterHealth::Verdict::repair: return "repair";
    case FilterHealth::Verdict::failed: return "failed";
  }
  return "running";
}

}  // namespace corvane
