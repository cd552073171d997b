#include "corvane/shared/traffic/WidgetSnapshotFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "corvane/platform/Json.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/helpers/FileReading.hpp"
#include "corvane/platform/helpers/FileTrust.hpp"
#include "corvane/platform/linux/Paths.hpp"

namespace corvane {

std::optional<std::filesystem::path> trafficGroupFolder() {
  if (auto group = paths::applicationGroupDirectory()) return *group;
  if (auto own = paths::privateDirectory()) return *own;
  return std::nullopt;
}

std::optional<std::filesystem::path> widgetFileURL() {
  if (auto folder = trafficGroupFolder()) return *folder / "traffic.json";
  return std::nullopt;
}

std::optional<std::filesystem::path> widgetLockFile() {
  // The private folder's own fallback is made anew by each process, so the widget and the
  // application would never meet there: without a runtime folder both use the group folder.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code error;
  if (runtime != nullptr && *runtime == '/' && std::filesystem::is_directory(runtime, error)) {
    if (auto folder = paths::ownPrivateFolder(std::filesystem::path(runtime) / "corvane")) {
      return *folder / "widget.lock";
    }
    return std::nullopt;
  }
  if (auto group = paths::applicationGroupDirectory()) return *group / "widget.lock";
  return std::nullopt;
}

TrafficSnapshot readWidgetSnapshot(const std::filesystem::path& file) {
  // Non-blocking, so a FIFO in the file's place cannot hang the reader.
  const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!fd) return TrafficSnapshot::empty();
  struct ::stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || !filetrust::isGuarded(info, ::geteuid())) {
    return TrafficSnapshot::empty();
  }
  const auto text = readAtMost(fd.get(), widgetFileLimit);
  if (!text) return TrafficSnapshot::empty();
  auto snapshot = json::fromText<TrafficSnapshot>(*text);
  return snapshot ? std::move(*snapshot) : TrafficSnapshot::empty();
}

}  // namespace corvane
