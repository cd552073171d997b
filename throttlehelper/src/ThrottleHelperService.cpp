#include "corvane/throttlehelper/ThrottleHelperService.hpp"

#include <stdexcept>
#include <utility>

namespace corvane {

ThrottleHelperService::ThrottleHelperService(PacketShaper& shaper, std::filesystem::path stateFile, std::string version,
                                             ClockPtr clock)
    : shaper_(shaper),
      // 0711: the application may open a file of this folder by its name, never list it.
      stored_(StoredFile(std::move(stateFile), "throttle helper state file", log_, {.folderMode = 0711}),
              jsonStoredForm<ThrottleHelperState>()),
      clock_(std::move(clock)) {
  if (!clock_) throw std::invalid_argument("ThrottleHelperService needs a clock.");
  status_.version = std::move(version);
}

void ThrottleHelperService::resumePersistedPlan() {
  state_ = stored_.load(clock_->now()).value_or(ThrottleHelperState{});
  if (!state_.plan.needsShaping()) return;
  status_.update(shaper_.apply(state_.plan));
  log_.info("resumed persisted plan on launch");
}

ThrottleHelperReply ThrottleHelperService::apply(const ThrottlePlan& plan) {
  ThrottleHelperReply reply = shaper_.apply(plan);
  if (reply.ok) {
    state_.plan = reply.appliedPlan();
    persist();
  }
  status_.update(reply);
  return reply;
}

ThrottleHelperReply ThrottleHelperService::clear() {
  shaper_.teardown();
  state_.plan = ThrottlePlan::empty();
  persist();
  ThrottleHelperReply reply = ThrottleHelperReply::success(ThrottlePlan::empty());
  status_.update(reply);
  log_.info("cleared on request");
  return reply;
}

void ThrottleHelperService::tearDownForExit() { shaper_.teardown(); }

void ThrottleHelperService::persist() {
  // A failed save changes no reply: the plan is in force all the same.
  if (auto saved = stored_.save(state_, clock_->now()); !saved) {
    log_.error("the state file could not be written: " + saved.error().message);
  }
}

}  // namespace corvane
