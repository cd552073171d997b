#include "corvane/app/devices/CameraMonitor.hpp"

#include <libudev.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QPointer>
#include <algorithm>
#include <cstring>
#include <system_error>

#include "corvane/app/devices/CaptureHolders.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"

namespace corvane {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t nodeEvents = IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_DELETE_SELF | IN_ATTRIB;
constexpr std::uint32_t folderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

bool isVideoName(std::string_view name) {
  if (!name.starts_with("video") || name.size() == 5) return false;
  return std::ranges::all_of(name.substr(5), [](char c) { return c >= '0' && c <= '9'; });
}

// The by-id links of a folder of nodes, by the node each names.
std::map<std::string, std::string> byIdLinks(const fs::path& folder) {
  std::map<std::string, std::string> links;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder / "v4l" / "by-id", error)) {
    const fs::path target = fs::weakly_canonical(entry.path(), error);
    if (error) continue;
    links.emplace(target.string(), entry.path().string());
  }
  return links;
}

std::vector<CameraNode> udevCameraNodes() {
  std::vector<CameraNode> nodes;
  udev* context = ::udev_new();
  if (context == nullptr) return nodes;
  udev_enumerate* enumerate = ::udev_enumerate_new(context);
  if (enumerate != nullptr && ::udev_enumerate_add_match_subsystem(enumerate, "video4linux") >= 0 &&
      ::udev_enumerate_scan_devices(enumerate) >= 0) {
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, ::udev_enumerate_get_list_entry(enumerate)) {
      udev_device* device = ::udev_device_new_from_syspath(context, ::udev_list_entry_get_name(entry));
      if (device == nullptr) continue;
      const char* capabilities = ::udev_device_get_property_value(device, "ID_V4L_CAPABILITIES");
      const char* node = ::udev_device_get_devnode(device);
      if (capabilities != nullptr && node != nullptr && std::strstr(capabilities, ":capture:") != nullptr) {
        CameraNode camera{node, std::nullopt, std::nullopt};
        udev_list_entry* link = nullptr;
        udev_list_entry_foreach(link, ::udev_device_get_devlinks_list_entry(device)) {
          const std::string_view name = ::udev_list_entry_get_name(link);
          if (name.starts_with("/dev/v4l/by-id/")) {
            camera.uid = std::string(name);
            break;
          }
        }
        if (const char* product = ::udev_device_get_property_value(device, "ID_V4L_PRODUCT")) {
          camera.name = product;
        } else if (const char* attribute = ::udev_device_get_sysattr_value(device, "name")) {
          camera.name = attribute;
        }
        nodes.push_back(std::move(camera));
      }
      ::udev_device_unref(device);
    }
  }
  if (enumerate != nullptr) ::udev_enumerate_unref(enumerate);
  ::udev_unref(context);
  std::ranges::sort(nodes, {}, &CameraNode::path);
  return nodes;
}

}  // namespace

std::vector<CameraNode> cameraNodes(const fs::path& folder) {
  if (folder == "/dev") return udevCameraNodes();
  std::vector<CameraNode> nodes;
  std::error_code error;
  const std::map<std::string, std::string> links = byIdLinks(folder);
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    if (!isVideoName(entry.path().filename().string()) || entry.is_directory(error)) continue;
    CameraNode node{entry.path().string(), std::nullopt, std::nullopt};
    const std::string canonical = fs::weakly_canonical(entry.path(), error).string();
    if (const auto link = links.find(canonical); link != links.end()) node.uid = link->second;
    nodes.push_back(std::move(node));
  }
  std::ranges::sort(nodes, {}, &CameraNode::path);
  return nodes;
}

struct CameraMonitor::Udev {
  udev* context = nullptr;
  udev_monitor* monitor = nullptr;
  ~Udev() {
    if (monitor != nullptr) ::udev_monitor_unref(monitor);
    if (context != nullptr) ::udev_unref(context);
  }
};

CameraMonitor::CameraMonitor(Settings settings, QObject* parent)
    : CaptureMonitor(parent), settings_(std::move(settings)), lookup_({settings_.procRoot, nullptr}) {
  debounce_.setSingleShot(true);
  debounce_.setInterval(settings_.debounce);
  connect(&debounce_, &QTimer::timeout, this, &CameraMonitor::refresh);
  probe_.setInterval(settings_.probeInterval);
  connect(&probe_, &QTimer::timeout, this, &CameraMonitor::probe);
}

CameraMonitor::~CameraMonitor() {
  // A reading under way finishes before the rest of the monitor goes.
  worker_.reset();
}

void CameraMonitor::start() {
  if (running_) return;
  running_ = true;
  if (!worker_) worker_ = std::make_unique<ThreadScheduler>("quillot.corvane.probe.camera");
  inotify_ = FileDescriptor(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (inotify_) {
    folderWatch_ = ::inotify_add_watch(inotify_.get(), settings_.nodeFolder.c_str(), folderEvents);
    inotifyNotifier_ = std::make_unique<QSocketNotifier>(inotify_.get(), QSocketNotifier::Read);
    connect(inotifyNotifier_.get(), &QSocketNotifier::activated, this, &CameraMonitor::readInotify);
  } else {
    Logger("quillot.corvane", "camera").error("watching the camera nodes failed: " + std::string(std::strerror(errno)));
  }
  if (settings_.nodeFolder == "/dev") {
    udev_ = std::make_unique<Udev>();
    udev_->context = ::udev_new();
    if (udev_->context != nullptr) udev_->monitor = ::udev_monitor_new_from_netlink(udev_->context, "udev");
    if (udev_->monitor != nullptr &&
        ::udev_monitor_filter_add_match_subsystem_devtype(udev_->monitor, "video4linux", nullptr) >= 0 &&
        ::udev_monitor_enable_receiving(udev_->monitor) >= 0) {
      udevNotifier_ = std::make_unique<QSocketNotifier>(::udev_monitor_get_fd(udev_->monitor), QSocketNotifier::Read);
      connect(udevNotifier_.get(), &QSocketNotifier::activated, this, &CameraMonitor::readUdev);
    } else {
      // The folder's inotify and the probe still see cameras come and go.
      Logger("quillot.corvane", "camera").error("adding the udev device listener failed");
    }
  }
  refresh();
  probe_.start();
}

void CameraMonitor::stop() {
  if (!running_) return;
  running_ = false;
  probe_.stop();
  debounce_.stop();
  udevNotifier_.reset();
  udev_.reset();
  inotifyNotifier_.reset();
  inotify_ = FileDescriptor();
  watches_.clear();
  folderWatch_ = -1;
  opens_.clear();
  nodes_.clear();
  nodeUsages_.clear();
  readAt_ = {};
  readAgain_ = false;
}

void CameraMonitor::scheduleRefresh() {
  if (running_ && !debounce_.isActive()) debounce_.start();
}

void CameraMonitor::refresh() {
  if (!running_) return;
  if (reading_) {
    readAgain_ = true;
    return;
  }
  reading_ = true;
  const QPointer<CameraMonitor> self(this);
  worker_->post([self, folder = settings_.nodeFolder, proc = settings_.procRoot] {
    std::vector<CameraNode> nodes = cameraNodes(folder);
    std::vector<std::string> paths;
    for (const CameraNode& node : nodes) paths.push_back(node.path);
    auto holders = captureHolders(paths, proc);
    // The monitor is alive here: its destructor waits for this task before anything goes.
    QMetaObject::invokeMethod(
        self.data(),
        [self, nodes = std::move(nodes), holders = std::move(holders)] {
          if (!self) return;
          self->reading_ = false;
          if (!self->running_) return;
          self->apply(nodes, holders);
          if (self->readAgain_) {
            self->readAgain_ = false;
            self->refresh();
          }
        },
        Qt::QueuedConnection);
  });
}

void CameraMonitor::apply(const std::vector<CameraNode>& nodes,
                          const std::map<std::string, std::vector<std::int32_t>>& holders) {
  const std::size_t watched = watches_.size();
  watchNodes(nodes);
  // A node watched only now may have been opened after the reading and before its watch: read
  // once more, watched.
  if (watches_.size() > watched) scheduleRefresh();
  nodes_ = nodes;
  readAt_ = std::chrono::steady_clock::now();
  nodeUsages_ = usages(nodes, holders, opens_, lookup_);
  deliver();
}

void CameraMonitor::setSoundServer(std::shared_ptr<SensorLogStream> stream) {
  if (soundServer_) soundServer_->disconnect(this);
  soundServer_ = std::move(stream);
  if (!soundServer_) return;
  connect(soundServer_.get(), &SensorLogStream::usagesChanged, this, [this](CaptureDevice device) {
    if (device == CaptureDevice::camera && running_ && readAt_ != std::chrono::steady_clock::time_point{}) deliver();
  });
}

void CameraMonitor::deliver() {
  std::vector<DeviceUsage> all = nodeUsages_;
  if (soundServer_) {
    for (DeviceUsage usage : soundServer_->usages(CaptureDevice::camera)) {
      if (usage.app && usage.app->pid && !usage.app->path) usage.app->path = lookup_.path(*usage.app->pid);
      all.push_back(std::move(usage));
    }
  }
  Q_EMIT snapshot(all);
}

std::vector<DeviceUsage> CameraMonitor::usages(const std::vector<CameraNode>& nodes,
                                               const std::map<std::string, std::vector<std::int32_t>>& holders,
                                               const std::map<std::string, int>& opens, const ProcessLookup& lookup) {
  std::vector<DeviceUsage> found;
  for (const CameraNode& node : nodes) {
    const auto held = holders.find(node.path);
    if (held != holders.end() && !held->second.empty()) {
      for (const std::int32_t pid : held->second) {
        AttributedApp app;
        app.pid = pid;
        app.path = lookup.path(pid);
        found.push_back({CaptureDevice::camera, node.uid, node.name, app, AttributionConfidence::exact});
      }
      continue;
    }
    const auto open = opens.find(node.path);
    if (open != opens.end() && open->second > 0) {
      found.push_back({CaptureDevice::camera, node.uid, node.name, std::nullopt, AttributionConfidence::unknown});
    }
  }
  return found;
}

void CameraMonitor::watchNodes(const std::vector<CameraNode>& nodes) {
  if (!inotify_) return;
  std::set<std::string> wanted;
  for (const CameraNode& node : nodes) wanted.insert(node.path);
  for (auto it = watches_.begin(); it != watches_.end();) {
    if (wanted.contains(it->second)) {
      ++it;
      continue;
    }
    (void)::inotify_rm_watch(inotify_.get(), it->first);
    opens_.erase(it->second);
    it = watches_.erase(it);
  }
  for (const std::string& path : wanted) {
    if (std::ranges::any_of(watches_, [&](const auto& watch) { return watch.second == path; })) continue;
    const int watch = ::inotify_add_watch(inotify_.get(), path.c_str(), nodeEvents);
    if (watch >= 0) watches_[watch] = path;
  }
}

void CameraMonitor::readInotify() {
  alignas(inotify_event) char buffer[8192];
  bool changed = false;
  while (true) {
    const ssize_t got = ::read(inotify_.get(), buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const std::string_view name(buffer + at + sizeof(inotify_event),
                                  event.len > 0 ? ::strnlen(buffer + at + sizeof(inotify_event), event.len) : 0);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
      if ((event.mask & IN_Q_OVERFLOW) != 0) {
        changed = true;
        continue;
      }
      if (event.wd == folderWatch_) {
        if (isVideoName(name)) changed = true;
        continue;
      }
      const auto watch = watches_.find(event.wd);
      if (watch == watches_.end()) continue;
      int& count = opens_[watch->second];
      if ((event.mask & IN_OPEN) != 0) ++count;
      if ((event.mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) != 0) count = std::max(0, count - 1);
      if ((event.mask & IN_IGNORED) != 0) watches_.erase(watch);
      changed = true;
    }
  }
  if (changed) scheduleRefresh();
}

void CameraMonitor::readUdev() {
  if (!udev_ || udev_->monitor == nullptr) return;
  while (udev_device* device = ::udev_monitor_receive_device(udev_->monitor)) ::udev_device_unref(device);
  scheduleRefresh();
}

// What the listeners may have missed: the node list changed, or the last reading is old.
void CameraMonitor::probe() {
  if (!running_ || reading_) return;
  if (std::chrono::steady_clock::now() - readAt_ >= settings_.ceiling) {
    scheduleRefresh();
    return;
  }
  const QPointer<CameraMonitor> self(this);
  worker_->post([self, folder = settings_.nodeFolder] {
    std::vector<CameraNode> nodes = cameraNodes(folder);
    QMetaObject::invokeMethod(
        self.data(),
        [self, nodes = std::move(nodes)] {
          if (!self || !self->running_ || nodes == self->nodes_) return;
          Logger("quillot.corvane", "camera").notice("probe caught a change the listeners missed");
          self->scheduleRefresh();
        },
        Qt::QueuedConnection);
  });
}

}  // namespace corvane
