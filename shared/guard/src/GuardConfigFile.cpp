#include "corvane/shared/guard/GuardConfigFile.hpp"

namespace corvane {

// The folder is its owner's to make and never made here: the guard makes its system folder 0711
// at start, the application its group folder.
GuardConfigFile::GuardConfigFile(std::filesystem::path path, Logger logger)
    : path_(path),
      stored_(StoredFile(std::move(path), "guard configuration file", std::move(logger), {.folderMode = std::nullopt}),
              jsonStoredForm<GuardConfig>()) {}

GuardConfig GuardConfigFile::load(Date now) { return stored_.load(now).value_or(GuardConfig{}); }

std::expected<void, FileError> GuardConfigFile::save(const GuardConfig& config, Date now) {
  return stored_.save(config, now);
}

}  // namespace corvane
