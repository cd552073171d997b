#pragma once

#include <string>

#include "corvane/platform/ProcessActivity.hpp"

namespace corvane {

// The Linux activities: the calling thread's timer slack (prctl PR_SET_TIMERSLACK).
class TimerSlackActivities final : public ProcessActivities {
 public:
  ActivityPtr begin(const std::string& reason) override;
};

}  // namespace corvane
