#include "corvane/throttlehelper/ThrottleUnitEnabling.hpp"

#include <chrono>

#include "corvane/platform/linux/Subprocess.hpp"
#include "corvane/shared/throttle/ThrottleUnit.hpp"

namespace corvane {

std::optional<privileged::Invocation<ThrottleUnitPlaces>> throttleUnitInvocation() {
  return privileged::invocationFromEnvironment<ThrottleUnitPlaces>([](ThrottleUnitPlaces& places) {
    if (auto systemctl = privileged::absoluteSetting("CORVANE_SYSTEMCTL")) places.systemctl = *systemctl;
  });
}

std::vector<std::string> throttleUnitEnableArguments() { return {"enable", "--now", throttleUnitName}; }

privileged::Outcome enableThrottleUnit(const ThrottleUnitPlaces& places, bool isRoot) {
  if (!isRoot) return privileged::refusal("Turning on the shaper daemon needs an administrator's rights.");
  SubprocessOptions options;
  options.timeLimit = std::chrono::seconds(90);
  const auto ran = Subprocess::run(places.systemctl, throttleUnitEnableArguments(), options);
  if (!ran) return privileged::failure("The shaper daemon could not be turned on: " + ran.error().message);
  if (!ran->succeeded()) {
    std::string said = ran->errorOutput.empty() ? ran->output : ran->errorOutput;
    while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.pop_back();
    return privileged::failure("The shaper daemon could not be turned on" + (said.empty() ? "." : ": " + said));
  }
  return {};
}

}  // namespace corvane
