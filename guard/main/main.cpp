// quillot.corvane.guard: as root, holds every program started on this computer until it is
// judged by the guard's mode and rules (root's copy in $CORVANE_SYSTEM_DIR/guard-config.json).
// Marks each filesystem of the machine's mount table (CORVANE_GUARD_MOUNTINFO, default
// /proc/1/mountinfo), reached through CORVANE_GUARD_MOUNT_ROOT (default /proc/1/root): the unit's
// own namespace would hide the others' mounts. Tells systemd it is ready
// and feeds its watchdog while the reader goes round. SIGTERM answers what is held and ends.

#include <pwd.h>
#include <signal.h>
#include <systemd/sd-daemon.h>

#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>
#include <cstdlib>
#include <mutex>

#include "corvane/guard/ExecGuard.hpp"
#include "corvane/guard/GuardConfigFile.hpp"
#include "corvane/guard/MountFilesystems.hpp"
#include "corvane/guard/SystemProgramExaminer.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/helpers/FileReading.hpp"
#include "corvane/platform/linux/Paths.hpp"

namespace {

std::string setting(const char* name, const char* otherwise) {
  const char* value = std::getenv(name);
  return value && *value ? value : otherwise;
}

// The users' download folders join the temporary folders and removable media.
corvane::RiskyPlaces riskyPlaces() {
  corvane::RiskyPlaces places;
  ::setpwent();
  while (const struct ::passwd* user = ::getpwent()) {
    if (user->pw_dir && user->pw_dir[0] == '/' && (user->pw_uid == 0 || user->pw_uid >= 1000)) {
      places.folders.push_back(std::string(user->pw_dir) + "/Downloads");
    }
  }
  ::endpwent();
  return places;
}

// Until the application's link comes, each launch is a line of the guard's log.
class LoggedLaunches : public corvane::LaunchSink {
 public:
  explicit LoggedLaunches(const corvane::Logger& log) : log_(log) {}
  void launched(const corvane::GuardEvent& event) override {
    if (event.allowed) return;
    log_.notice("refused " + corvane::escapedForLog(event.exec.path) + " (" +
                std::string(corvane::guardReasonRawValue(event.reason)) + "), pid " + std::to_string(event.exec.pid));
  }
  void refusedLater(const corvane::Uuid& id, corvane::GuardDecision::Reason reason) override {
    log_.notice("refused the launch " + id.text() + " by its interpreter (" +
                std::string(corvane::guardReasonRawValue(reason)) + ")");
  }

 private:
  const corvane::Logger& log_;
};

}  // namespace

int main() {
  using namespace corvane;
  const Logger log{"quillot.corvane.guard", "guard"};
  corvane::GuardConfigFile configFile(paths::systemDirectory() / "guard-config.json", log);
  const GuardConfig config = configFile.load(Date::now());

  static SystemProgramExaminer* const examiner = new SystemProgramExaminer(SystemProgramExaminer::Settings{});
  static LoggedLaunches* const sink = new LoggedLaunches(log);
  ExecGuard::Settings settings;
  settings.places = riskyPlaces();
  auto created = ExecGuard::create(settings, *examiner, *sink);
  if (!created) {
    log.error(created.error());
    sd_notifyf(0, "STATUS=%s", created.error().c_str());
    return 1;
  }
  static ExecGuard* const guard = created->release();
  guard->setConfig(config);

  const std::string mountinfo = setting("CORVANE_GUARD_MOUNTINFO", "/proc/1/mountinfo");
  const auto table = readAtMost(std::filesystem::path(mountinfo), std::size_t{16} << 20);
  if (!table) {
    log.error("The mount table " + mountinfo + " cannot be read.");
    return 1;
  }
  const std::string mountRoot = setting("CORVANE_GUARD_MOUNT_ROOT", "/proc/1/root");
  std::size_t unmarked = 0;
  for (const MountedFilesystem& filesystem : filesystemsToMark(*table)) {
    const std::string path = mountRoot == "/" ? filesystem.mountPoint : mountRoot + filesystem.mountPoint;
    if (auto marked = guard->markFilesystem(path); !marked) {
      ++unmarked;
      log.error(marked.error());
    }
  }
  guard->start();
  log.info("guarding launches in mode " + std::string(guardModeRawValue(config.mode)) +
           (unmarked ? ", " + std::to_string(unmarked) + " filesystems unwatched" : ""));
  sd_notify(0, "READY=1");

  asio::io_context main;
  // The watchdog is fed only while the reader keeps turning (it wakes at least each second).
  std::uint64_t watchdogMicroseconds = 0;
  asio::steady_timer watchdog(main);
  std::function<void()> feed;
  if (sd_watchdog_enabled(0, &watchdogMicroseconds) > 0) {
    feed = [&] {
      if (std::chrono::steady_clock::now() - guard->lastTurn() < std::chrono::seconds(3)) sd_notify(0, "WATCHDOG=1");
      watchdog.expires_after(std::chrono::microseconds(watchdogMicroseconds / 3));
      watchdog.async_wait([&](const std::error_code& error) {
        if (!error) feed();
      });
    };
    feed();
  }
  asio::signal_set termination(main, SIGTERM, SIGINT);
  termination.async_wait([&](const std::error_code& error, int) {
    if (error) return;
    sd_notify(0, "STOPPING=1");
    guard->stop();
    std::_Exit(0);
  });
  main.run();
  return 0;
}
