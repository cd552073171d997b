#include "KernelConnectRecord.hpp"

#include <sys/sysmacros.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "KernelFastPath.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/bpf/ConnectFastPath.hpp"
#include "corvane/platform/bpf/ConnectRecord.hpp"
#include "corvane/platform/helpers/FileReading.hpp"
#include "corvane/platform/linux/ProcessStanding.hpp"
#include "corvane/platform/linux/TestSeams.hpp"

namespace corvane {
namespace {

const Logger log{"quillot.corvane.filter", "fastpath"};

// The kernel's device number (major << 20 | minor) in the form stat gives.
std::uint64_t statDevice(std::uint64_t kernelDevice) {
  return static_cast<std::uint64_t>(
      makedev(static_cast<unsigned>(kernelDevice >> 20), static_cast<unsigned>(kernelDevice & 0xfffff)));
}

ConnectingTasks::Task taskOf(const ConnectRecord::Task& raw) {
  ConnectingTasks::Task task;
  task.pid = raw.pid;
  task.group = raw.gid;
  task.startTime = raw.startTime;
  task.executable = {statDevice(raw.program.device), raw.program.inode, raw.program.changeTimeNanoseconds};
  if (raw.parentPID != 0) {
    task.parentPID = raw.parentPID;
    task.parentStartTime = raw.parentStartTime;
    task.parentDevice = statDevice(raw.parentDevice);
    task.parentInode = raw.parentInode;
  }
  return task;
}

class KernelConnectRecord final : public ConnectingTasks {
 public:
  explicit KernelConnectRecord(std::unique_ptr<ConnectRecord> record) : record_(std::move(record)) {}

  bool opening(const ConnectionTuple& connection, std::optional<std::uint32_t> socketUID, Opening& into) override {
    // The filter's threads stay in the namespace they started in: read once for each.
    thread_local const std::uint64_t networkNamespace = ConnectFastPath::networkNamespaceCookie();
    const ConnectRecord::ConnectionEnds ends{
        networkNamespace,       connection.family,          connection.source, connection.sourcePort,
        connection.destination, connection.destinationPort, socketUID};
    thread_local ConnectRecord::Opening raw;
    if (!record_->find(ends, raw)) return false;
    into.sender = taskOf(raw.sender);
    into.connector.reset();
    if (raw.connector) into.connector = taskOf(*raw.connector);
    return true;
  }

  bool datagramSender(const ConnectionTuple& connection, std::optional<std::uint32_t> socketUID, Task& into) override {
    thread_local const std::uint64_t networkNamespace = ConnectFastPath::networkNamespaceCookie();
    const ConnectRecord::ConnectionEnds ends{
        networkNamespace,       connection.family,          connection.source, connection.sourcePort,
        connection.destination, connection.destinationPort, socketUID};
    ConnectRecord::Task raw;
    if (!record_->takeDatagram(ends, raw)) return false;
    into = taskOf(raw);
    return true;
  }

 private:
  const std::unique_ptr<ConnectRecord> record_;
};

}  // namespace

std::optional<std::filesystem::path> kernelConnectRecordCgroup() {
  if (const auto chosen = testseams::value("CORVANE_FAST_PATH_CGROUP"); chosen && !chosen->empty()) {
    return std::filesystem::path(*chosen);
  }
  // The hierarchy's root, which holds every process.
  return std::filesystem::path();
}

bool kernelConnectRecordCovers(const std::filesystem::path& folder, pid_t pid) {
  if (folder.empty()) return true;
  constexpr std::size_t limit = 1024 * 1024;
  const std::expected<std::string, int> mounts = readAtMost("/proc/self/mountinfo", limit);
  const std::expected<std::string, int> cgroupFile = readAtMost("/proc/" + std::to_string(pid) + "/cgroup", limit);
  if (!mounts || !cgroupFile) return false;
  const std::optional<std::string> watched = cgroupPathOfFolder(*mounts, folder);
  const std::optional<std::string> process = unifiedCgroupPath(*cgroupFile);
  return watched && process && cgroupContains(*watched, *process);
}

std::expected<ConnectingTasksPtr, std::string> loadKernelConnectRecord() {
  std::expected<CgroupHierarchy, std::string> cgroup = kernelHooksCgroup();
  if (!cgroup) return std::unexpected("The kernel's connect record cannot be loaded: " + cgroup.error());
  std::expected<std::unique_ptr<ConnectRecord>, std::string> loaded = ConnectRecord::load(cgroup->path());
  if (!loaded) return std::unexpected(loaded.error());
  log.info("kernel connect record loaded on " + cgroup->description());
  return ConnectingTasksPtr(std::make_shared<KernelConnectRecord>(std::move(*loaded)));
}

}  // namespace corvane
