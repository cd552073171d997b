#pragma once
// The root model as the Settings section sees it: forwards to AppModel and its centres (filter
// settings, connection log, managed settings, modules, navigation, protection, login item, crash
// guard), the interface settings and the set-up guide. The fail-mode change is chooseFailMode
// below, the one sequence wherever the user chooses. It holds nothing of its own. Main thread.

#include <QPointer>
#include <memory>

#include "corvane/app/onboarding/OnboardingCoordinator.hpp"
#include "corvane/app/settings/DeviceCenterSettings.hpp"
#include "corvane/app/settings/SettingsEnvironment.hpp"
#include "corvane/app/shell/AppModel.hpp"
#include "corvane/app/shell/InterfaceSettings.hpp"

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
  AppSettingsEnvironment(AppModel* model, InterfaceSettings* interface, OnboardingCoordinator* onboarding,
                         QObject* parent = nullptr);

  FilterSettingsState& filterSettings() override { return model_->centres().rules().filterSettings(); }
  ConnectionLog& connectionLog() override { return model_->centres().connectionLog(); }
  ManagedSettingsCenter& managed() override { return model_->centres().managed(); }
  ModuleManager& modules() override { return model_->centres().modules(); }
  bool isDemo() const override { return model_->isDemo(); }
  bool isGeekMode() const override { return interface_->mode() == UIMode::geek; }
  SchedulerPtr mainThread() const override { return model_->centres().environment().mainThread; }
  SettingsPane settingsPane() const override { return model_->navigation().settingsPane(); }
  void setSettingsPane(SettingsPane pane) override { model_->navigation().setSettingsPane(pane); }

  GeneralInputs generalInputs() const override;
  void setProtection(bool on) override { model_->protection().setProtection(on); }
  void openSetupGuide() override;
  void setLaunchAtLogin(bool on) override { model_->centres().launchAtLogin().setEnabled(on); }
  void refreshLaunchAtLogin() override { model_->centres().launchAtLogin().refresh(); }
  void chooseCrashResponse(CrashResponse response) override;
  void createReport() override { model_->centres().crashGuard().createReport(); }
  void setGeekMode(bool geek) override { interface_->setMode(geek ? UIMode::geek : UIMode::simple); }
  void setGlowStyle(bool glow) override { interface_->setStyle(glow ? UIStyle::glow : UIStyle::classic); }
  void uninstall(std::function<void(std::optional<std::string>)> done) override { model_->uninstall(std::move(done)); }
  void openNotificationSettings() override;
  void openAddress(const std::string& address) override;
  void copyText(const std::string& text) override;
  std::optional<std::string> shortVersion() const override { return model_->centres().environment().shortVersion; }
  std::optional<std::string> buildVersion() const override;
  EncryptedDNSSettings* encryptedDNS() override { return encryptedDNS_.get(); }
  DeviceSettingsBacking* devices() override { return devices_.get(); }

 private:
  QPointer<AppModel> model_;
  QPointer<InterfaceSettings> interface_;
  QPointer<OnboardingCoordinator> onboarding_;
  // The Encrypted DNS pane's: the stored choice, resolved's state, the system setting.
  std::unique_ptr<EncryptedDNSSettings> encryptedDNS_;
  // The Camera and Mic pane's, over the demo's simulated devices; none over a live centre.
  std::unique_ptr<DeviceCenterSettings> devices_;
};

}  // namespace corvane
