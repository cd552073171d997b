#include "corvane/app/shell/AppModel.hpp"

#include <QPointer>

#include <utility>

#include "corvane/app/shell/EnvironmentSummary.hpp"

namespace corvane {

AppModel::AppModel(AppCentres::Parts parts, bool isDemo, AppCentres::Environment environment, QObject* parent)
    : QObject(parent),
      navigation_(std::make_unique<AppNavigation>()),
      centres_(std::make_unique<AppCentres>(std::move(parts), isDemo, std::move(environment))) {
  AppCentres& centres = *centres_;
  const ClockPtr& clock = centres.environment().clock;
  RulesClient& rules = centres.rules();
  verdicts_ = std::make_unique<ProgramVerdicts>(&rules.rulesState(), &rules.filterSettings(),
                                                &rules.organizationRulesState(), &centres.connectionLog(), clock);
  if (isDemo) stageDemoNavigation();
  wireCrashGuard();
  AppProtection::Inputs protection;
  protection.isDemo = isDemo;
  protection.controller = &centres.controller();
  protection.client = centres.client();
  protection.rules = &rules.filterSettings();
  protection.offForbidden = [managed = QPointer<ManagedSettingsCenter>(&centres.managed())] {
    return managed && (managed->settings().filterAlwaysOn || managed->settings().lockSettings);
  };
  protection.mainThread = centres.environment().mainThread;
  protection.clock = clock;
  // Demo mode shows protection as holding for a while already.
  protection_ = std::make_unique<AppProtection>(std::move(protection),
                                                clock->now() - static_cast<double>(demoProtectedFor.count()));
}

AppModel::~AppModel() = default;

void AppModel::stageDemoNavigation() {
  const UserDefaults& defaults = *centres_->environment().defaults;
  if (const auto raw = defaults.stringValue(demoSectionKey)) {
    if (const auto section = appSectionFromRaw(*raw)) navigation_->setSelectedSection(*section);
  }
  if (const auto raw = defaults.stringValue(demoSettingsPaneKey)) {
    if (const auto pane = settingsPaneFromRaw(*raw)) navigation_->setSettingsPane(*pane);
  }
}

void AppModel::wireCrashGuard() {
  const QPointer<AppModel> self(this);
  CrashGuard& guard = centres_->crashGuard();
  guard.environment = [self] { return self ? self->environmentRows() : CrashReport::EnvironmentRows{}; };
  guard.openSettings = [self] {
    if (!self) return;
    self->navigation_->setSelectedSection(AppSection::settings);
    self->navigation_->setSettingsPane(SettingsPane::general);
    Q_EMIT self->settingsWindowRequested();
  };
}

void AppModel::uninstall(Uninstaller::Completion done) {
  AppCentres& centres = *centres_;
  const AppCentres::Environment& environment = centres.environment();
  Uninstaller::Parts parts;
  parts.isDemo = centres.isDemo();
  parts.controller = &centres.controller();
  parts.launchAtLogin = &centres.launchAtLogin();
  parts.processGuard = &centres.modules().processGuard();
  parts.daemonServices = environment.daemonServices;
  parts.applicationRemoval = environment.applicationRemoval;
  parts.defaults = environment.defaults;
  parts.programFolder = centres.controller().programFolder();
  parts.terminate = [self = QPointer<AppModel>(this)] {
    if (self) Q_EMIT self->terminationRequested();
  };
  Uninstaller::run(std::move(parts), std::move(done));
}

CrashReport::EnvironmentRows AppModel::environmentRows() const {
  const auto yesNo = [](bool value) { return std::string(value ? "yes" : "no"); };
  const AppCentres& centres = *centres_;
  const AppCentres::Environment& environment = centres.environment();
  const bool demo = centres.isDemo();
  CrashReport::EnvironmentRows rows;
  rows.emplace_back("Corvane", applicationVersionText(environment.shortVersion, environment.buildVersion));
  rows.emplace_back("Linux",
                    systemVersionText(environment.systemRelease ? environment.systemRelease() : kernelRelease()));
  rows.emplace_back("Hardware", MachineModel(environment.machineFolder).modelIdentifier());
  if (demo) {
    rows.emplace_back("Filter", protection_->demoFilterEnabled() ? "Filter active (demo)" : "Filter disabled (demo)");
  } else {
    rows.emplace_back("Filter", centres.controller().filterErrorText());
  }
  rows.emplace_back("Protection", std::string(protectionWord(protection_->protectionStatus())));
  rows.emplace_back("Filter enabled",
                    yesNo(demo ? protection_->demoFilterEnabled() : centres.controller().isFilterEnabled()));
  const std::optional<CrashWatchStatus>& status = centres.crashGuard().status();
  rows.emplace_back("Filter running",
                    status && status->filterRunning ? yesNo(*status->filterRunning) : std::string("unknown"));
  rows.emplace_back("Filter connected", yesNo(protection_->isFilterOn()));
  const XPCClient* client = centres.client();
  rows.emplace_back("Filter recognises app", yesNo(!(!demo && client && client->refusedByFilter())));
  return rows;
}

void AppModel::mainWindowAppeared() {
  mainWindowVisible = true;
  const AppCentres::Environment& environment = centres_->environment();
  if (!environment.presence) return;
  environment.presence->setActivationPolicy(ApplicationPresence::Policy::regular);
  if (centres_->isDemo() && environment.defaults->boolValue(demoNoActivateKey).value_or(false)) {
    environment.presence->deactivate();
  } else {
    environment.presence->activate();
  }
}

void AppModel::mainWindowDisappeared() {
  mainWindowVisible = false;
  const ApplicationPresencePtr& presence = centres_->environment().presence;
  if (!inspectorWindowVisible && presence) presence->setActivationPolicy(ApplicationPresence::Policy::accessory);
}

}  // namespace corvane
