#pragma once
// Stored files: written whole or not at all, read with "missing" told apart from "unreadable", and
// moved aside, never overwritten, when they exist but cannot be read.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "corvane/platform/Date.hpp"
#include "corvane/platform/FileError.hpp"
#include "corvane/platform/Log.hpp"

namespace corvane {

// Replaces `path` with `bytes`: a new file of exactly `mode` in the same folder is written, synced
// and renamed over the old one, and the folder is synced. A reader sees the old or the new content,
// never a mix. On failure the old file is untouched and no temporary file is left behind.
std::expected<void, FileError> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                                   mode_t mode = 0600);

// Syncs `folder` so that renames and removals in it survive a crash. A file system that cannot
// sync a folder is not an error.
std::expected<void, FileError> syncFolder(const std::filesystem::path& folder);

// Removes the file at `path`; a missing one is no error. The folder is not synced (syncFolder).
std::expected<void, FileError> removeFile(const std::filesystem::path& path);

// Creates `path` and each missing folder above it with exactly `mode`; folders that exist are left
// as they are. A path part that exists and is not a folder is an error.
std::expected<void, FileError> createDirectories(const std::filesystem::path& path, mode_t mode = 0700);

// The whole content of a regular file. A file that does not exist is Kind::missing; one that exists
// and cannot be read (or is not a regular file) is Kind::unreadable.
std::expected<std::string, FileError> readFile(const std::filesystem::path& path);

// How many dated names moveAside tries before it gives up.
inline constexpr int moveAsideNames = 1000;

// Renames a stored file that exists but could not be read to "<name>.unreadable-<YYYYMMDD-HHMMSS>"
// (UTC, from `now`) in the same folder, with "-2", "-3"... up to moveAsideNames added when that
// name is taken, and logs the move. Gives the new path. Nothing is ever overwritten.
std::expected<std::filesystem::path, FileError> moveAside(const std::filesystem::path& path, Date now,
                                                          const Logger& logger);

// moveAside for a file just found unreadable. When it stays in place, the failure is logged and
// `pending` set: nothing may be written there until clearAsidePending lets it.
void moveAsideUnreadable(const std::filesystem::path& path, bool& pending, Date now, const Logger& logger);

// Called before every write in place of a file that moveAsideUnreadable may have left pending:
// tries the move again and clears `pending` once the file moved or is gone. The error while the
// file is still in place, and then nothing may be written.
std::expected<void, FileError> clearAsidePending(const std::filesystem::path& path, bool& pending, Date now,
                                                 const Logger& logger);

}  // namespace corvane
