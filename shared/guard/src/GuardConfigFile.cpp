#include "corvane/shared/guard/GuardConfigFile.hpp"

#include "corvane/platform/helpers/AtomicFile.hpp"

namespace corvane {

GuardConfig GuardConfigFile::load(Date now) {
  std::error_code error;
  if (!std::filesystem::exists(path_, error)) return {};
  const std::expected<std::string, FileError> text = readFile(path_);
  if (text) {
    if (json::Result<GuardConfig> config = json::fromText<GuardConfig>(*text)) return *config;
  }
  moveAsideUnreadable(path_, asidePending_, now, logger_);
  return {};
}

std::expected<void, FileError> GuardConfigFile::save(const GuardConfig& config, Date now) {
  if (auto cleared = clearAsidePending(path_, asidePending_, now, logger_); !cleared) {
    return std::unexpected(cleared.error());
  }
  const json::Result<std::string> text = json::toText(config);
  if (!text) return std::unexpected(FileError{FileError::Kind::unwritable, text.error().message});
  return writeFileAtomically(path_, *text, 0600);
}

}  // namespace corvane
