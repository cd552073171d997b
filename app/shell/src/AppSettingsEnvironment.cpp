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

AppSettingsEnvironment::AppSettingsEnvironment(Parts parts, QObject* parent)
    : SettingsEnvironment(parent),
      parts_(std::move(parts)),
      encryptedDNS_(
          std::make_unique<EncryptedDNSSettings>(EncryptedDNSSettings::Setup{.defaults = parts_.defaults,
                                                                             .privileged = parts_.privilegedCommands,
                                                                             .mainThread = parts_.mainThread,
                                                                             .isDemo = parts_.isDemo})),
      devices_(DeviceCenterSettings::forCenter(parts_.devices)) {
  const auto general = [this] { Q_EMIT generalChanged(); };
  connect(parts_.protection, &AppProtection::protectionStatusChanged, this, general);
  connect(parts_.protection, &AppProtection::demoFilterEnabledChanged, this, general);
  FilterController* controller = parts_.controller;
  connect(controller, &FilterController::isFilterEnabledChanged, this, general);
  connect(controller, &FilterController::filterOwnershipChanged, this, general);
  connect(controller, &FilterController::filterErrorTextChanged, this, general);
  if (XPCClient* client = parts_.client) {
    connect(client, &XPCClient::refusedByFilterChanged, this, general);
    connect(client, &XPCClient::isConnectedChanged, this, general);
  }
  connect(parts_.launchAtLogin, &LaunchAtLogin::registrationChanged, this, general);
  connect(parts_.launchAtLogin, &LaunchAtLogin::lastErrorChanged, this, general);
  connect(parts_.crashGuard, &CrashGuard::statusChanged, this, general);
  connect(parts_.managed, &ManagedSettingsCenter::settingsChanged, this, general);
  connect(parts_.interface, &InterfaceSettings::modeChanged, this, [this] {
    Q_EMIT modeChanged();
    Q_EMIT generalChanged();
  });
  connect(parts_.interface, &InterfaceSettings::styleChanged, this, general);
  connect(parts_.navigation, &AppNavigation::settingsPaneChanged, this, &SettingsEnvironment::settingsPaneChanged);
}

GeneralInputs AppSettingsEnvironment::generalInputs() const {
  GeneralInputs in;
  const ManagedSettings& managed = parts_.managed->settings();
  const FilterController& controller = *parts_.controller;
  const AppProtection& protection = *parts_.protection;
  in.isDemo = parts_.isDemo;
  in.geek = parts_.interface->mode() == UIMode::geek;
  in.status = protectionState(protection.protectionStatus().kind);
  in.statusLabel = std::string(protection.statusTitle());
  in.switchOn = in.isDemo ? protection.demoFilterEnabled() : controller.isFilterEnabled();
  in.managedFilter = !in.isDemo && controller.filterOwnership() == MDMFilterState::managed;
  in.filterErrorText = controller.filterErrorText();
  in.hasClient = parts_.client != nullptr;
  in.refusedByFilter = parts_.client && parts_.client->refusedByFilter();
  in.isFilterOn = protection.isFilterOn();
  in.filterAlwaysOn = managed.filterAlwaysOn;
  in.lockSettings = managed.lockSettings;
  in.crashResponseForced = managed.crashResponse.has_value();
  in.modeForced = managed.mode.has_value();
  switch (parts_.launchAtLogin->registration()) {
    case LaunchAtLogin::Registration::notRegistered: in.registration = LoginRegistration::notRegistered; break;
    case LaunchAtLogin::Registration::enabled: in.registration = LoginRegistration::enabled; break;
    case LaunchAtLogin::Registration::requiresApproval: in.registration = LoginRegistration::requiresApproval; break;
    case LaunchAtLogin::Registration::notFound: in.registration = LoginRegistration::notFound; break;
  }
  in.loginError = parts_.launchAtLogin->lastError();
  const auto home = paths::homeDirectory();
  in.installedPlace =
      LaunchAtLogin::isInProgramFolders(controller.programFolder(), home ? home->string() : std::string());
  in.crashResponse = parts_.rules->settings().crashResponse;
  in.crashStatus = parts_.crashGuard->status();
  in.geekStored = parts_.interface->mode() == UIMode::geek;
  in.glowStored = parts_.interface->style() == UIStyle::glow;
  return in;
}

void AppSettingsEnvironment::openSetupGuide() {
  if (parts_.onboarding) parts_.onboarding->setPresented(true);
}

void AppSettingsEnvironment::chooseCrashResponse(CrashResponse response) {
  chooseFailMode(parts_.rules->crashResponseState(), *parts_.crashGuard, response);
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
  const std::string& build = parts_.buildVersion;
  if (build.empty()) return std::nullopt;
  return build;
}

}  // namespace corvane
