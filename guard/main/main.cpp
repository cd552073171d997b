// quillot.corvane.guard: as root, holds every program started on this computer until it is
// judged by the guard's mode and rules (root's copy in $CORVANE_SYSTEM_DIR/guard-config.json).
// Marks each filesystem of the machine's mount table (CORVANE_GUARD_MOUNTINFO, default
// /proc/1/mountinfo), reached through CORVANE_GUARD_MOUNT_ROOT (default /proc/1/root): the unit's
// own namespace would hide the others' mounts. Tells systemd it is ready
// and feeds its watchdog while the reader goes round; serves quillot.corvane.guard to the
// application. SIGTERM answers what is held and ends.

#include <pwd.h>
#include <signal.h>
#include <systemd/sd-daemon.h>

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "corvane/guard/ExecGuard.hpp"
#include "corvane/guard/GuardLaunchLog.hpp"
#include "corvane/guard/GuardServer.hpp"
#include "corvane/guard/MountFilesystems.hpp"
#include "corvane/guard/MountWatch.hpp"
#include "corvane/guard/SystemProgramExaminer.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/bpf/ExecGuardKernel.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/helpers/FileReading.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/linux/TestSeams.hpp"
#include "corvane/platform/polkit/PolkitAuthorizationCheck.hpp"
#include "corvane/shared/guard/GuardConfigFile.hpp"
#include "corvane/shared/guard/UserDownloadFolders.hpp"

namespace {

// A test's mount table in place of the machine's.
std::string testSetting(const char* name, const char* otherwise) {
  const std::optional<std::string> value = corvane::testseams::value(name);
  return value && !value->empty() ? *value : otherwise;
}

// The users' download folders (~/Downloads and the one their XDG settings name) join the
// temporary folders and removable media.
corvane::RiskyPlaces riskyPlaces() {
  corvane::RiskyPlaces places;
  std::vector<std::pair<std::string, uid_t>> users;
  ::setpwent();
  while (const struct ::passwd* user = ::getpwent()) {
    if (user->pw_dir && user->pw_dir[0] == '/' && (user->pw_uid == 0 || user->pw_uid >= 1000)) {
      users.emplace_back(user->pw_dir, user->pw_uid);
    }
  }
  ::endpwent();
  for (const auto& [home, uid] : users) {
    for (std::string& folder : corvane::userDownloadFolders(home, uid)) places.folders.push_back(std::move(folder));
  }
  return places;
}

// Present while the guard runs, touched at each watchdog turn: found at start, it tells when the
// last run ended without stopping cleanly, and so since when launches went unchecked.
std::optional<std::string> uncleanStop(const std::filesystem::path& marker) {
  std::error_code error;
  const auto when = std::filesystem::last_write_time(marker, error);
  if (error) return std::nullopt;
  const auto since =
      std::chrono::duration_cast<std::chrono::seconds>(std::filesystem::file_time_type::clock::now() - when);
  return "Corvane Guard stopped unexpectedly " + std::to_string(since.count()) +
         " seconds before it started again; launches in between went unchecked.";
}

}  // namespace

int main() {
  using namespace corvane;
  const Logger log{"quillot.corvane.guard", "guard"};
  const std::filesystem::path system = paths::systemDirectory();
  if (auto made = createDirectories(system, 0711); !made) log.error(made.error().message);
  GuardConfigFile configFile(system / "guard-config.json", log);
  GuardConfig initial = configFile.load(Date::now());
  const std::filesystem::path marker = system / "guard-running";
  std::optional<std::string> detail = uncleanStop(marker);
  if (detail) log.error(*detail);
  if (!writeFileAtomically(marker, "", 0600)) log.error("The guard's running mark could not be written.");

  asio::io_context main;
  asio::steady_timer batchTimer(main);
  static std::shared_ptr<GuardServer>* server = nullptr;
  static GuardLaunchLog* const launches = new GuardLaunchLog([&main, &batchTimer] {
    asio::post(main, [&batchTimer] {
      batchTimer.expires_after(std::chrono::milliseconds(500));
      batchTimer.async_wait([](const std::error_code& error) {
        if (!error && server) (*server)->pushEvents(launches->takeBatch());
      });
    });
  });
  static SystemProgramExaminer* const examiner = new SystemProgramExaminer(SystemProgramExaminer::Settings{});
  // Before any launch waits on an examination: dpkg's index alone takes a while to read.
  examiner->prepare();
  ExecGuard::Settings settings;
  settings.places = riskyPlaces();
  // The kernel's side only over this machine's own mount table: a table given in its place (the
  // tests') marks a part of the machine, and the kernel's programs would refuse the rest.
  settings.kernel = !testseams::value("CORVANE_GUARD_MOUNTINFO") && ExecGuardKernel::kernelRunsBpfLsm();
  static ExecGuard* guard = nullptr;
  GuardClientState client = GuardClientState::running;
  if (auto created = ExecGuard::create(settings, *examiner, *launches)) {
    guard = created->release();
    guard->setConfig(initial);
    if (settings.kernel && !guard->decidesInKernel()) {
      log.error(
          "The kernel refused the launch guard's BPF LSM programs: fanotify alone decides, and does not see "
          "other user namespaces' mounts, FUSE or memfd.");
    }
  } else {
    // Served all the same, so the application can say why nothing is guarded.
    log.error(created.error());
    client = GuardClientState::notEntitled;
    detail = created.error();
  }

  if (guard) {
    const std::string mountinfo = testSetting("CORVANE_GUARD_MOUNTINFO", "/proc/1/mountinfo");
    const std::string mountRoot = testSetting("CORVANE_GUARD_MOUNT_ROOT", "/proc/1/root");
    // Filled while the table is first read (on this thread); later failures, on the watch's
    // thread, are logged.
    static std::vector<std::string>* const unwatchedAtStart = new std::vector<std::string>();
    static std::atomic<bool> starting{true};
    // Filesystems mounted later are marked as they come, on the watch's thread.
    static MountWatch* const mounts =
        new MountWatch(mountinfo, nullptr, [&log, mountRoot](const MountedFilesystem& filesystem) {
          const std::string path = mountRoot == "/" ? filesystem.mountPoint : mountRoot + filesystem.mountPoint;
          const std::uint64_t device = (std::uint64_t{filesystem.major} << 20) | filesystem.minor;
          if (auto marked = guard->markFilesystem(path, device); !marked) {
            if (starting.load()) unwatchedAtStart->push_back(filesystem.mountPoint);
            log.error(marked.error());
          }
        });
    std::vector<std::string>& unwatched = *unwatchedAtStart;
    const bool following = mounts->start();
    starting = false;
    if (!following) {
      unwatched.push_back("/");
      log.error("The mount table " + mountinfo + " cannot be read.");
    }
    if (!unwatched.empty()) {
      client = GuardClientState::needsFullDiskAccess;
      std::string names;
      for (const std::string& name : unwatched) names += (names.empty() ? "" : ", ") + name;
      detail = "Launches from " + names + " are not watched.";
    }
    guard->start();
  }

  static std::mutex configLock;
  static GuardConfig* const current = new GuardConfig(initial);
  GuardServer::Options options;
  options.status = [client, detail] {
    std::lock_guard lock(configLock);
    GuardStatus status{
        client, detail, current->mode, true, "1", guard ? guard->launchesSeen() : 0, guard ? guard->blocked() : 0};
    if (guard) status.decidedInKernel = guard->decidesInKernel();
    return status;
  };
  options.config = [] {
    std::lock_guard lock(configLock);
    return *current;
  };
  options.apply = [&configFile, &log](const GuardConfig& config) {
    std::lock_guard lock(configLock);
    if (auto saved = configFile.save(config, Date::now()); !saved) {
      log.error(saved.error().message);
      return false;
    }
    *current = config;
    if (guard) guard->setConfig(config);
    return true;
  };
  options.recentEvents = [] { return launches->recent(); };
  options.authorization =
      std::make_shared<PolkitAuthorizationCheck>(PolkitAuthorizationCheck::Settings::fromEnvironment());
  server = new std::shared_ptr<GuardServer>(GuardServer::create(std::move(options)));
  if (auto started = (*server)->start(); !started) {
    log.error("The guard cannot serve the application: " + started.error().message);
  }
  log.info("guarding launches in mode " + std::string(guardModeRawValue(initial.mode)));
  sd_notify(0, "READY=1");

  // The watchdog is fed only while the reader keeps turning (it wakes at least each second).
  std::uint64_t watchdogMicroseconds = 0;
  const bool watched = sd_watchdog_enabled(0, &watchdogMicroseconds) > 0;
  asio::steady_timer tick(main);
  std::function<void()> turn = [&] {
    if (!guard || std::chrono::steady_clock::now() - guard->lastTurn() < std::chrono::seconds(3)) {
      if (watched) sd_notify(0, "WATCHDOG=1");
      std::error_code ignored;
      std::filesystem::last_write_time(marker, std::filesystem::file_time_type::clock::now(), ignored);
    }
    tick.expires_after(watched ? std::chrono::microseconds(watchdogMicroseconds / 3)
                               : std::chrono::microseconds(1000000));
    tick.async_wait([&](const std::error_code& error) {
      if (!error) turn();
    });
  };
  turn();
  asio::signal_set termination(main, SIGTERM, SIGINT);
  termination.async_wait([&](const std::error_code& error, int) {
    if (error) return;
    sd_notify(0, "STOPPING=1");
    if (guard) guard->stop();
    (*server)->stop();
    std::error_code ignored;
    std::filesystem::remove(marker, ignored);
    std::_Exit(0);
  });
  main.run();
  return 0;
}
