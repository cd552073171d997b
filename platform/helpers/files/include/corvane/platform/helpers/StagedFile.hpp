#pragma once
// A file written in pieces and then put in place whole: the pieces go to a new file beside the
// one it replaces, which is renamed over it only once everything was written and synced. Until
// then, and whenever that fails, the file in place is untouched.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>

#include "corvane/platform/FileError.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"

namespace corvane {

class StagedFile {
 public:
  // Creates `temporary` (never an existing file, never through a link) with exactly `mode`,
  // open for reading and writing, to replace `path`; it must be in the same folder. Failures
  // name `path`.
  static std::expected<StagedFile, FileError> create(std::filesystem::path path, std::filesystem::path temporary,
                                                     mode_t mode = 0600);

  // Removes the temporary file unless commit() put it in place.
  ~StagedFile();
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&& other) noexcept;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  std::expected<void, FileError> append(std::span<const std::uint8_t> bytes);
  std::expected<void, FileError> append(std::string_view bytes);
  // Flushes what was appended to the disk.
  std::expected<void, FileError> sync();
  // The open file, to read or map what was written; valid until commit().
  int descriptor() const { return file_.get(); }

  // Closes the file and renames it over the file it replaces. The folder is not synced here
  // (syncFolder does that).
  std::expected<void, FileError> commit();

 private:
  StagedFile(std::filesystem::path path, std::filesystem::path temporary, FileDescriptor file);
  // Closes and removes the temporary file unless it was committed.
  void abandon();

  std::filesystem::path path_;
  std::filesystem::path temporary_;
  FileDescriptor file_;
  bool committed_ = false;
};

}  // namespace corvane
