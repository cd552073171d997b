#include "corvane/filter/Watchdog.hpp"

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "corvane/filter/AppWatchTransitions.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/SystemClock.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Both records are a few kilobytes at most (50 incidents); anything far larger is not ours, and
// reading it whole could exhaust the filter's memory.
constexpr std::uintmax_t maxStoredFileSize = 1 << 20;

template <class T>
struct Loaded {
  std::optional<T> record;
  // The file was unreadable and is still in place: it must not be overwritten.
  bool asidePending = false;
};

// A missing file gives no record. An unreadable one is logged and moved aside, so the write that
// follows never replaces something that could not be read.
template <class T>
Loaded<T> loadRecord(const fs::path& path, std::string_view what, Date now, const Logger& log) {
  Loaded<T> out;
  std::string problem;
  std::error_code sizeError;
  const std::uintmax_t size = fs::file_size(path, sizeError);
  if (!sizeError && size > maxStoredFileSize) {
    problem = "The file \"" + escapedForLog(path.string()) + "\" is too large to be read.";
  } else {
    std::expected<std::string, FileError> text = readFile(path);
    if (!text) {
      if (text.error().kind == FileError::Kind::missing) return out;
      problem = text.error().message;
    } else {
      json::Result<T> decoded = json::fromText<T>(*text);
      if (decoded) {
        out.record = std::move(*decoded);
        return out;
      }
      problem = decoded.error().message;
    }
  }
  log.error(std::string(what) + " unreadable: " + problem);
  moveAsideUnreadable(path, out.asidePending, now, log);
  return out;
}

// Gives the failure's description; a record that cannot be encoded is not written and not reported.
template <class T>
std::optional<std::string> writeRecord(const fs::path& path, const T& record) {
  json::Result<std::string> text = json::toText(record);
  if (!text) return std::nullopt;
  if (auto made = createDirectories(path.parent_path(), 0700); !made) return made.error().message;
  if (auto written = writeFileAtomically(path, *text, 0600); !written) return written.error().message;
  return std::nullopt;
}

}  // namespace

Verdict crashBlockVerdict(Verdict verdict, const Rule* matchedRule) {
  if (verdict == Verdict::allow && matchedRule != nullptr && matchedRule->action == Verdict::allow) {
    return Verdict::allow;
  }
  return Verdict::deny;
}

Watchdog::Environment Watchdog::Environment::forSystem(fs::path directory, std::string build, ClockPtr clock,
                                                       SchedulerPtr scheduler,
                                                       std::function<CrashResponse()> crashResponse) {
  return Environment{std::move(directory), std::move(build),         std::move(clock),
                     std::move(scheduler), std::move(crashResponse), [] { return corvane::bootTime(); }};
}

std::shared_ptr<Watchdog> Watchdog::create(Environment environment) {
  if (!environment.clock) throw std::invalid_argument("The watchdog needs a clock.");
  if (!environment.scheduler) throw std::invalid_argument("The watchdog needs a scheduler.");
  if (!environment.crashResponse) throw std::invalid_argument("The watchdog needs the crash response in force.");
  return std::shared_ptr<Watchdog>(new Watchdog(std::move(environment)));
}

Watchdog::Watchdog(Environment environment)
    : environment_(std::move(environment)),
      stateURL_(environment_.directory / stateFileName),
      markerURL_(environment_.directory / markerFileName),
      started_(environment_.clock->now()) {}

Watchdog::~Watchdog() {
  if (timer_) environment_.scheduler->cancel(*timer_);
}

BootTime Watchdog::currentBoot() const { return environment_.bootTime ? environment_.bootTime() : corvane::bootTime(); }

void Watchdog::publishBlocking() { blocking_.store(state_.blocking, std::memory_order_release); }

std::optional<std::string> Watchdog::storeStateLocked(Date now) {
  std::optional<std::string> failure;
  if (auto cleared = clearAsidePending(stateURL_, stateAsidePending_, now, log_); !cleared) {
    failure = cleared.error().message;
  } else {
    failure = writeRecord(stateURL_, state_);
  }
  stateUnsaved_ = failure.has_value();
  if (!failure) return std::nullopt;
  return "saving watchdog state failed: " + *failure;
}

std::optional<std::string> Watchdog::writeMarkerLocked(const RunMarker& marker, Date now) {
  std::optional<std::string> failure;
  if (auto cleared = clearAsidePending(markerURL_, markerAsidePending_, now, log_); !cleared) {
    failure = cleared.error().message;
  } else {
    failure = writeRecord(markerURL_, marker);
  }
  if (!failure) return std::nullopt;
  return "saving run marker failed: " + *failure;
}

void Watchdog::start() {
  {
    std::lock_guard guard(lock_);
    if (launched_) return;
  }
  const Date now = environment_.clock->now();
  const BootTime boot = currentBoot();

  std::optional<RunMarker> marker;
  {
    std::lock_guard guard(markerLock_);
    Loaded<RunMarker> loaded = loadRecord<RunMarker>(markerURL_, "run marker", now, log_);
    marker = std::move(loaded.record);
    if (loaded.asidePending) markerAsidePending_ = true;
  }
  const bool sameBoot = marker && marker->isSameBoot(boot);
  const bool previousRunCrashed = sameBoot && marker->running && marker->build == environment_.build;

  Loaded<AppWatch> stored = loadRecord<AppWatch>(stateURL_, "watchdog state", now, log_);

  std::optional<std::string> failure;
  {
    std::lock_guard guard(lock_);
    if (launched_) return;
    launched_ = true;
    started_ = now;
    state_ = std::move(stored.record).value_or(AppWatch{});
    if (stored.asidePending) stateAsidePending_ = true;
    if (sameBoot) {
      appwatch::restoreAfterFilterRestart(state_, now);
    } else {
      appwatch::reset(state_);
    }
    // A stored list beyond the limits is cut now, not only at the first step.
    appwatch::pruneIncidents(state_, now);
    // Never engages the block: a crash of the filter says nothing about the application.
    if (previousRunCrashed)
      appwatch::record(state_, WatchdogIncident::Kind::filterCrashed, now, CrashResponse::keepOpen);
    failure = storeStateLocked(now);
    publishBlocking();
  }
  if (previousRunCrashed) log_.error("previous filter run ended without a clean stop");
  if (failure) log_.error(*failure);
  startTimer();
}

void Watchdog::startTimer() {
  std::weak_ptr<Watchdog> weak = weak_from_this();
  std::lock_guard guard(lock_);
  if (timer_) environment_.scheduler->cancel(*timer_);
  timer_ = environment_.scheduler->scheduleRepeating(tickInterval, [weak] {
    if (std::shared_ptr<Watchdog> self = weak.lock()) self->tick();
  });
}

void Watchdog::filterStarted() {
  start();
  const Date now = environment_.clock->now();
  const BootTime boot = currentBoot();
  std::optional<std::string> failure;
  {
    std::lock_guard markerGuard(markerLock_);
    {
      std::lock_guard guard(lock_);
      filterRunning_ = true;
    }
    failure = writeMarkerLocked(RunMarker::make(environment_.build, boot, now, true), now);
  }
  if (failure) log_.error(*failure);
  log_.info("filter session running");
}

void Watchdog::filterStopped() {
  const Date now = environment_.clock->now();
  const BootTime boot = currentBoot();
  std::optional<std::string> failure;
  {
    std::lock_guard markerGuard(markerLock_);
    Date started;
    {
      std::lock_guard guard(lock_);
      filterRunning_ = false;
      started = started_;
    }
    failure = writeMarkerLocked(RunMarker::make(environment_.build, boot, started, false), now);
  }
  if (failure) log_.error(*failure);
}

CrashWatchStatus Watchdog::appCheckIn() {
  const Date now = environment_.clock->now();
  bool wasBlocking = false;
  std::optional<std::string> failure;
  {
    std::lock_guard guard(lock_);
    const AppWatch before = state_;
    wasBlocking = state_.blocking;
    appwatch::checkIn(state_, now);
    if (stateUnsaved_ || appwatch::differsInStoredFields(before, state_)) failure = storeStateLocked(now);
    publishBlocking();
  }
  if (wasBlocking) log_.info("app is back, crash block lifted");
  if (failure) log_.error(*failure);
  const CrashResponse response = environment_.crashResponse();
  return status(response, now);
}

void Watchdog::appGoodbye() {
  const Date now = environment_.clock->now();
  std::optional<std::string> failure;
  {
    std::lock_guard guard(lock_);
    appwatch::goodbye(state_, now);
    failure = storeStateLocked(now);
    publishBlocking();
  }
  if (failure) log_.error(*failure);
  log_.info("app quit cleanly");
}

void Watchdog::appConnectionLost() {
  const CrashResponse response = environment_.crashResponse();
  const Date now = environment_.clock->now();
  std::optional<std::string> failure;
  {
    std::lock_guard guard(lock_);
    appwatch::connectionLost(state_, now, response);
    failure = storeStateLocked(now);
    publishBlocking();
  }
  if (failure) log_.error(*failure);
}

void Watchdog::tick() {
  const CrashResponse response = environment_.crashResponse();
  const Date now = environment_.clock->now();
  AppWatch before;
  AppWatch after;
  std::optional<std::string> failure;
  {
    std::lock_guard guard(lock_);
    before = state_;
    appwatch::step(state_, now, response);
    if (stateUnsaved_ || appwatch::differsInStoredFields(before, state_)) failure = storeStateLocked(now);
    after = state_;
    publishBlocking();
  }
  if (failure) log_.error(*failure);
  if (before.phase != after.phase) log_.error("app is " + std::string(text(after.phase)));
  if (!before.blocking && after.blocking) log_.error("crash block engaged until the app is back");
  if (!appwatch::isCrashLoop(before, now) && appwatch::isCrashLoop(after, now)) {
    log_.error("crash loop: verdicts unchanged, the app shows the recovery path");
  }
}

bool Watchdog::isBlocking() const { return blocking_.load(std::memory_order_acquire); }

CrashWatchStatus Watchdog::status(CrashResponse response, Date now) const {
  std::lock_guard guard(lock_);
  CrashWatchStatus out;
  out.response = response;
  out.blocking = response == CrashResponse::block && state_.blocking;
  out.safeMode = appwatch::isCrashLoop(state_, now);
  out.incidents = state_.incidents;
  out.filterBuild = environment_.build;
  out.filterStarted = started_;
  out.filterRunning = filterRunning_;
  return out;
}

AppWatch Watchdog::state() const {
  std::lock_guard guard(lock_);
  return state_;
}

bool Watchdog::isFilterRunning() const {
  std::lock_guard guard(lock_);
  return filterRunning_;
}

Date Watchdog::started() const {
  std::lock_guard guard(lock_);
  return started_;
}

}  // namespace corvane
