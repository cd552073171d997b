// The protection status for every input that decides it, in its precedence, and its title.

#include "corvane/app/shell/ProtectionInputs.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace corvane {
namespace {

using C = ProtectionStatus::Case;
using E = SystemUnitState::Case;
using H = FilterHealth::Verdict;

constexpr Date now{800000000};

// A computer the filter protects: every later row changes one or two inputs.
ProtectionInputs protectedMac() {
  ProtectionInputs inputs;
  inputs.unitState = E::active;
  inputs.isFilterEnabled = true;
  inputs.isFilterOn = true;
  inputs.health = H::running;
  inputs.now = now;
  return inputs;
}

TEST(ProtectionStatus, EachInputGivesItsStatusAndTitleInPrecedence) {
  struct Case {
    const char* what;
    std::function<void(ProtectionInputs&)> change;
    ProtectionStatus expected;
    const char* title;
  };
  const Case cases[] = {
      {"everything well", [](ProtectionInputs&) {}, C::protected_, "Protected"},
      {"a filter error, whatever the extension",
       [](ProtectionInputs& in) {
         in.filterError = "The configuration could not be saved.";
         in.unitState = E::notInstalled;
       },
       ProtectionStatus::problem("The configuration could not be saved."), "Problem"},
      {"an extension error", [](ProtectionInputs& in) { in.unitState = SystemUnitState::error("No luck."); },
       ProtectionStatus::problem("No luck."), "Problem"},
      {"not installed", [](ProtectionInputs& in) { in.unitState = E::notInstalled; }, C::notInstalled, "Off"},
      {"needs approval", [](ProtectionInputs& in) { in.unitState = E::needsApproval; }, C::needsApproval,
       "Needs approval"},
      {"activating", [](ProtectionInputs& in) { in.unitState = E::activating; }, C::connecting, "Connecting"},
      {"after a restart", [](ProtectionInputs& in) { in.unitState = E::willActivateAfterReboot; }, C::restartRequired,
       "Restart needed"},
      {"unknown extension goes on", [](ProtectionInputs& in) { in.unitState = E::unknown; }, C::protected_,
       "Protected"},
      {"switched off, even unconnected",
       [](ProtectionInputs& in) {
         in.isFilterEnabled = false;
         in.isFilterOn = false;
       },
       C::off, "Off"},
      {"not connected", [](ProtectionInputs& in) { in.isFilterOn = false; }, C::connecting, "Connecting"},
      {"starting", [](ProtectionInputs& in) { in.health = H::starting; }, C::connecting, "Connecting"},
      {"being repaired", [](ProtectionInputs& in) { in.health = H::repair; }, C::connecting, "Connecting"},
      {"failed", [](ProtectionInputs& in) { in.health = H::failed; },
       ProtectionStatus::problem("The filter is not running. Turn protection off and on, or restart this computer."),
       "Problem"},
      {"failed while locked: the failure wins",
       [](ProtectionInputs& in) {
         in.health = H::failed;
         in.settings.networkLock = true;
       },
       ProtectionStatus::problem(ProtectionStatus::filterNotRunningText), "Problem"},
      {"network lock with an update lock",
       [](ProtectionInputs& in) {
         in.settings.networkLock = true;
         in.settings.updateLockUntil = now + 600;
       },
       C::locked, "Network Lock"},
      {"update lock ten minutes ahead", [](ProtectionInputs& in) { in.settings.updateLockUntil = now + 600; },
       C::locked, "Updating"},
      {"update lock one second ago", [](ProtectionInputs& in) { in.settings.updateLockUntil = now - 1; }, C::protected_,
       "Protected"},
      {"update lock ending exactly now", [](ProtectionInputs& in) { in.settings.updateLockUntil = now; }, C::protected_,
       "Protected"},
      {"travel mode", [](ProtectionInputs& in) { in.settings.travelMode = true; }, C::travel, "Travel Mode"},
      {"travel mode and network lock",
       [](ProtectionInputs& in) {
         in.settings.travelMode = true;
         in.settings.networkLock = true;
       },
       C::locked, "Network Lock"},
      {"travel mode with a passed update lock",
       [](ProtectionInputs& in) {
         in.settings.travelMode = true;
         in.settings.updateLockUntil = now - 1;
       },
       C::travel, "Travel Mode"},
      {"demo switch off, filter controller protected",
       [](ProtectionInputs& in) {
         in.isDemo = true;
         in.demoFilterEnabled = false;
         in.isFilterOn = false;
       },
       C::off, "Off"},
      {"demo switch on, filter controller broken",
       [](ProtectionInputs& in) {
         in.isDemo = true;
         in.demoFilterEnabled = true;
         in.filterError = "ignored in demo mode";
         in.unitState = E::notInstalled;
         in.isFilterEnabled = false;
         in.health = H::failed;
       },
       C::protected_, "Protected"},
      {"demo with travel mode",
       [](ProtectionInputs& in) {
         in.isDemo = true;
         in.settings.travelMode = true;
       },
       C::travel, "Travel Mode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProtectionInputs inputs = protectedMac();
    c.change(inputs);
    const ProtectionStatus status = protectionStatus(inputs);
    EXPECT_EQ(status, c.expected) << text(status.kind) << ": " << status.message;
    EXPECT_EQ(statusTitle(status, inputs.settings, now), c.title);
  }
}

TEST(ProtectionStatus, OnlyProtectedTravelAndLockedHoldProtection) {
  for (C kind : {C::problem, C::notInstalled, C::needsApproval, C::restartRequired, C::off, C::connecting}) {
    EXPECT_FALSE(ProtectionStatus(kind).judgesTraffic()) << text(kind);
  }
  for (C kind : {C::protected_, C::travel, C::locked})
    EXPECT_TRUE(ProtectionStatus(kind).judgesTraffic()) << text(kind);
}

TEST(ProtectionStatus, TheConnectedFiltersOwnWordComesBeforeTheLookUpAndTheFile) {
  const std::string noSystemd =
      "Could not ask systemd whether the filter runs: System has not been booted with systemd as init system (PID 1).";
  // Connected, prompts working, systemd absent and no content-filter.json: the reported machine.
  const auto reported = [&] {
    ProtectionInputs in = protectedMac();
    in.lookupError = noSystemd;
    in.unitState = E::notInstalled;
    in.isFilterEnabled = false;
    in.hasConfiguration = false;
    in.filterReportsRunning = true;
    return in;
  };
  struct Case {
    const char* what;
    std::function<void(ProtectionInputs&)> change;
    ProtectionStatus expected;
  };
  const Case cases[] = {
      {"the filter says it runs", [](ProtectionInputs&) {}, C::protected_},
      {"its settings still count", [](ProtectionInputs& in) { in.settings.travelMode = true; }, C::travel},
      {"over a configuration error too", [](ProtectionInputs& in) { in.filterError = "It could not be saved."; },
       C::protected_},
      {"not connected: the look-up's reason", [](ProtectionInputs& in) { in.isFilterOn = false; },
       ProtectionStatus::problem(noSystemd)},
      {"connected but silent: the look-up's reason",
       [](ProtectionInputs& in) { in.filterReportsRunning = std::nullopt; }, ProtectionStatus::problem(noSystemd)},
      {"the filter says it does not run", [](ProtectionInputs& in) { in.filterReportsRunning = false; },
       ProtectionStatus::problem(noSystemd)},
      {"a configuration switched off: off at once, whatever the filter said last",
       [](ProtectionInputs& in) { in.hasConfiguration = true; }, C::off},
      {"no look-up problem and a silent filter: the file decides",
       [](ProtectionInputs& in) {
         in.filterReportsRunning = std::nullopt;
         in.lookupError.reset();
         in.unitState = E::active;
       },
       C::off},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProtectionInputs in = reported();
    c.change(in);
    EXPECT_EQ(protectionStatus(in), c.expected);
  }
  ProtectionInputs demo = reported();
  demo.isDemo = true;
  demo.isFilterOn = true;
  EXPECT_EQ(protectionStatus(demo), C::protected_) << "demo mode follows its switch alone";
}

}  // namespace
}  // namespace corvane
