#pragma once
// Which programs use a camera: the V4L2 capture nodes (udev's video4linux devices whose
// ID_V4L_CAPABILITIES include ":capture:", each known by its /dev/v4l/by-id link), and who holds
// them open. Holders read from /proc are exact. Another user's processes hide their descriptors,
// so a node that inotify saw opened and no visible process holds is a use by a program that
// cannot be named.
//
// It reads again on every open or close of a node (inotify), on a node coming or going (udev's
// monitor and the node folder's inotify), and when its 2-second probe finds the node list changed
// or its last reading 60 s old. Readings run on a thread of their own, "quillot.corvane.probe.camera";
// a burst of triggers gives one reading 150 ms after the first. Main thread otherwise.

#include <QSocketNotifier>
#include <QTimer>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/devices/CaptureMonitor.hpp"
#include "corvane/app/devices/ProcessLookup.hpp"
#include "corvane/app/devices/SensorLogStream.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"

namespace corvane {

class ThreadScheduler;

// A capture node: its path, the stable id (the by-id link) and the product's name when known.
struct CameraNode {
  std::string path;
  std::optional<std::string> uid;
  std::optional<std::string> name;
  bool operator==(const CameraNode&) const = default;
};

// The capture nodes of `folder`: udev's for /dev; for any other folder (tests) its files named
// video<N>, each with the link of <folder>/v4l/by-id that points at it as its id.
std::vector<CameraNode> cameraNodes(const std::filesystem::path& folder);

class CameraMonitor final : public CaptureMonitor {
  Q_OBJECT

 public:
  struct Settings {
    std::filesystem::path nodeFolder = "/dev";
    std::filesystem::path procRoot = "/proc";
    std::chrono::milliseconds debounce{150};
    std::chrono::milliseconds probeInterval{2000};
    std::chrono::seconds ceiling{60};
  };

  explicit CameraMonitor(Settings settings, QObject* parent = nullptr);
  ~CameraMonitor() override;

  // The cameras the sound server hands to programs join the nodes' uses (its own hold on the node
  // shows as well, under its own name).
  void setSoundServer(std::shared_ptr<SensorLogStream> stream);

  void start() override;
  void stop() override;
  // Holders are read from the kernel: every visible use is named.
  bool attributionAvailable() const override { return true; }

  // The uses a reading gives: one exact use per node and visible holder; a node opened (per
  // inotify) and held by nobody visible is one use with no program.
  static std::vector<DeviceUsage> usages(const std::vector<CameraNode>& nodes,
                                         const std::map<std::string, std::vector<std::int32_t>>& holders,
                                         const std::map<std::string, int>& opens, const ProcessLookup& lookup);

 private:
  struct Reading;
  void scheduleRefresh();
  void refresh();
  void apply(const std::vector<CameraNode>& nodes, const std::map<std::string, std::vector<std::int32_t>>& holders);
  void watchNodes(const std::vector<CameraNode>& nodes);
  void readInotify();
  void readUdev();
  void probe();
  void deliver();

  Settings settings_;
  ProcessLookup lookup_;
  bool running_ = false;
  bool reading_ = false;
  bool readAgain_ = false;
  QTimer debounce_;
  QTimer probe_;
  std::vector<CameraNode> nodes_;
  std::vector<DeviceUsage> nodeUsages_;
  std::shared_ptr<SensorLogStream> soundServer_;
  std::chrono::steady_clock::time_point readAt_{};
  // Opens minus closes that inotify reported per node since it was watched.
  std::map<std::string, int> opens_;
  FileDescriptor inotify_;
  std::map<int, std::string> watches_;
  int folderWatch_ = -1;
  std::unique_ptr<QSocketNotifier> inotifyNotifier_;
  struct Udev;
  std::unique_ptr<Udev> udev_;
  std::unique_ptr<QSocketNotifier> udevNotifier_;
  // Last: it stops (finishing a reading under way) before anything the reading reaches goes.
  std::unique_ptr<ThreadScheduler> worker_;
};

}  // namespace corvane
