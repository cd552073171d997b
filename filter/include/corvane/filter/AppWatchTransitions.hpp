#pragma once
// How the watch over the application moves: check-ins, goodbyes, lost connections, filter restarts
// and the 5 s timer step. Pure functions of the state, the current time and the crash response;
// the Watchdog holds the lock, stores the result and logs.

#include <cstddef>

#include "corvane/platform/Date.hpp"
#include "corvane/shared/records/CrashWatch.hpp"

namespace corvane::appwatch {

// More than this many seconds between two timer steps, or a step earlier than the last, is a gap
// (a sleep or a clock change) after which the waits below start again.
inline constexpr double clockGap = 30;
inline constexpr double crashedAfter = 45;
inline constexpr double hungAfter = 120;
// Incidents younger than this (and not in the future) count towards a crash loop.
inline constexpr double recentWindow = 1800;
inline constexpr std::size_t crashLoopIncidents = 3;
inline constexpr double incidentAgeLimit = 604800;
inline constexpr std::size_t incidentCap = 50;

// One timer step: repairs the waits after a clock gap, turns a long-silent application hung and a
// long-gone one crashed, engages or releases the block for the response, prunes, notes the tick.
void step(AppWatch& watch, Date now, CrashResponse response);

// Appends an incident; an application crash or hang under the block response engages the block.
void record(AppWatch& watch, WatchdogIncident::Kind kind, Date now, CrashResponse response);

// Drops incidents older than the age limit, then the oldest beyond the cap; keeps the order.
void pruneIncidents(AppWatch& watch, Date now);

std::size_t recentIncidentCount(const AppWatch& watch, Date now);
bool isCrashLoop(const AppWatch& watch, Date now);

// The application checked in (any phase): present, block lifted.
void checkIn(AppWatch& watch, Date now);
// The application said goodbye (any phase): quit, block lifted.
void goodbye(AppWatch& watch, Date now);
// The application's checked-in connection ended without a goodbye; only a present or hung
// application becomes gone.
void connectionLost(AppWatch& watch, Date now, CrashResponse response);

// A filter process starting in the boot of the stored state: an attached application is now gone,
// with a grace from the block when it had none engaged.
void restoreAfterFilterRestart(AppWatch& watch, Date now);
// A filter process starting in another boot, or with no run marker: only the incidents stay.
void reset(AppWatch& watch);

// Whether the fields worth a write differ: phase, blocking, incidents and goneSince. lastSeen,
// lastTick and restartGrace change on every check-in or step and are not compared.
bool differsInStoredFields(const AppWatch& before, const AppWatch& after);

}  // namespace corvane::appwatch
