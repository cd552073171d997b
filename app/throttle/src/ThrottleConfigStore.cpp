#include "corvane/app/throttle/ThrottleConfigStore.hpp"

#include <utility>

#include "corvane/platform/linux/Paths.hpp"

namespace corvane {

namespace fs = std::filesystem;

namespace {

StoredFile storedFile(std::optional<fs::path> file) {
  return StoredFile(
      [file = std::move(file)]() -> std::expected<fs::path, FileError> {
        if (file) return *file;
        if (auto folder = paths::applicationGroupDirectory()) return *folder / ThrottleConfigStore::fileName;
        auto folder = paths::privateDirectory();
        if (!folder) return std::unexpected(folder.error());
        return *folder / ThrottleConfigStore::fileName;
      },
      "throttle settings file", Logger("quillot.corvane", "throttle"));
}

}  // namespace

ThrottleConfigStore::ThrottleConfigStore(ClockPtr clock)
    : clock_(std::move(clock)), stored_(storedFile(std::nullopt), jsonStoredForm<ThrottleConfig>()) {}

ThrottleConfigStore::ThrottleConfigStore(fs::path file, ClockPtr clock)
    : clock_(std::move(clock)), stored_(storedFile(std::move(file)), jsonStoredForm<ThrottleConfig>()) {}

fs::path ThrottleConfigStore::file() const { return stored_.file().path().value_or(fs::path()); }

ThrottleConfig ThrottleConfigStore::load() { return stored_.load(clock_->now()).value_or(ThrottleConfig{}); }

std::expected<void, FileError> ThrottleConfigStore::save(const ThrottleConfig& config) {
  return stored_.save(config, clock_->now());
}

}  // namespace corvane
