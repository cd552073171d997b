#pragma once
// The root model as the Settings section sees it: forwards to the parts it is handed (filter
// settings, connection log, managed settings, modules, filter controller and client, navigation,
// protection, login item, crash guard, the uninstall), the interface settings and the set-up
// guide. The fail-mode change is chooseFailMode below, the one sequence wherever the user chooses.
// It holds nothing of its own. Main thread.

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "corvane/app/connections/ConnectionLog.hpp"
#include "corvane/app/devices/DeviceCenter.hpp"
#include "corvane/app/filtercontrol/FilterController.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/filtercontrol/XPCClient.hpp"
#include "corvane/app/modules/ManagedSettingsCenter.hpp"
#include "corvane/app/modules/ModuleManager.hpp"
#include "corvane/app/onboarding/OnboardingCoordinator.hpp"
#include "corvane/app/settings/DeviceCenterSettings.hpp"
#include "corvane/app/settings/SettingsEnvironment.hpp"
#include "corvane/app/shell/AppNavigation.hpp"
#include "corvane/app/shell/AppProtection.hpp"
#include "corvane/app/shell/CrashGuard.hpp"
#include "corvane/app/shell/InterfaceSettings.hpp"
#include "corvane/app/shell/LaunchAtLogin.hpp"
#include "corvane/app/shell/Uninstaller.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"

namespace corvane {

// The fail-mode change: the choice to the filter as the owner's (sent only when it changes the
// settings), the heartbeat held or ended for it, then, with a crash watch, a check-in whose answer
// becomes the guard's status.
void chooseFailMode(CrashResponseState& crash, CrashGuard& guard, CrashResponse response);

// The application's state as the General pane's table reads it.
ProtectionState protectionState(ProtectionStatus::Case status);

class AppSettingsEnvironment : public SettingsEnvironment {
  Q_OBJECT

 public:
  // Every raw pointer but the filter's client is required and outlives the environment (the root
  // model's centres and parts).
  struct Parts {
    RulesClient* rules = nullptr;
    ConnectionLog* connectionLog = nullptr;
    ManagedSettingsCenter* managed = nullptr;
    ModuleManager* modules = nullptr;
    FilterController* controller = nullptr;
    // None in demo mode.
    XPCClient* client = nullptr;
    LaunchAtLogin* launchAtLogin = nullptr;
    CrashGuard* crashGuard = nullptr;
    // The Camera and Mic pane's centre.
    DeviceCenter* devices = nullptr;
    AppProtection* protection = nullptr;
    AppNavigation* navigation = nullptr;
    InterfaceSettings* interface = nullptr;
    // Held weakly: with none, the set-up guide is not opened.
    QPointer<OnboardingCoordinator> onboarding;
    // Required: the root model's uninstall.
    std::function<void(Uninstaller::Completion)> uninstall;
    SchedulerPtr mainThread;
    UserDefaultsPtr defaults;
    // Runs the Encrypted DNS pane's system changes as an administrator; none: it cannot change them.
    PrivilegedCommandPtr privilegedCommands;
    std::optional<std::string> shortVersion;
    // The empty string when the application has none.
    std::string buildVersion;
    bool isDemo = false;
  };

  explicit AppSettingsEnvironment(Parts parts, QObject* parent = nullptr);

  FilterSettingsState& filterSettings() override { return parts_.rules->filterSettings(); }
  ConnectionLog& connectionLog() override { return *parts_.connectionLog; }
  ManagedSettingsCenter& managed() override { return *parts_.managed; }
  ModuleManager& modules() override { return *parts_.modules; }
  bool isDemo() const override { return parts_.isDemo; }
  bool isGeekMode() const override { return parts_.interface->mode() == UIMode::geek; }
  SchedulerPtr mainThread() const override { return parts_.mainThread; }
  SettingsPane settingsPane() const override { return parts_.navigation->settingsPane(); }
  void setSettingsPane(SettingsPane pane) override { parts_.navigation->setSettingsPane(pane); }

  GeneralInputs generalInputs() const override;
  void setProtection(bool on) override { parts_.protection->setProtection(on); }
  void openSetupGuide() override;
  void setLaunchAtLogin(bool on) override { parts_.launchAtLogin->setEnabled(on); }
  void refreshLaunchAtLogin() override { parts_.launchAtLogin->refresh(); }
  void chooseCrashResponse(CrashResponse response) override;
  void createReport() override { parts_.crashGuard->createReport(); }
  void setGeekMode(bool geek) override { parts_.interface->setMode(geek ? UIMode::geek : UIMode::simple); }
  void setGlowStyle(bool glow) override { parts_.interface->setStyle(glow ? UIStyle::glow : UIStyle::classic); }
  void uninstall(std::function<void(std::optional<std::string>)> done) override { parts_.uninstall(std::move(done)); }
  void openNotificationSettings() override;
  void openAddress(const std::string& address) override;
  void copyText(const std::string& text) override;
  std::optional<std::string> shortVersion() const override { return parts_.shortVersion; }
  std::optional<std::string> buildVersion() const override;
  EncryptedDNSSettings* encryptedDNS() override { return encryptedDNS_.get(); }
  DeviceSettingsBacking* devices() override { return devices_.get(); }

 private:
  Parts parts_;
  // The Encrypted DNS pane's: the stored choice, resolved's state, the system setting.
  std::unique_ptr<EncryptedDNSSettings> encryptedDNS_;
  // The Camera and Mic pane's, over the demo's simulated devices; none over a live centre.
  std::unique_ptr<DeviceCenterSettings> devices_;
};

}  // namespace corvane
