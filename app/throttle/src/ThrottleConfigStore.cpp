#include "corvane/app/throttle/ThrottleConfigStore.hpp"

#include <utility>

#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/Paths.hpp"

namespace corvane {

namespace fs = std::filesystem;

ThrottleConfigStore::ThrottleConfigStore(ClockPtr clock)
    : clock_(std::move(clock)), logger_("quillot.corvane", "throttle") {}

ThrottleConfigStore::ThrottleConfigStore(fs::path file, ClockPtr clock)
    : file_(std::move(file)), clock_(std::move(clock)), logger_("quillot.corvane", "throttle") {}

std::expected<fs::path, FileError> ThrottleConfigStore::resolvedFile() const {
  if (file_) return *file_;
  if (auto folder = paths::applicationGroupDirectory()) return *folder / fileName;
  auto folder = paths::privateDirectory();
  if (!folder) return std::unexpected(folder.error());
  return *folder / fileName;
}

fs::path ThrottleConfigStore::file() const { return resolvedFile().value_or(fs::path()); }

ThrottleConfig ThrottleConfigStore::load() {
  auto path = resolvedFile();
  if (!path) return {};
  auto text = readFile(*path);
  if (!text) {
    if (text.error().kind != FileError::Kind::missing)
      moveAsideUnreadable(*path, asidePending_, clock_->now(), logger_);
    return {};
  }
  auto config = json::fromText<ThrottleConfig>(*text);
  if (!config) {
    logger_.error("throttle.json could not be read: " + config.error().message);
    moveAsideUnreadable(*path, asidePending_, clock_->now(), logger_);
    return {};
  }
  return std::move(*config);
}

std::expected<void, FileError> ThrottleConfigStore::save(const ThrottleConfig& config) {
  auto path = resolvedFile();
  if (!path) return std::unexpected(path.error());
  if (auto cleared = clearAsidePending(*path, asidePending_, clock_->now(), logger_); !cleared) return cleared;
  auto bytes = json::toText(config);
  if (!bytes) {
    return std::unexpected(
        FileError{FileError::Kind::unwritable, "The throttle settings could not be written: " + bytes.error().message});
  }
  if (auto made = createDirectories(path->parent_path()); !made) return made;
  return writeFileAtomically(*path, *bytes, 0600);
}

}  // namespace corvane
