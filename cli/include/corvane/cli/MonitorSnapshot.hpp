#pragma once
// An independent copy of the monitor store, taken for one frame or one batch of keys.

#include <cstdint>
#include <optional>
#include <vector>

#include "corvane/cli/MonitorRecords.hpp"
#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/records/PromptRecords.hpp"
#include "corvane/shared/traffic/TrafficSnapshot.hpp"

namespace corvane {

struct MonitorSnapshot {
  bool connected = false;
  Date startedAt;
  std::vector<FlowEvent> events;  // newest first
  // The user corvanectl runs as: its own programs' prompts first (promptAskerRank), and another
  // user's program's prompt says whose it is.
  std::uint32_t viewer = 0;
  std::vector<PromptRequest> prompts;         // this user's, then root's, then other users', each oldest first
  std::vector<MonitorProcessStat> processes;  // no defined order; rates filled in
  std::vector<DestinationStat> destinations;  // no defined order
  Totals totals;
  std::optional<TrafficSnapshot> traffic;
  std::vector<RateSample> samples;        // oldest first
  std::vector<DecisionRecord> decisions;  // newest first

  // The largest rate among the samples; 0 without samples.
  double peakDown() const;
  double peakUp() const;
};

}  // namespace corvane
