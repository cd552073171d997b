#pragma once
// Whether a file's content and place can be changed only by its expected owner: the test behind
// the root-owned files the system believes (the identity manifest, trusted executables).

#include <sys/stat.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace corvane::filetrust {

// Owned by `ownerUID`, and neither its group nor others may write to it.
bool isGuarded(const struct ::stat& info, std::uint32_t ownerUID);

// Every folder from "/" down to the one holding `path` (absolute, without symbolic links) is a
// real folder owned by root or `ownerUID`, and any that others may write to is sticky, so that
// nobody else can move or replace what lies below it.
bool foldersAboveAreGuarded(const std::filesystem::path& path, std::uint32_t ownerUID);

// What the symbolic link at `path` names, however long; errno when it cannot be read.
std::expected<std::string, int> readLinkText(const std::filesystem::path& path);

// What a watched file and its folder were when looked at: equal stamps need no second reading, and
// any change of content, place, owner or mode, of the file or its folder, makes another.
struct Stamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  uid_t owner = 0;
  mode_t mode = 0;
  std::int64_t modifiedNanoseconds = 0;
  std::int64_t changedNanoseconds = 0;
  ino_t folderInode = 0;
  uid_t folderOwner = 0;
  mode_t folderMode = 0;

  // The file's part, from a stat of it (or of what was opened there).
  void takeFile(const struct ::stat& info);
  // The folder's part.
  void takeFolder(const struct ::stat& info);
  // `file` and its folder as lstat sees them now; nothing of the file when its folder is not there.
  static Stamp of(const std::filesystem::path& file);

  bool operator==(const Stamp&) const = default;
};

}  // namespace corvane::filetrust
