#include "corvane/throttlehelper/ThrottleHelperService.hpp"

#include <stdexcept>
#include <utility>

#include "corvane/platform/helpers/AtomicFile.hpp"

namespace corvane {

ThrottleHelperService::ThrottleHelperService(PacketShaper& shaper, std::filesystem::path stateFile, std::string version,
                                             ClockPtr clock)
    : shaper_(shaper), stateFile_(std::move(stateFile)), clock_(std::move(clock)) {
  if (!clock_) throw std::invalid_argument("ThrottleHelperService needs a clock.");
  status_.version = std::move(version);
}

void ThrottleHelperService::resumePersistedPlan() {
  state_ = ThrottleHelperState{};
  std::expected<std::string, FileError> bytes = readFile(stateFile_);
  if (bytes) {
    if (json::Result<ThrottleHelperState> read = json::fromText<ThrottleHelperState>(*bytes)) {
      state_ = std::move(*read);
    } else {
      // Kept under a dated name, never overwritten by the next save.
      moveAsideUnreadable(stateFile_, asidePending_, clock_->now(), log_);
    }
  } else if (bytes.error().kind != FileError::Kind::missing) {
    moveAsideUnreadable(stateFile_, asidePending_, clock_->now(), log_);
  }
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
  json::Result<std::string> text = json::toText(state_);
  if (!text) return;
  // 0711: the application may open a file of this folder by its name, never list it.
  if (auto made = createDirectories(stateFile_.parent_path(), 0711); !made) {
    log_.error("the state folder could not be made: " + made.error().message);
    return;
  }
  if (auto cleared = clearAsidePending(stateFile_, asidePending_, clock_->now(), log_); !cleared) return;
  // A failed save changes no reply: the plan is in force all the same.
  if (auto written = writeFileAtomically(stateFile_, *text, 0600); !written) {
    log_.error("the state file could not be written: " + written.error().message);
  }
}

}  // namespace corvane
