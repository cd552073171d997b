#pragma once
// What the Settings section needs of the application: the centres it reads and writes directly
// (the rules client, the connection log, the managed settings, the module manager), the selected
// pane, the interface mode, and for the General pane a snapshot of the protection, login item and
// fail mode with the operations behind its controls. The application's root model fills it
// (app/shell's AppSettingsEnvironment); tests a fake. Main thread.

#include <QObject>
#include <functional>
#include <optional>
#include <string>

#include "corvane/app/connections/ConnectionLog.hpp"
#include "corvane/app/filtercontrol/FilterSettingsState.hpp"
#include "corvane/app/modules/ManagedSettingsCenter.hpp"
#include "corvane/app/modules/ModuleManager.hpp"
#include "corvane/app/settings/DeviceSettingsRows.hpp"
#include "corvane/app/settings/EncryptedDNSSettings.hpp"
#include "corvane/app/settings/GeneralSettingsRows.hpp"
#include "corvane/app/settings/SettingsPane.hpp"
#include "corvane/platform/Scheduler.hpp"

namespace corvane {

// Camera and microphone monitoring as the Camera and Mic pane switches it; main thread.
class DeviceSettingsBacking : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  virtual DeviceSettingsState state() const = 0;
  virtual void setMonitoring(bool on) = 0;
  virtual void setNotifyCamera(bool on) = 0;
  virtual void setNotifyMicrophone(bool on) = 0;
  virtual void clearHistory() = 0;

 Q_SIGNALS:
  void changed();
};

class SettingsEnvironment : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  virtual FilterSettingsState& filterSettings() = 0;
  virtual ConnectionLog& connectionLog() = 0;
  virtual ManagedSettingsCenter& managed() = 0;
  virtual ModuleManager& modules() = 0;
  virtual bool isDemo() const = 0;
  virtual bool isGeekMode() const = 0;
  // What the panes' short-lived feedback (the copy button's "Copied") is timed on.
  virtual SchedulerPtr mainThread() const = 0;

  virtual SettingsPane settingsPane() const = 0;
  virtual void setSettingsPane(SettingsPane pane) = 0;

  // The General pane's inputs, all but its own view state (uninstalling and the last error).
  virtual GeneralInputs generalInputs() const = 0;
  // Turns protection on or off; the outcome shows later in generalInputs().
  virtual void setProtection(bool on) = 0;
  virtual void openSetupGuide() = 0;
  virtual void setLaunchAtLogin(bool on) = 0;
  virtual void refreshLaunchAtLogin() = 0;
  // The fail-mode change: the choice to the filter, the heartbeat, then the check-in.
  virtual void chooseCrashResponse(CrashResponse response) = 0;
  virtual void createReport() = 0;
  virtual void setGeekMode(bool geek) = 0;
  virtual void setGlowStyle(bool glow) = 0;
  // `done` once, with the owner's message when the uninstall stopped; none when it went through.
  virtual void uninstall(std::function<void(std::optional<std::string>)> done) = 0;

  virtual void openNotificationSettings() = 0;
  virtual void openAddress(const std::string& address) = 0;
  virtual void copyText(const std::string& text) = 0;

  // None: camera and microphone monitoring is not on this system yet.
  virtual DeviceSettingsBacking* devices() { return nullptr; }
  // None: encrypted DNS is not on this system yet.
  virtual EncryptedDNSSettings* encryptedDNS() { return nullptr; }
  virtual std::optional<std::string> shortVersion() const = 0;
  virtual std::optional<std::string> buildVersion() const = 0;

 Q_SIGNALS:
  void generalChanged();
  void modeChanged();
  void settingsPaneChanged();
};

}  // namespace corvane
