#pragma once
// The application's autostart entry (its login item), observable for the settings: the registration last read from the
// system, the last failure to change it, and the first-run default that registers the
// application once, on its first launch from a program folder. In demo mode nothing is
// registered. Main thread only; register and unregister run synchronously.

#include <QObject>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/platform/Log.hpp"
#include "corvane/platform/LoginItemService.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"

namespace corvane {

namespace LaunchAtLoginPolicy {
enum class Registration { notRegistered, enabled, requiresApproval, notFound };
// A raw status of the system's; anything unknown reads as not registered.
Registration registration(int rawStatus);
std::string_view text(Registration registration);
}  // namespace LaunchAtLoginPolicy

class LaunchAtLogin : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* defaultAppliedKey = "corvane.launchAtLogin.defaultApplied";
  using Registration = LaunchAtLoginPolicy::Registration;

  // `service` none: this system offers no login item, so the registration stays not registered
  // and changing it fails. Refreshes at once.
  LaunchAtLogin(bool isDemo, UserDefaultsPtr defaults, LoginItemServicePtr service, QObject* parent = nullptr);

  Registration registration() const { return registration_; }
  const std::optional<std::string>& lastError() const { return lastError_; }
  bool isDemo() const { return isDemo_; }

  // Reads the system's status (outside demo mode).
  void refresh();
  // Registers (true) or unregisters (false); a failure is logged and kept in lastError. The
  // registration is refreshed either way.
  void setEnabled(bool on);
  // Registers once on the first launch from a program folder (`programFolder` is where the
  // application runs from) while not registered, and marks the default as applied.
  void applyFirstRunDefault(std::string_view programFolder);

  // Whether a program folder lies among the program folders: where packages install programs
  // (InstallPlace's), or the owner's own under `homeFolder` ("<home>/.local/").
  static bool isInProgramFolders(std::string_view programFolder, std::string_view homeFolder);

 Q_SIGNALS:
  void registrationChanged();
  void lastErrorChanged();

 private:
  void setRegistration(Registration value);
  void setLastError(std::optional<std::string> value);

  bool isDemo_;
  UserDefaultsPtr defaults_;
  LoginItemServicePtr service_;
  Logger log_{"quillot.corvane", "login-item"};
  Registration registration_ = Registration::notRegistered;
  std::optional<std::string> lastError_;
};

}  // namespace corvane
