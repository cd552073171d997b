#include "corvane/app/devices/CameraMonitor.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "QtTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/app/devices/DeviceMonitor.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

extern char** environ;

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A forked child that opens `node` as `uid` (0: as the test) and waits to be killed.
struct Holder {
  pid_t pid = -1;
  explicit Holder(const std::string& node, uid_t uid = 0) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::close(ready[0]);
      if (uid != 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0)) std::_Exit(4);
      const int fd = ::open(node.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) std::_Exit(3);
      (void)::write(ready[1], "r", 1);
      while (true) ::pause();
    }
    ::close(ready[1]);
    char byte;
    if (::read(ready[0], &byte, 1) != 1) pid = -1;
    ::close(ready[0]);
  }
  void end() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~Holder() { end(); }
};

// A node folder as udev lays out /dev: video nodes and their by-id links.
struct NodeFolder {
  testing::TempFolder folder;
  std::string camera = (folder / "video0").string();
  std::string metadata = (folder / "video1").string();
  std::string link = (folder / "v4l" / "by-id" / "usb-Example_Cam-video-index0").string();
  NodeFolder() {
    std::ofstream(camera) << "";
    std::ofstream(metadata) << "";
    std::ofstream(folder / "videos") << "";
    fs::create_directories(folder / "v4l" / "by-id");
    fs::create_symlink("../../video0", link);
  }
};

struct Snapshots {
  std::vector<std::vector<DeviceUsage>> seen;
  explicit Snapshots(CameraMonitor& monitor) {
    QObject::connect(&monitor, &CaptureMonitor::snapshot,
                     [this](const std::vector<DeviceUsage>& usages) { seen.push_back(usages); });
  }
  bool lastIs(std::size_t count) const { return !seen.empty() && seen.back().size() == count; }
};

CameraMonitor::Settings settingsFor(const NodeFolder& nodes) {
  CameraMonitor::Settings settings;
  settings.nodeFolder = nodes.folder.path();
  return settings;
}

TEST(CameraNodes, AFolderOfNodesListsItsVideoNodesWithTheirStableIds) {
  NodeFolder nodes;
  const std::vector<CameraNode> found = cameraNodes(nodes.folder.path());
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], (CameraNode{nodes.camera, nodes.link, std::nullopt}));
  EXPECT_EQ(found[1], (CameraNode{nodes.metadata, std::nullopt, std::nullopt}));
  EXPECT_TRUE(cameraNodes(nodes.folder / "absent").empty());
  // This machine's kernel has no V4L2: udev lists no capture node, and that is no failure.
  for (const CameraNode& node : cameraNodes("/dev")) EXPECT_TRUE(node.path.starts_with("/dev/"));
}

TEST(CameraMonitor, AHolderIsAnExactUseOfItsNodeAndItsEndAStop) {
  NodeFolder nodes;
  CameraMonitor monitor(settingsFor(nodes));
  Snapshots snapshots(monitor);
  monitor.start();
  ASSERT_TRUE(testing::processEventsUntil([&] { return snapshots.lastIs(0); }));

  Holder holder(nodes.camera);
  ASSERT_GT(holder.pid, 0);
  ASSERT_TRUE(testing::processEventsUntil([&] { return snapshots.lastIs(1); }, 2s)) << "seen within 2 s";
  const DeviceUsage use = snapshots.seen.back().at(0);
  EXPECT_EQ(use.device, CaptureDevice::camera);
  EXPECT_EQ(use.deviceUID, nodes.link);
  EXPECT_EQ(use.attribution, AttributionConfidence::exact);
  ASSERT_TRUE(use.app);
  EXPECT_EQ(use.app->pid, holder.pid);
  EXPECT_EQ(use.app->path, fs::read_symlink("/proc/self/exe").string());

  holder.end();
  ASSERT_TRUE(testing::processEventsUntil([&] { return snapshots.lastIs(0); }, 2s));
  monitor.stop();
  const std::size_t count = snapshots.seen.size();
  Holder later(nodes.camera);
  testing::processEventsUntil([] { return false; }, 400ms);
  EXPECT_EQ(snapshots.seen.size(), count) << "nothing after stop";
}

TEST(CameraMonitor, ANodeHeldByAnotherUserIsAUseWithNoProgramAfterTheGrace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hold the node as another user and watch as a third";
  NodeFolder nodes;
  fs::permissions(nodes.folder.path(), fs::perms::all);
  fs::permissions(nodes.camera, fs::perms::all);
  // The whole process watches as an ordinary user, who cannot see another user's descriptors.
  ASSERT_EQ(::setresgid(65534, 65534, 0), 0);
  ASSERT_EQ(::setresuid(65534, 65534, 0), 0);
  struct Restore {
    ~Restore() {
      (void)::setresuid(0, 0, 0);
      (void)::setresgid(0, 0, 0);
    }
  } restore;

  auto clock = std::make_shared<ManualClock>(Date{900000000});
  auto scheduler = std::make_shared<ManualScheduler>(clock);
  DeviceMonitor::Parts parts;
  auto camera = std::make_unique<CameraMonitor>(settingsFor(nodes));
  CameraMonitor* cameraMonitor = camera.get();
  parts.camera = std::move(camera);
  parts.clock = clock;
  parts.mainThread = scheduler;
  DeviceMonitor monitor(std::move(parts));
  Snapshots snapshots(*cameraMonitor);
  monitor.start();
  ASSERT_TRUE(testing::processEventsUntil([&] { return snapshots.lastIs(0); }));

  std::vector<DeviceUsageEvent> events;
  QObject::connect(&monitor, &DeviceMonitor::event, [&](const DeviceUsageEvent& e) { events.push_back(e); });
  pid_t holderPid = -1;
  {
    // Forked as root again for a moment, to hold the node as a user of its own.
    ASSERT_EQ(::setresuid(0, 0, 0), 0);
    Holder other(nodes.camera, 65533);
    holderPid = other.pid;
    ASSERT_EQ(::setresuid(65534, 65534, 0), 0);
    ASSERT_GT(holderPid, 0);
    ASSERT_TRUE(testing::processEventsUntil([&] { return snapshots.lastIs(1); }, 2s));
    const DeviceUsage use = snapshots.seen.back().at(0);
    EXPECT_EQ(use.attribution, AttributionConfidence::unknown);
    EXPECT_FALSE(use.app);
    EXPECT_EQ(use.deviceUID, nodes.link);
    EXPECT_TRUE(events.empty()) << "waits for its grace";
    scheduler->advance(1600ms);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].transition, DeviceUsageTransition::started);
    EXPECT_FALSE(events[0].usage.app);
    ASSERT_EQ(::setresuid(0, 0, 0), 0);
  }
  ASSERT_EQ(::setresuid(65534, 65534, 0), 0);
  ASSERT_TRUE(testing::processEventsUntil([&] { return events.size() == 2; }, 2s));
  EXPECT_EQ(events[1].transition, DeviceUsageTransition::stopped);
}

// /bin/sleep with `node` as its standard input: a system program holding the camera.
pid_t systemHolder(const std::string& node) {
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, node.c_str(), O_RDONLY, 0);
  std::string program = "/bin/sleep", seconds = "120";
  char* argv[] = {program.data(), seconds.data(), nullptr};
  pid_t pid = -1;
  if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) pid = -1;
  ::posix_spawn_file_actions_destroy(&actions);
  return pid;
}

TEST(CameraMonitor, ForceQuitKillsTheHolderSeenRefusesASystemProgramAndAProcessGone) {
  NodeFolder nodes;
  auto clock = std::make_shared<ManualClock>(Date{900000000});
  DeviceMonitor::Parts parts;
  auto camera = std::make_unique<CameraMonitor>(settingsFor(nodes));
  CameraMonitor* cameraMonitor = camera.get();
  parts.camera = std::move(camera);
  parts.clock = clock;
  parts.mainThread = std::make_shared<ManualScheduler>(clock);
  DeviceMonitor monitor(std::move(parts));
  Snapshots snapshots(*cameraMonitor);
  monitor.start();
  using Kind = TerminateError::Kind;

  Holder holder(nodes.camera);
  const pid_t sleeper = systemHolder(nodes.camera);
  ASSERT_GT(sleeper, 0);
  const auto both = [&] {
    const auto& uses = monitor.activeUsages(CaptureDevice::camera);
    return uses.size() == 2 && uses[0].app->path && uses[1].app->path;
  };
  ASSERT_TRUE(testing::processEventsUntil(both, 2s)) << [&] {
    std::string seen;
    for (const DeviceUsage& use : monitor.activeUsages(CaptureDevice::camera)) {
      seen += std::to_string(use.app->pid.value_or(0)) + "=" + use.app->path.value_or("?") + " ";
    }
    return seen + "of " + std::to_string(snapshots.seen.size()) + " snapshots";
  }();
  AttributedApp own, system;
  for (const DeviceUsage& use : monitor.activeUsages(CaptureDevice::camera)) {
    (use.app->pid == holder.pid ? own : system) = *use.app;
  }
  ASSERT_EQ(own.pid, holder.pid);
  ASSERT_EQ(system.pid, sleeper);

  EXPECT_EQ(monitor.terminate(system, false), std::unexpected(TerminateError{Kind::protectedProcess}));
  AttributedApp moved = own;
  moved.path = "/opt/another/program";
  EXPECT_EQ(monitor.terminate(moved, true), std::unexpected(TerminateError{Kind::processChanged}));
  EXPECT_EQ(monitor.terminate(own, false), (std::expected<void, TerminateError>{}));
  int status = 0;
  ASSERT_EQ(::waitpid(holder.pid, &status, 0), holder.pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  // Its pid may name another process by now: the handle taken when it was seen reaches none.
  EXPECT_EQ(monitor.terminate(own, true), std::unexpected(TerminateError{Kind::missingProcess}));
  holder.pid = -1;

  EXPECT_EQ(monitor.terminate(system, true), (std::expected<void, TerminateError>{}));
  ASSERT_EQ(::waitpid(sleeper, &status, 0), sleeper);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  ASSERT_TRUE(testing::processEventsUntil([&] { return monitor.activeUsages(CaptureDevice::camera).empty(); }, 2s));
}

}  // namespace
}  // namespace corvane
