#include <sys/prctl.h>

#include <cerrno>
#include <cstring>

#include "corvane/platform/Log.hpp"
#include "corvane/platform/ProcessActivity.hpp"
#include "corvane/platform/linux/TimerSlackActivities.hpp"

namespace corvane {

namespace {

class TimerSlackActivity final : public ProcessActivities::Activity {
 public:
  explicit TimerSlackActivity(unsigned long previous) : previous_(previous) {}
  ~TimerSlackActivity() override { (void)::prctl(PR_SET_TIMERSLACK, previous_, 0, 0, 0); }

 private:
  unsigned long previous_;
};

}  // namespace

ProcessActivities::ActivityPtr TimerSlackActivities::begin(const std::string& reason) {
  const Logger log("quillot.corvane", "watchdog");
  const int previous = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  // 1 ns is the least slack a thread can ask for (0 would mean the default again).
  if (previous < 0 || ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0) != 0) {
    log.error("cannot begin the activity \"" + escapedForLog(reason) + "\": " + std::strerror(errno) + ".");
    return nullptr;
  }
  return std::make_unique<TimerSlackActivity>(static_cast<unsigned long>(previous));
}

}  // namespace corvane
