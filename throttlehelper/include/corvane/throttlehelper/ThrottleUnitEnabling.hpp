#pragma once
// The throttle helper's program run as `quillot.corvane.throttle --enable-unit` under pkexec: it
// enables and starts its own systemd unit and does nothing else, whatever the caller's
// environment holds. Run directly (tests, root's own use), an absolute CORVANE_SYSTEMCTL may name
// a stand-in for systemctl.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corvane/platform/linux/PrivilegedInvocation.hpp"

namespace corvane {

struct ThrottleUnitPlaces {
  std::filesystem::path systemctl = "/usr/bin/systemctl";
};

// The places for this invocation: the installed ones under pkexec, else moved by the environment.
std::optional<privileged::Invocation<ThrottleUnitPlaces>> throttleUnitInvocation();

// systemctl's arguments: enable --now and the unit.
std::vector<std::string> throttleUnitEnableArguments();

// Needs root; runs systemctl and says in a sentence why it failed.
privileged::Outcome enableThrottleUnit(const ThrottleUnitPlaces& places, bool isRoot);

}  // namespace corvane
