#pragma once
// The product's removal in one run, the body of AppModel::uninstall: the content-filter
// configuration goes, the helper daemons' systemd units are stopped and disabled, the login item
// is removed, the filter's unit is stopped and disabled, the onboarding and login-item-default
// flags are forgotten, and the Debian package that installed the application is removed (one it
// did not install is left in place, and that is logged), after which the application is asked
// to quit. The owner's rules, settings and data stay. When the filter is not deactivated
// the run stops there and returns the sentence for the owner; the application keeps running.
// Each step waits for the one before; main thread only. Just before the filter is deactivated the
// process guard is switched off: the guard is told mode Off, then its unit is stopped and disabled.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "corvane/app/filtercontrol/FilterController.hpp"
#include "corvane/app/modules/ProcessGuardCenter.hpp"
#include "corvane/app/shell/LaunchAtLogin.hpp"
#include "corvane/platform/ApplicationRemoval.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/SystemUnitServices.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"

namespace corvane {

class Uninstaller {
 public:
  // The helper daemons' units ("<name>.service"), stopped and disabled in this order.
  static constexpr const char* helperDaemonUnits[] = {"quillot.corvane.dnshelper", "quillot.corvane.throttle"};
  // Forgotten, in this order, so a later installation starts like a first one.
  static constexpr const char* forgottenKeys[] = {"corvane.onboarding.completed",
                                                  "corvane.launchAtLogin.defaultApplied"};

  struct Parts {
    bool isDemo = false;
    // Held weakly: a step finding one gone ends the run.
    QPointer<FilterController> controller;
    QPointer<LaunchAtLogin> launchAtLogin;
    // None: no process guard to stop.
    QPointer<ProcessGuardCenter> processGuard;
    // The helper daemons' services; none: there are none to stop.
    SystemUnitServicesPtr daemonServices;
    // None: the application's files cannot be removed here (logged, and the run still quits).
    ApplicationRemovalPtr applicationRemoval;
    UserDefaultsPtr defaults;
    std::string programFolder;
    // Asks the application to quit, as its own quit does.
    std::function<void()> terminate;
  };
  using Completion = std::function<void(std::optional<std::string> message)>;

  // Runs the steps; `done` gets the message when the run stopped early, none otherwise (in demo
  // mode at once, else after the terminate request).
  static void run(Parts parts, Completion done);

  // The message when the filter's deactivation failed with `description`.
  static std::string deactivationFailureMessage(const std::string& description);

 private:
  struct Run;
};

}  // namespace corvane
