#pragma once
// What the prompt tells about a program's earlier connections in this run of the application, and
// how far its countdown has run. Pure functions; any thread.

#include <string>
#include <vector>

#include "corvane/platform/Date.hpp"
#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/records/FlowEvent.hpp"

namespace corvane {

struct PromptHistory {
  int connections = 0;  // logged flows of the program, the prompted one left out
  int servers = 0;      // distinct remote hosts among them
  int denied = 0;       // those denied

  // One pass over the log: the flows of `program` (by its program key), without `excluded`.
  static PromptHistory collect(const AppIdentity& program, const std::vector<FlowEvent>& events, const Uuid& excluded);

  // "First time this app connects ..." or "Seen before: 12 connections to 3 hosts, 2 denied."
  std::string summaryText(bool simple) const;

  bool operator==(const PromptHistory&) const = default;
};

// The countdown bar's fill, 0 to 1: the time left over the whole wait (at least a second).
double countdownFraction(Date start, Date deadline, Date now);
// The whole seconds left, rounded up, never below 0: what the bar and the countdown line read.
long long countdownSecondsLeft(Date deadline, Date now);

}  // namespace corvane
