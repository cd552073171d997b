#include "corvane/platform/helpers/StoredFile.hpp"

#include <utility>

#include "corvane/platform/helpers/AtomicFile.hpp"

namespace corvane {

namespace fs = std::filesystem;

StoredFile::StoredFile(fs::path path, std::string label, Logger logger, StoredFileLayout layout)
    : StoredFile([path = std::move(path)]() -> std::expected<fs::path, FileError> { return path; }, std::move(label),
                 std::move(logger), layout) {}

StoredFile::StoredFile(Locate locate, std::string label, Logger logger, StoredFileLayout layout)
    : locate_(std::move(locate)), label_(std::move(label)), logger_(std::move(logger)), layout_(layout) {}

std::optional<std::string> StoredFile::read(Date now) {
  std::expected<fs::path, FileError> path = locate_();
  if (!path) return std::nullopt;
  std::expected<std::string, FileError> content = readFile(*path);
  if (content) return std::move(*content);
  if (content.error().kind != FileError::Kind::missing) setAside(*path, content.error().message, now);
  return std::nullopt;
}

void StoredFile::reject(std::string_view why, Date now) {
  if (std::expected<fs::path, FileError> path = locate_()) setAside(*path, why, now);
}

void StoredFile::setAside(const fs::path& path, std::string_view why, Date now) {
  logger_.error(label_ + " unreadable: " + std::string(why));
  moveAsideUnreadable(path, asidePending_, now, logger_);
}

std::expected<void, FileError> StoredFile::write(std::string_view bytes, Date now) {
  std::expected<fs::path, FileError> path = locate_();
  if (!path) return std::unexpected(path.error());
  if (auto cleared = clearAsidePending(*path, asidePending_, now, logger_); !cleared) return cleared;
  if (layout_.folderMode) {
    if (auto made = createDirectories(path->parent_path(), *layout_.folderMode); !made) return made;
  }
  return writeFileAtomically(*path, bytes, layout_.mode);
}

}  // namespace corvane
