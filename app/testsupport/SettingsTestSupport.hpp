#pragma once
// A Settings environment over real centres (rules client, connection log, managed settings,
// module manager) on a manual clock, recording what the General pane's controls ask of the
// application.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RecordingRulesLink.hpp"
#include "TempFolder.hpp"
#include "TestModuleManager.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/settings/SettingsEnvironment.hpp"
#include "corvane/platform/SystemResolverSource.hpp"
#include "corvane/platform/sim/FixedSystemResolverSource.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane::testing {

class FakeSettingsEnvironment : public SettingsEnvironment {
 public:
  FakeSettingsEnvironment() {
    rules.setLink(link);
    moduleManager = makeTestModuleManager(rules, clock, defaults, folder.path());
    general.status = ProtectionState::protected_;
    general.statusLabel = "Protected";
    general.switchOn = true;
  }

  FilterSettingsState& filterSettings() override { return rules.filterSettings(); }
  ConnectionLog& connectionLog() override { return log; }
  ManagedSettingsCenter& managed() override { return managedCenter; }
  bool isDemo() const override { return false; }
  bool isGeekMode() const override { return geek; }
  SchedulerPtr mainThread() const override { return scheduler; }
  SettingsPane settingsPane() const override { return pane; }
  void setSettingsPane(SettingsPane next) override {
    if (next == pane) return;
    pane = next;
    Q_EMIT settingsPaneChanged();
  }
  GeneralInputs generalInputs() const override { return general; }
  void setProtection(bool on) override { calls.push_back(on ? "protection on" : "protection off"); }
  void openSetupGuide() override { calls.push_back("setup guide"); }
  void setLaunchAtLogin(bool on) override { calls.push_back(on ? "login on" : "login off"); }
  void refreshLaunchAtLogin() override { calls.push_back("login refresh"); }
  void chooseCrashResponse(CrashResponse response) override {
    calls.push_back(response == CrashResponse::block ? "fail mode block" : "fail mode keep open");
  }
  void createReport() override { calls.push_back("report"); }
  void setGeekMode(bool on) override { calls.push_back(on ? "geek" : "simple"); }
  void setGlowStyle(bool on) override { calls.push_back(on ? "glow" : "classic"); }
  void uninstall(std::function<void(std::optional<std::string>)> done) override {
    calls.push_back("uninstall");
    pendingUninstall = std::move(done);
  }
  void openNotificationSettings() override { calls.push_back("notification settings"); }
  void openAddress(const std::string& address) override { calls.push_back("open " + address); }
  void copyText(const std::string& text) override { copied.push_back(text); }
  std::optional<std::string> shortVersion() const override { return "1.4.2"; }
  std::optional<std::string> buildVersion() const override { return "120"; }

  void setGeneral(GeneralInputs inputs) {
    general = std::move(inputs);
    Q_EMIT generalChanged();
  }
  void setGeek(bool on) {
    geek = on;
    Q_EMIT modeChanged();
  }

  TempFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{760'000'000});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>(folder / "defaults.json", clock);
  RulesClient rules{scheduler, clock, defaults};
  std::shared_ptr<RecordingRulesLink> link = std::make_shared<RecordingRulesLink>();
  ConnectionLog log{500};
  ManagedSettingsCenter managedCenter{&rules.filterSettings(), &rules.organizationRulesState(),
                                      &rules.crashResponseState()};
  std::unique_ptr<ModuleManager> moduleManager;
  GeneralInputs general;
  bool geek = true;
  SettingsPane pane = SettingsPane::general;
  std::vector<std::string> calls;
  std::vector<std::string> copied;
  std::function<void(std::optional<std::string>)> pendingUninstall;

  ModuleManager& modules() override { return *moduleManager; }
  EncryptedDNSSettings* encryptedDNS() override { return dnsSettings; }
  EncryptedDNSSettings* dnsSettings = nullptr;
  DeviceSettingsBacking* devices() override { return deviceSettings; }
  DeviceSettingsBacking* deviceSettings = nullptr;
};

}  // namespace corvane::testing
