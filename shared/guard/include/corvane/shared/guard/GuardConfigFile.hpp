#pragma once
// A stored copy of the guard's mode and rules, guard-config.json: root's, which the guard reads at
// start and writes whenever the application sends a change, and the application's own, which
// the user edits.

#include <expected>
#include <filesystem>

#include "corvane/platform/FileError.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/helpers/StoredRecordFile.hpp"
#include "corvane/shared/guard/GuardRecords.hpp"

namespace corvane {

class GuardConfigFile {
 public:
  GuardConfigFile(std::filesystem::path path, Logger logger);

  // A missing file gives Monitor with no rules; one that cannot be read is moved aside (never
  // overwritten) and gives the same.
  GuardConfig load(Date now);
  // Atomically, 0600; refused while an unreadable copy could not be moved aside.
  std::expected<void, FileError> save(const GuardConfig& config, Date now);

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  StoredRecordFile<GuardConfig> stored_;
};

}  // namespace corvane
