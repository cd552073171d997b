#include "corvane/platform/linux/ManagedPreferences.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "corvane/platform/Log.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/helpers/FileReading.hpp"
#include "corvane/platform/helpers/FileTrust.hpp"
#include "corvane/platform/linux/Paths.hpp"

namespace corvane {
namespace {

ManagedPreferences::Snapshot refused(const std::filesystem::path& file, std::string_view why) {
  ManagedPreferences::Snapshot snapshot;
  snapshot.problem = "The managed preferences " + quotedPathForLog(file) + " were ignored: " + std::string(why);
  return snapshot;
}

}  // namespace

std::optional<json::Value> ManagedPreferences::Snapshot::value(std::string_view key) const {
  if (!values.is_object()) return std::nullopt;
  const auto found = values.find(key);
  if (found == values.end()) return std::nullopt;
  return *found;
}

ManagedPreferences::ManagedPreferences() = default;

ManagedPreferences::ManagedPreferences(std::filesystem::path file, std::uint32_t ownerUID)
    : file_(std::move(file)), ownerUID_(ownerUID) {}

std::filesystem::path ManagedPreferences::file() const {
  return file_ ? *file_ : paths::etcDirectory() / "managed.json";
}

ManagedPreferences::Snapshot ManagedPreferences::read() const {
  const std::filesystem::path path = file();
  struct ::stat folderInfo {};
  const std::filesystem::path folder = path.parent_path();
  FileDescriptor opened(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!opened) {
    if (errno == ENOENT) return {};
    return refused(path, "it could not be opened.");
  }
  if (::lstat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode) ||
      !filetrust::isGuarded(folderInfo, ownerUID_) || !filetrust::foldersAboveAreGuarded(path, ownerUID_)) {
    return refused(path, "its folder, or one above it, belongs to another user or others can change it.");
  }
  struct ::stat info {};
  if (::fstat(opened.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return refused(path, "it is not a regular file.");
  }
  if (!filetrust::isGuarded(info, ownerUID_)) {
    return refused(path, "it belongs to another user or others can write to it.");
  }
  const std::expected<std::string, int> text = readAtMost(opened.get(), maxFileBytes);
  if (!text) return refused(path, "it could not be read or is larger than 1 MiB.");
  json::Result<json::Value> parsed = json::parse(*text);
  if (!parsed) return refused(path, parsed.error().message);
  if (!parsed->is_object()) return refused(path, "it does not hold one JSON object of keys and values.");
  Snapshot snapshot;
  snapshot.values = std::move(*parsed);
  return snapshot;
}

}  // namespace corvane
