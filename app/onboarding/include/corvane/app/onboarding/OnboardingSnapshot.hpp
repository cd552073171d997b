#pragma once
// The five facts the set-up guide depends on, copied from the application's state, and what follows
// from them: the current step, what is going on inside it (the phase) and whether set-up is
// complete. Plain values; the guide's views and its coordinator read nothing else.

#include <cstdint>
#include <optional>
#include <string>

#include "corvane/app/filtercontrol/SystemUnitState.hpp"
#include "corvane/app/onboarding/OnboardingStep.hpp"

namespace corvane {

struct OnboardingPhase {
  enum class Case : std::uint8_t {
    failed,      // the system or the filter reported an error: `message`
    checking,    // the filter's state is not known yet
    action,      // the user has something to do in this step
    waiting,     // a start was asked for and systemd has not answered yet
    allow,       // the filter runs but filtering is off; switching it on is the last question
    connecting,  // filtering is on, the application's link to the filter is not up yet
    restart,     // the filter starts only after a restart (systemd does not run this computer)
  };
  Case kind = Case::checking;
  std::string message;
  // The services' code of a failed request, when one failed.
  std::optional<int> code;

  bool operator==(const OnboardingPhase&) const = default;
};

struct OnboardingSnapshot {
  SystemUnitState unitState;
  bool isFilterEnabled = false;
  bool isConnected = false;
  std::optional<std::string> filterError;
  bool needsFailModeChoice = false;

  bool operator==(const OnboardingSnapshot&) const = default;

  bool isComplete() const;
  OnboardingPhase phase() const;
  OnboardingStep step() const;
  // An error of the filter's service, or of filtering while it runs: the rail shows it in red.
  bool hasProblem() const;
};

// Whether the user still has to choose a fail mode, by the application's settings: not when an
// organisation fixes the fail mode or locks the settings; yes while the filter's settings have not
// arrived; otherwise while no fail mode was chosen.
bool needsFailModeChoice(bool managedFailMode, bool managedLock, bool hasFilterSettings, bool failModeChosen);

}  // namespace corvane
