#include "corvane/app/modules/ManagedSettingsCenter.hpp"

#include <QCoreApplication>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <string>
#include <utility>

namespace corvane {

bool isLocked(ManagedControl control, const ManagedSettings& s) {
  if (s.lockSettings) return true;
  switch (control) {
    case ManagedControl::settingsPane: return false;
    case ManagedControl::interfaceMode: return s.mode.has_value();
    case ManagedControl::protection: return s.filterAlwaysOn;
    case ManagedControl::defaultVerdict: return s.defaultVerdict.has_value();
    case ManagedControl::crashResponse: return s.crashResponse.has_value();
    case ManagedControl::updateChecks: return s.updateChecks.has_value();
    case ManagedControl::updateInstall: return s.updateInstall.has_value() || s.updateChecks.has_value();
  }
  return false;
}

std::vector<std::pair<std::string, std::string>> summaryRows(const ManagedSettings& s) {
  std::vector<std::pair<std::string, std::string>> rows;
  const auto onOff = [](bool on) { return std::string(on ? "On" : "Off"); };
  if (s.mode) rows.emplace_back("Interface", *s.mode == "geek" ? "Geek mode" : "Simple mode");
  if (s.filterAlwaysOn) rows.emplace_back("Protection", "Always on");
  if (s.defaultVerdict) {
    const char* word = *s.defaultVerdict == Verdict::allow  ? "Allow"
                       : *s.defaultVerdict == Verdict::deny ? "Deny"
                                                            : "Ask";
    rows.emplace_back("Apps without a rule", word);
  }
  if (s.crashResponse) {
    rows.emplace_back("If Corvane stops working", *s.crashResponse == CrashResponse::block
                                                      ? "Block everything until Corvane is back"
                                                      : "Keep the network working");
  }
  if (s.lockSettings) rows.emplace_back("Settings", "Read only");
  if (s.rulesManaged) {
    rows.emplace_back("Organization rules",
                      s.rules.size() == 1 ? std::string("1 rule") : std::to_string(s.rules.size()) + " rules");
  }
  if (s.updateChecks) rows.emplace_back("Automatic update checks", onOff(*s.updateChecks));
  if (s.updateInstall) rows.emplace_back("Automatic install", onOff(*s.updateInstall));
  return rows;
}

ManagedSettingsCenter::ManagedSettingsCenter(FilterSettingsState* filter, OrganizationRulesState* organization,
                                             CrashResponseState* crash, UserDefaultsPtr defaults,
                                             ManagedPreferences preferences, QObject* parent)
    : QObject(parent),
      filter_(filter),
      organization_(organization),
      crash_(crash),
      defaults_(defaults),
      preferences_(std::move(preferences)),
      ledger_(std::move(defaults)),
      logger_("quillot.corvane", "managed") {}

ManagedSettingsCenter::~ManagedSettingsCenter() {
  if (ticker_ && watch_.scheduler) watch_.scheduler->cancel(*ticker_);
  if (filter_) filter_->removeSettingsObserver(this);
}

void ManagedSettingsCenter::apply(ManagedSettings settings) {
  if (settings == settings_) return;
  settings_ = std::move(settings);
  Q_EMIT settingsChanged();
}

void ManagedSettingsCenter::refresh(bool synchronize) {
  if (demo_) return;
  ManagedSettings fresh = ManagedSettings::load(preferences_);
  if (fresh == settings_) {
    if (!synchronize) return;
  } else {
    logger_.info("managed preferences changed, " + std::to_string(summaryRows(fresh).size()) + " enforced");
    apply(std::move(fresh));
    settings_.logProblems(logger_);
  }
  enforce();
}

void ManagedSettingsCenter::reapply(const FilterSettings& reported) {
  filterSettingsKnown_ = true;
  enforceVerdict(reported.defaultVerdict);
  enforceCrash(reported.crashResponse);
}

void ManagedSettingsCenter::enforce() {
  if (!filter_) return;
  if (organization_ && settings_.rules != organization_->organizationRules()) {
    enforceOrganizationRules(settings_.rules);
  }
  enforceMode();
  if (filterSettingsKnown_) {
    enforceVerdict(filter_->settings().defaultVerdict);
    if (filter_) enforceCrash(filter_->settings().crashResponse);
  }
  enforceAlwaysOn();
}

void ManagedSettingsCenter::start() { start(Watch{}, false); }

void ManagedSettingsCenter::start(Watch watch, bool demo) {
  demo_ = demo;
  if (demo_ || started_) return;
  started_ = true;
  watch_ = std::move(watch);
  if (watch_.scheduler) {
    QPointer<ManagedSettingsCenter> self(this);
    ticker_ = watch_.scheduler->scheduleRepeating(tickerInterval, [self] {
      if (self) self->refresh(true);
    });
  }
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      if (state == Qt::ApplicationActive) refresh(true);
    });
  }
  if (watch_.watchFiles) watchFiles();
}

void ManagedSettingsCenter::watchFiles() {
  watcher_ = new QFileSystemWatcher(this);
  const std::filesystem::path managed = preferences_.file();
  // The folder, not only the file: an atomic replacement is a rename into the folder, which a
  // watch of the old file alone does not follow.
  const auto add = [this](const std::filesystem::path& path) {
    // A folder the user may not search (an administrator's 0750) is not watched, and no error.
    std::error_code unreadable;
    if (!path.empty() && std::filesystem::exists(path, unreadable)) {
      watcher_->addPath(QString::fromStdString(path.string()));
    }
  };
  add(managed.parent_path());
  add(managed);
  if (!watch_.defaultsFile.empty()) add(watch_.defaultsFile.parent_path());
  const auto changed = [this](const QString& path) {
    if (!watch_.defaultsFile.empty() && path.toStdString() == watch_.defaultsFile.parent_path().string()) {
      defaultsChanged();
    } else {
      refresh(false);
    }
    // A replaced file is a new inode: watch it again.
    const std::filesystem::path file = preferences_.file();
    std::error_code unreadable;
    if (std::filesystem::exists(file, unreadable) &&
        !watcher_->files().contains(QString::fromStdString(file.string()))) {
      watcher_->addPath(QString::fromStdString(file.string()));
    }
  };
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this, changed);
  connect(watcher_, &QFileSystemWatcher::fileChanged, this, changed);
}

void ManagedSettingsCenter::defaultsChanged() {
  refresh(false);
  if (settings_.mode) enforceMode();
}

void ManagedSettingsCenter::enforceMode() {
  if (ledger_.enforceMode(settings_)) Q_EMIT interfaceModeWritten();
}

void ManagedSettingsCenter::enforceVerdict(Verdict current) {
  if (!filter_) return;
  const std::optional<Verdict> verdict = ledger_.resolveDefaultVerdict(settings_, current);
  if (!verdict) return;
  const char* word = *verdict == Verdict::allow ? "allow" : *verdict == Verdict::deny ? "deny" : "ask";
  logger_.info(std::string("default verdict set to ") + word + " by managed preferences");
  FilterSettings changed = filter_->settings();
  changed.defaultVerdict = *verdict;
  filter_->updateSettings(changed);
}

void ManagedSettingsCenter::enforceCrash(CrashResponse current) {
  if (!filter_) return;
  const std::optional<CrashResponse> response = ledger_.resolveCrashResponse(settings_, current);
  if (response) enforceCrashResponse(*response);
}

void ManagedSettingsCenter::enforceAlwaysOn() {
  if (!settings_.filterAlwaysOn || !watch_.controller) return;
  FilterController& controller = *watch_.controller;
  if (controller.unitState().kind != SystemUnitState::Case::active || controller.isFilterEnabled() ||
      controller.filterError()) {
    return;
  }
  if (!watch_.reenableWithoutPrompt || !watch_.reenableWithoutPrompt()) return;
  const Date now = watch_.clock ? watch_.clock->now() : Date{};
  if (lastReenable_ && now < *lastReenable_ + static_cast<double>(reenableInterval.count())) return;
  lastReenable_ = now;
  ++reenableAttempts_;
  logger_.info("filter is off but managed as always on, enabling it again");
  controller.setFilterEnabled(true);
}

void ManagedSettingsCenter::enforceOrganizationRules(std::vector<Rule> rules) {
  if (!organization_) return;
  organization_->setOrganizationRules(std::move(rules));
  organization_->pushOrganizationRules();
}

void ManagedSettingsCenter::enforceCrashResponse(CrashResponse response) {
  if (!crash_) return;
  logger_.info("crash response set to " + std::string(text(response)) + " by managed preferences");
  crash_->applyManagedCrashResponse(response);
}

}  // namespace corvane
