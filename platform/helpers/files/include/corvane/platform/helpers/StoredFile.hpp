#pragma once
// One stored file and the protocol every store keeps with it: a missing file is no content; one
// that exists but cannot be read, or whose content its owner rejects, is logged and moved aside
// under a dated name (moveAside), and while it cannot be moved nothing is written in its place;
// content is written whole or not at all (writeFileAtomically). Not thread-safe: the owner
// serialises its calls. StoredRecordFile puts a record's form on top.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/platform/Date.hpp"
#include "corvane/platform/FileError.hpp"
#include "corvane/platform/Log.hpp"

namespace corvane {

// How a stored file is written.
struct StoredFileLayout {
  mode_t mode = 0600;
  // The folder is made with this mode before each write; none: it must already be there.
  std::optional<mode_t> folderMode = 0700;
};

class StoredFile {
 public:
  // Finds the file's path anew at every read and write, for a store whose folder is looked up
  // (the application's group folder). An error reads as no file and refuses the write.
  using Locate = std::function<std::expected<std::filesystem::path, FileError>()>;

  // `label` names the file in log lines ("rules file"): "<label> unreadable: <why>".
  StoredFile(std::filesystem::path path, std::string label, Logger logger, StoredFileLayout layout = {});
  StoredFile(Locate locate, std::string label, Logger logger, StoredFileLayout layout = {});

  std::expected<std::filesystem::path, FileError> path() const { return locate_(); }
  const std::string& label() const { return label_; }

  // The whole content; none when the file is missing or could not be read (then it is moved aside).
  std::optional<std::string> read(Date now);
  // Content that read but is not the owner's: logged with `why` and moved aside.
  void reject(std::string_view why, Date now);
  // Moves a file left pending aside first (dated `now`), makes the folder, then replaces the file.
  std::expected<void, FileError> write(std::string_view bytes, Date now);
  // An unreadable file could not be moved and is still in place: every write is refused until a
  // retry moves it.
  bool asidePending() const { return asidePending_; }

 private:
  void setAside(const std::filesystem::path& path, std::string_view why, Date now);

  Locate locate_;
  std::string label_;
  Logger logger_;
  StoredFileLayout layout_;
  bool asidePending_ = false;
};

}  // namespace corvane
