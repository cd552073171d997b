#include "corvane/app/shell/CrashGuard.hpp"

#include <pwd.h>
#include <unistd.h>
#include <QCoreApplication>

#include <cstdlib>
#include <fstream>
#include <utility>

#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/helpers/Unicode.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "corvane/platform/linux/TimerSlackActivities.hpp"

// Set by the build (app/shell/CMakeLists.txt).
#ifndef CORVANE_SUPPORT_EMAIL
#error "CORVANE_SUPPORT_EMAIL names the support address"
#endif

namespace corvane {

namespace {

std::filesystem::path accountHome() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return {};
}

std::string accountName() {
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name) return entry->pw_name;
  if (const char* name = std::getenv("USER"); name) return name;
  return {};
}

// The pretty host name systemd-hostnamed keeps in /etc/machine-info, without its quotes.
std::optional<std::string> prettyHostName(const std::filesystem::path& machineInfo) {
  std::ifstream in(machineInfo);
  std::string line;
  while (std::getline(in, line)) {
    constexpr std::string_view key = "PRETTY_HOSTNAME=";
    if (!line.starts_with(key)) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    if (value.empty()) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

std::vector<std::string> machineNames() {
  std::vector<std::string> names;
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) == 0 && host[0]) names.emplace_back(host);
  if (auto pretty = prettyHostName("/etc/machine-info")) names.push_back(std::move(*pretty));
  return names;
}

}  // namespace

CrashGuard::ReportPlaces CrashGuard::ReportPlaces::fromSystem() {
  ReportPlaces places;
  places.home = accountHome();
  places.user = accountName();
  places.hostNames = machineNames;
  std::filesystem::path state;
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/') {
    state = xdg;
  } else {
    state = places.home / ".local" / "state";
  }
  const std::filesystem::path own = state / "corvane" / "DiagnosticReports";
  const std::filesystem::path system = "/var/log/corvane/DiagnosticReports";
  places.crashFolders = {own, own / "Retired", system, system / "Retired"};
  places.reportFolder = state / "corvane";
  places.supportAddress = CORVANE_SUPPORT_EMAIL;
  return places;
}

CrashGuard::CrashGuard(CrashWatchLinkPtr link, FilterSettingsState* settings, CrashResponseState* crash, bool isDemo,
                       Environment environment, QObject* parent)
    : QObject(parent),
      link_(std::move(link)),
      settings_(settings),
      crash_(crash),
      isDemo_(isDemo),
      environment_(std::move(environment)),
      log_("quillot.corvane", "watchdog") {
  if (!environment_.quitRecord) environment_.quitRecord = std::make_shared<QuitRecord>();
  if (!environment_.activities) environment_.activities = std::make_shared<TimerSlackActivities>();
  if (!environment_.report) environment_.report = ReportPlaces::fromSystem();
}

CrashGuard::~CrashGuard() {
  if (heartbeat_) environment_.mainThread->cancel(*heartbeat_);
  if (noticeTask_) environment_.mainThread->cancel(*noticeTask_);
  if (link_ && started_) link_->setRegistered(nullptr);
  QObject::disconnect(terminationObserver_);
}

BootTime CrashGuard::currentBoot() const { return environment_.bootTime ? environment_.bootTime() : bootTime(); }

void CrashGuard::start() {
  if (isDemo_ || started_) return;
  started_ = true;
  const BootTime boot = currentBoot();
  const UserDefaults& defaults = *environment_.defaults;

  std::optional<RunMarker> previous;
  if (const std::optional<json::Value> stored = defaults.value(runMarkerKey)) {
    if (auto decoded = json::from<RunMarker>(*stored)) previous = std::move(*decoded);
  }
  if (previous && previous->running && previous->build == environment_.build && previous->isSameBoot(boot)) {
    setAppCrashedAt(previous->started);
    log_.error("previous app run ended without a clean quit");
  }
  saveRunMarker(RunMarker::make(environment_.build, boot, environment_.clock->now(), true));

  const QPointer<CrashGuard> self(this);
  if (QCoreApplication* application = QCoreApplication::instance()) {
    terminationObserver_ = QObject::connect(application, &QCoreApplication::aboutToQuit, this, [self] {
      if (self) self->handleTermination();
    });
  }
  if (link_) {
    link_->setRegistered([self] {
      if (self) self->checkIn();
    });
  }
  heartbeat_ = environment_.mainThread->scheduleRepeating(heartbeatInterval, [self] {
    if (self) self->heartbeatTick();
  });
  if (appCrashedAt_) {
    noticeTask_ = environment_.mainThread->scheduleAfter(crashNoticeDelay, [self] {
      if (!self) return;
      self->noticeTask_.reset();
      self->showPendingNotice();
    });
  }
}

void CrashGuard::saveRunMarker(const std::optional<RunMarker>& marker) {
  UserDefaults& defaults = *environment_.defaults;
  const auto stored = marker ? defaults.setValue(runMarkerKey, json::to(*marker)) : defaults.remove(runMarkerKey);
  if (!stored) log_.error("the run marker could not be stored: " + stored.error().message);
}

void CrashGuard::heartbeatTick() { checkIn(); }

void CrashGuard::checkIn() {
  if (!link_) return;
  const QPointer<CrashGuard> self(this);
  link_->checkIn([self](std::optional<CrashWatchStatus> status) {
    if (!self || !status) return;
    self->handleStatus(*status);
    // An answer means a live registration: the filter's settings are read again behind it.
    if (self && self->link_) self->link_->refreshSettings();
  });
}

void CrashGuard::handleStatus(const CrashWatchStatus& status) {
  setStatus(status);
  if (onStatus) onStatus(status);
  startHeartbeat();
  showPendingNotice();
  checkFailModeNotices();
}

void CrashGuard::startHeartbeat() {
  const bool block = settings_ && settings_->settings().crashResponse == CrashResponse::block;
  if (block) {
    if (!napGuard_) napGuard_ = environment_.activities->begin(activityReason);
  } else {
    napGuard_.reset();
  }
}

bool CrashGuard::saysGoodbye(QuitRequest request) const {
  if (request == QuitRequest::ownQuit) return true;
  return !(settings_ && settings_->settings().crashResponse == CrashResponse::block);
}

void CrashGuard::quit(QuitRequest request) {
  environment_.quitRecord->quitStartedByOwner = request == QuitRequest::ownQuit;
  handleTermination();
}

void CrashGuard::handleTermination() {
  if (heartbeat_) environment_.mainThread->cancel(*heartbeat_);
  heartbeat_.reset();
  if (terminated_ || isDemo_) return;
  terminated_ = true;
  const bool owner = environment_.quitRecord->startedByOwner();
  if (!owner) log_.notice("quit not started by the owner: counts as a crash for the watchdog");
  const QuitRequest request = owner ? QuitRequest::ownQuit : QuitRequest::anotherProcess;
  // Under the block the filter asks the owner to authorize the goodbye: a quit the owner did not
  // choose (a foreign program's through the tray's bus menu or synthesised input) is then a crash.
  const bool block = settings_ && settings_->settings().crashResponse == CrashResponse::block;
  if (link_ && saysGoodbye(request)) {
    link_->goodbye(block ? CrashWatchLink::authorizedGoodbyeWait : CrashWatchLink::goodbyeWait);
  }
  if (environment_.quitRecord->cleanQuitMarked) return;
  saveRunMarker(RunMarker::make(environment_.build, currentBoot(), environment_.clock->now(), false));
}

void CrashGuard::markCleanQuit(UserDefaults& defaults, QuitRecord& record, std::string build, const BootTime& boot,
                               Date now) {
  record.cleanQuitMarked = true;
  const auto stored = defaults.setValue(runMarkerKey, json::to(RunMarker::make(std::move(build), boot, now, false)));
  if (!stored)
    Logger("quillot.corvane", "watchdog").error("the run marker could not be stored: " + stored.error().message);
}

// ---- notices

NoticeAlert CrashGuard::noticeAlert(const CrashNotice& notice) {
  NoticeAlert alert;
  switch (notice.kind.kind) {
    case CrashNotice::Kind::Case::filterCrashed:
      alert.style = NoticeAlert::Style::warning;
      alert.title = "The Corvane filter restarted after a crash";
      break;
    case CrashNotice::Kind::Case::safeMode:
      alert.style = NoticeAlert::Style::critical;
      alert.title = "Corvane keeps stopping";
      break;
    case CrashNotice::Kind::Case::appStopped:
    case CrashNotice::Kind::Case::appCrashed:
      alert.style = NoticeAlert::Style::warning;
      alert.title = "Corvane stopped unexpectedly";
      break;
  }
  alert.message = notice.message();
  alert.buttons = {"Create Report", "Close", "Open Network Settings"};
  return alert;
}

NoticeAlert CrashGuard::upgradeAlert(CrashResponse response) {
  NoticeAlert alert;
  alert.style = NoticeAlert::Style::informational;
  alert.title = "Corvane no longer lets apps through when it stops";
  alert.message = upgradeNoticeText(response);
  alert.buttons = {"Open Settings", "Close"};
  return alert;
}

NoticeAlert CrashGuard::reportSavedAlert(const std::filesystem::path& file) const {
  NoticeAlert alert;
  alert.style = NoticeAlert::Style::informational;
  alert.title = "Report saved";
  alert.message = reportSavedText(file);
  alert.buttons = {"Open Report", "Email to Quillot", "Show in Files", "Close"};
  return alert;
}

void CrashGuard::bringToFront() {
  if (presence) presence->activate();
}

void CrashGuard::showPendingNotice() {
  // Without a presenter nothing could be shown, so nothing is marked as seen either.
  if (showingNotice_ || !alerts) return;
  std::optional<Date> seenThrough;
  if (const std::optional<double> stored = environment_.defaults->doubleValue(seenThroughKey)) {
    seenThrough = Date{*stored};
  }
  const std::optional<CrashNotice> notice = CrashNotice::decide(appCrashedAt_, status_, seenThrough);
  if (!notice) return;
  showingNotice_ = true;
  if (const auto stored = environment_.defaults->setDouble(seenThroughKey, notice->through.sinceReference); !stored) {
    log_.error("the seen-through date could not be stored: " + stored.error().message);
  }
  setAppCrashedAt(std::nullopt);
  bringToFront();
  const QPointer<CrashGuard> self(this);
  alerts->present(noticeAlert(*notice), [self](std::size_t button) {
    if (!self) return;
    self->showingNotice_ = false;
    if (button == 0) {
      self->createReport();
    } else if (button == 2 && self->desktop) {
      self->desktop->openNetworkSettings();
    }
  });
}

void CrashGuard::checkFailModeNotices() {
  if (!settings_ || !crash_) return;
  UserDefaults& defaults = *environment_.defaults;
  const bool managed = isManaged && isManaged();
  if (managed) (void)defaults.setBool(managedSeenKey, true);
  const CrashResponseChoice choice = settings_->settings().crashResponseChoice;
  const bool known = settings_->hasFilterSettings();
  const bool onboarded = defaults.boolValue(onboardingCompletedKey).value_or(false);
  const bool upgradeShown = defaults.boolValue(upgradeNoticeShownKey).value_or(false);
  const bool managedSeen = defaults.boolValue(managedSeenKey).value_or(false);
  if (!known || managed) return;
  switch (choice) {
    case CrashResponseChoice::owner: return;
    case CrashResponseChoice::upgrade:
      if (!upgradeShown) showUpgradeNotice();
      return;
    case CrashResponseChoice::unset:
      if (!onboarded) return;
      if (managedSeen) {
        crash_->setCrashResponse(settings_->settings().crashResponse);
      } else {
        crash_->setCrashResponseChoice(CrashResponseChoice::upgrade);
      }
      return;
  }
}

void CrashGuard::showUpgradeNotice() {
  if (showingNotice_ || !alerts || !settings_) return;
  showingNotice_ = true;
  (void)environment_.defaults->setBool(upgradeNoticeShownKey, true);
  bringToFront();
  const QPointer<CrashGuard> self(this);
  alerts->present(upgradeAlert(settings_->settings().crashResponse), [self](std::size_t button) {
    if (!self) return;
    self->showingNotice_ = false;
    if (button == 0 && self->openSettings) self->openSettings();
  });
}

std::string CrashGuard::reportSavedText(const std::filesystem::path& file) const {
  const std::string& address = environment_.report->supportAddress;
  // The folder as the user would type it: the home folder written "~".
  std::string folder = environment_.report->reportFolder.string();
  const std::string home = environment_.report->home.string();
  if (!home.empty() && home != "/" && folder.starts_with(home) &&
      (folder.size() == home.size() || folder[home.size()] == '/')) {
    folder = "~" + folder.substr(home.size());
  }
  return file.filename().string() + " is in " + folder +
         ". It holds versions, the watchdog record and Corvane's crash logs, with your account name removed. Open "
         "it to check it before you send it to " +
         address + ".";
}

void CrashGuard::createReport() {
  const std::optional<std::filesystem::path> file = writeReport(environment_.clock->now());
  if (!file || !alerts) return;
  bringToFront();
  const QPointer<CrashGuard> self(this);
  const std::filesystem::path saved = *file;
  alerts->present(reportSavedAlert(saved), [self, saved](std::size_t button) {
    if (!self || !self->desktop) return;
    switch (button) {
      case 0: self->desktop->openFile(saved); break;
      case 1: self->emailReport(saved); break;
      case 2: self->desktop->revealFile(saved); break;
      default: break;
    }
  });
}

void CrashGuard::emailReport(const std::filesystem::path& file) {
  if (!desktop) return;
  const std::string& address = environment_.report->supportAddress;
  if (!desktop->composeEmail(address, reportSubject, file)) desktop->revealFile(file);
}

std::optional<std::filesystem::path> CrashGuard::writeReport(Date now) {
  const ReportPlaces& places = *environment_.report;
  const std::string home = places.home.string();
  const std::vector<std::string> hostNames = places.hostNames ? places.hostNames() : std::vector<std::string>{};

  std::vector<CrashReport::Attachment> attachments;
  for (const CrashReport::Candidate& candidate :
       CrashReport::selectCandidates(CrashReport::gather(places.crashFolders), now)) {
    attachments.push_back(CrashReport::attach(candidate.url, home, places.user, hostNames));
  }
  const std::string text = CrashReport::render(now, environment ? environment() : CrashReport::EnvironmentRows{},
                                               appCrashedAt_, status_, attachments);
  const std::filesystem::path file = places.reportFolder / CrashReport::fileName(now);
  auto written = createDirectories(places.reportFolder, 0700);
  if (written) written = writeFileAtomically(file, text, 0600);
  if (!written) {
    log_.error("writing report failed: " + written.error().message);
    return std::nullopt;
  }
  setLastReport(file);
  return file;
}

// ---- observed properties

void CrashGuard::setStatus(const CrashWatchStatus& status) {
  if (status_ == status) return;
  status_ = status;
  Q_EMIT statusChanged();
}

void CrashGuard::setAppCrashedAt(std::optional<Date> date) {
  if (appCrashedAt_ == date) return;
  appCrashedAt_ = date;
  Q_EMIT appCrashedAtChanged();
}

void CrashGuard::setLastReport(std::optional<std::filesystem::path> file) {
  if (lastReport_ == file) return;
  lastReport_ = std::move(file);
  Q_EMIT lastReportChanged();
}

}  // namespace corvane
