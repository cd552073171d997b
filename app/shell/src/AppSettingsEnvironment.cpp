#include "corvane/app/shell/AppSettingsEnvironment.hpp"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include "corvane/app/kit/SystemSettings.hpp"
#include "corvane/platform/linux/Paths.hpp"

namespace corvane {

void chooseFailMode(CrashResponseState& crash, CrashGuard& guard, CrashResponse response) {
  crash.setCrashResponse(response);
  guard.startHeartbeat();
  if (guard.crashWatch()) guard.checkIn();
}

ProtectionState protectionState(ProtectionStatus::Case status) {
  using Case = ProtectionStatus::Case;
  switch (status) {
    case Case::problem: return ProtectionState::problem;
    case Case::notInstalled: return ProtectionState::notInstalled;
    case Case::needsApproval: return ProtectionState::needsApproval;
    case Case::restartRequired: return ProtectionState::restartRequired;
    case Case::off: return ProtectionState::off;
    case Case::connecting: return ProtectionState::connecting;
    case Case::protected_: return ProtectionState::protected_;
    case Case::travel: return ProtectionState::travel;
    case Case::locked: return ProtectionState::locked;
  }
  return ProtectionState::connecting;
}

AppSettingsEnvironment::AppSettingsEnvironment(AppModel* model, InterfaceSettings* interface,
                                               OnboardingCoordinator* onboarding, QObject* parent)
    : SettingsEnvironment(parent),
      model_(model),
      interface_(interface),
      onboarding_(onboarding),
      encryptedDNS_(std::make_unique<EncryptedDNSSettings>(
          EncryptedDNSSettings::Setup{.defaults = model->centres().environment().defaults,
                                      .privileged = model->centres().environment().privilegedCommands,
                                      .mainThread = model->centres().environment().mainThread,
                                      .isDemo = model->isDemo()})),
      devices_(DeviceCenterSettings::forCenter(&model->centres().devices())) {
  const auto general = [this] { Q_EMIT generalChanged(); };
  connect(&model->protection(), &AppProtection::protectionStatusChanged, this, general);
  connect(&model->protection(), &AppProtection::demoFilterEnabledChanged, this, general);
  FilterController& controller = model->centres().controller();
  connect(&controller, &FilterController::isFilterEnabledChanged, this, general);
  connect(&controller, &FilterController::filterOwnershipChanged, this, general);
  connect(&controller, &FilterController::filterErrorTextChanged, this, general);
  if (XPCClient* client = model->centres().client()) {
    connect(client, &XPCClient::refusedByFilterChanged, this, general);
    connect(client, &XPCClient::isConnectedChanged, this, general);
  }
  connect(&model->centres().launchAtLogin(), &LaunchAtLogin::registrationChanged, this, general);
  connect(&model->centres().launchAtLogin(), &LaunchAtLogin::lastErrorChanged, this, general);
  connect(&model->centres().crashGuard(), &CrashGuard::statusChanged, this, general);
  connect(&model->centres().managed(), &ManagedSettingsCenter::settingsChanged, this, general);
  connect(interface, &InterfaceSettings::modeChanged, this, [this] {
    Q_EMIT modeChanged();
    Q_EMIT generalChanged();
  });
  connect(interface, &InterfaceSettings::styleChanged, this, general);
  connect(&model->navigation(), &AppNavigation::settingsPaneChanged, this, &SettingsEnvironment::settingsPaneChanged);
}

GeneralInputs AppSettingsEnvironment::generalInputs() const {
  GeneralInputs in;
  AppModel& model = *model_;
  const ManagedSettings& managed = model.centres().managed().settings();
  const FilterController& controller = model.centres().controller();
  in.isDemo = model.isDemo();
  in.geek = interface_->mode() == UIMode::geek;
  in.status = protectionState(model.protection().protectionStatus().kind);
  in.statusLabel = std::string(model.protection().statusTitle());
  in.switchOn = in.isDemo ? model.protection().demoFilterEnabled() : controller.isFilterEnabled();
  in.managedFilter = !in.isDemo && controller.filterOwnership() == MDMFilterState::managed;
  in.filterErrorText = controller.filterErrorText();
  in.hasClient = model.centres().client() != nullptr;
  in.refusedByFilter = model.centres().client() && model.centres().client()->refusedByFilter();
  in.isFilterOn = model.protection().isFilterOn();
  in.filterAlwaysOn = managed.filterAlwaysOn;
  in.lockSettings = managed.lockSettings;
  in.crashResponseForced = managed.crashResponse.has_value();
  in.modeForced = managed.mode.has_value();
  switch (model.centres().launchAtLogin().registration()) {
    case LaunchAtLogin::Registration::notRegistered: in.registration = LoginRegistration::notRegistered; break;
    case LaunchAtLogin::Registration::enabled: in.registration = LoginRegistration::enabled; break;
    case LaunchAtLogin::Registration::requiresApproval: in.registration = LoginRegistration::requiresApproval; break;
    case LaunchAtLogin::Registration::notFound: in.registration = LoginRegistration::notFound; break;
  }
  in.loginError = model.centres().launchAtLogin().lastError();
  const auto home = paths::homeDirectory();
  in.installedPlace =
      LaunchAtLogin::isInProgramFolders(controller.programFolder(), home ? home->string() : std::string());
  in.crashResponse = model.centres().rules().settings().crashResponse;
  in.crashStatus = model.centres().crashGuard().status();
  in.geekStored = interface_->mode() == UIMode::geek;
  in.glowStored = interface_->style() == UIStyle::glow;
  return in;
}

void AppSettingsEnvironment::openSetupGuide() {
  if (onboarding_) onboarding_->setPresented(true);
}

void AppSettingsEnvironment::chooseCrashResponse(CrashResponse response) {
  chooseFailMode(model_->centres().rules().crashResponseState(), model_->centres().crashGuard(), response);
}

void AppSettingsEnvironment::openNotificationSettings() {
  SystemSettings(settingsDesktopFrom(qEnvironmentVariable("XDG_CURRENT_DESKTOP")))
      .open(SystemSettingsPane::notifications);
}

void AppSettingsEnvironment::openAddress(const std::string& address) {
  // Only the credits' web addresses come here.
  const QUrl url(QString::fromStdString(address));
  if (url.scheme() == QStringLiteral("https")) QDesktopServices::openUrl(url);
}

void AppSettingsEnvironment::copyText(const std::string& text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString::fromStdString(text));
}

std::optional<std::string> AppSettingsEnvironment::buildVersion() const {
  const std::string& build = model_->centres().environment().buildVersion;
  if (build.empty()) return std::nullopt;
  return build;
}

}  // namespace corvane
