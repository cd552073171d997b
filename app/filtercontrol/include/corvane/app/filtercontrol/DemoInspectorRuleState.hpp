#pragma once
// Demo mode's breakpoint state: a list of Inspector rules a developer would keep, their hit counts
// growing as traffic passes, and three exchanges held by the breakpoints (a JSON request, a
// response and a plain request), answered on a later turn as the filter would. An answered or
// timed-out item leaves; once none is left, a fresh set is held a little later. Main thread only.

#include <cstdint>
#include <map>
#include <vector>

#include "corvane/app/filtercontrol/InspectorRuleStateLink.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/shared/inspector/InspectorRule.hpp"

namespace corvane {

// The demo's Inspector rules, in order of application, with fixed ids.
std::vector<InspectorRule> demoInspectorRules();
// Three held items of the demo rules' breakpoints, held at `now`: a JSON POST, a held response
// and a form POST.
std::vector<InspectorPausedItem> demoPausedItems(Date now);

class DemoInspectorRuleState final : public InspectorRuleStateLink {
 public:
  DemoInspectorRuleState(SchedulerPtr mainThread, ClockPtr clock);

  void fetchRuleState(StateDone done) override;
  void resolvePause(const Uuid& id, const InspectorPauseDecision& decision, ResolveDone done) override;

  const std::vector<InspectorPausedItem>& held() const { return held_; }

 private:
  void advance();

  SchedulerPtr mainThread_;
  ClockPtr clock_;
  std::vector<InspectorPausedItem> held_;
  std::map<std::string, std::int64_t> hits_;
  std::int64_t fetches_ = 0;
  // When the last held item left; a new set is held some seconds after.
  std::optional<Date> emptySince_;
};

}  // namespace corvane
