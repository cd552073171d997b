#pragma once
// The application's start-up, in its fixed order: the demo decision, the reopen-after-update
// flag, the parts the filter link feeds, the filter client (outside demo mode, connecting at
// once), the filter controller and the root model, then the module manager's link to the client.
// Made once by the program's entry on the main thread; it keeps what it made for the life of the
// process.
//
// The updater, its driver and the update lock coordinator are the program's to put together once
// this start-up is done (ApplicationUpdates): outside demo mode they check 5 s after start and
// watch the lock; in demo mode a stand-in shows the screens and nothing is locked.

#include <QObject>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvane/app/shell/AppModel.hpp"
#include "corvane/app/shell/InterfaceSettings.hpp"
#include "corvane/platform/SystemUnitServices.hpp"

namespace corvane {

class CorvaneApp {
 public:
  static constexpr const char* demoKey = "CorvaneDemo";
  static constexpr const char* demoArgument = "-CorvaneDemo";
  static constexpr const char* reopenMainWindowKey = "corvane.update.reopenMainWindow";

  struct Environment {
    // What the root model and its centres run on (its scheduler, clock and defaults are also
    // start-up's).
    AppCentres::Environment model;
    // The process's launch arguments, the program's name first.
    std::vector<std::string> arguments;
    // Required: the program's (the systemd services, answering on the main thread).
    SystemUnitServicesPtr unitServices;
    // Where the application runs from (InstallPlace::programFolder of its executable).
    std::string programFolder;
    // The filter link's service names and server check; none: XPCClient::Settings::fromEnvironment.
    std::optional<XPCClient::Settings> filterLink;
  };

  explicit CorvaneApp(Environment environment);
  CorvaneApp(const CorvaneApp&) = delete;
  CorvaneApp& operator=(const CorvaneApp&) = delete;

  // Demo when the defaults flag CorvaneDemo is true, or else when an argument is "-CorvaneDemo".
  static bool decideDemo(const UserDefaults& defaults, std::span<const std::string> arguments);

  AppModel& model() { return *model_; }
  InterfaceSettings& interface() { return *interface_; }
  bool isDemo() const { return isDemo_; }
  // This launch follows an update installed while the main window was open.
  bool reopenAfterUpdate() const { return reopenAfterUpdate_; }

 private:
  std::unique_ptr<InterfaceSettings> interface_;
  bool isDemo_ = false;
  bool reopenAfterUpdate_ = false;
  std::unique_ptr<AppModel> model_;
};

}  // namespace corvane
