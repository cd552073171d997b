#include "corvane/filter/AppWatchTransitions.hpp"

#include <algorithm>
#include <iterator>

namespace corvane::appwatch {

using Phase = AppWatch::Phase;
using Kind = WatchdogIncident::Kind;

void step(AppWatch& watch, Date now, CrashResponse response) {
  if (watch.lastTick && (now - *watch.lastTick > clockGap || *watch.lastTick > now)) {
    if (watch.lastSeen && watch.phase == Phase::present) watch.lastSeen = now;
    // Restarted from now even when the clock went back past goneSince: keeping a goneSince in the
    // future would put off the crash (and the block it brings) by however far the clock was set back.
    if (watch.goneSince && watch.phase == Phase::gone) watch.goneSince = now;
  }

  if (watch.phase == Phase::present) {
    if (watch.lastSeen && now - *watch.lastSeen >= hungAfter) {
      watch.phase = Phase::hung;
      record(watch, Kind::appHung, now, response);
    }
  } else if (watch.phase == Phase::gone) {
    if (watch.goneSince && now - *watch.goneSince >= crashedAfter) {
      watch.phase = Phase::crashed;
      watch.restartGrace = false;
      record(watch, Kind::appCrashed, now, response);
    }
  }

  if (response == CrashResponse::block) {
    if (watch.phase == Phase::crashed || watch.phase == Phase::hung ||
        (watch.phase == Phase::gone && !watch.restartGrace)) {
      watch.blocking = true;
    }
  } else {
    watch.blocking = false;
  }

  pruneIncidents(watch, now);
  watch.lastTick = now;
}

void record(AppWatch& watch, Kind kind, Date now, CrashResponse response) {
  const bool locked = (kind == Kind::appCrashed || kind == Kind::appHung) && response == CrashResponse::block;
  if (locked) watch.blocking = true;
  watch.incidents.push_back(WatchdogIncident{kind, now, locked});
  pruneIncidents(watch, now);
}

void pruneIncidents(AppWatch& watch, Date now) {
  std::erase_if(watch.incidents,
                [now](const WatchdogIncident& incident) { return now - incident.date > incidentAgeLimit; });
  if (watch.incidents.size() > incidentCap) {
    const auto excess = static_cast<std::ptrdiff_t>(watch.incidents.size() - incidentCap);
    watch.incidents.erase(watch.incidents.begin(), std::next(watch.incidents.begin(), excess));
  }
}

std::size_t recentIncidentCount(const AppWatch& watch, Date now) {
  return static_cast<std::size_t>(std::ranges::count_if(watch.incidents, [now](const WatchdogIncident& incident) {
    return now - incident.date < recentWindow && incident.date <= now;
  }));
}

bool isCrashLoop(const AppWatch& watch, Date now) { return recentIncidentCount(watch, now) >= crashLoopIncidents; }

void checkIn(AppWatch& watch, Date now) {
  watch.phase = Phase::present;
  watch.lastSeen = now;
  watch.goneSince.reset();
  watch.blocking = false;
  watch.restartGrace = false;
}

void goodbye(AppWatch& watch, Date now) {
  watch.phase = Phase::quit;
  watch.lastSeen = now;
  watch.goneSince.reset();
  watch.blocking = false;
  watch.restartGrace = false;
}

void connectionLost(AppWatch& watch, Date now, CrashResponse response) {
  if (watch.phase != Phase::present && watch.phase != Phase::hung) return;
  watch.phase = Phase::gone;
  watch.goneSince = now;
  watch.restartGrace = false;
  if (response == CrashResponse::block) watch.blocking = true;
}

void restoreAfterFilterRestart(AppWatch& watch, Date now) {
  if (watch.phase == Phase::present) {
    watch.phase = Phase::gone;
    watch.goneSince = now;
    watch.restartGrace = !watch.blocking;
  } else if (watch.phase == Phase::hung) {
    watch.phase = Phase::gone;
    watch.goneSince = now;
    watch.restartGrace = false;
  } else if (watch.phase == Phase::gone && watch.goneSince && *watch.goneSince > now) {
    // The clock was set back while no filter ran; the wait starts now rather than in the future.
    watch.goneSince = now;
  }
  watch.lastTick = now;
}

void reset(AppWatch& watch) {
  watch.phase = Phase::absent;
  watch.lastSeen.reset();
  watch.goneSince.reset();
  watch.lastTick.reset();
  watch.blocking = false;
  watch.restartGrace = false;
}

bool differsInStoredFields(const AppWatch& before, const AppWatch& after) {
  return before.phase != after.phase || before.blocking != after.blocking || before.incidents != after.incidents ||
         before.goneSince != after.goneSince;
}

}  // namespace corvane::appwatch
