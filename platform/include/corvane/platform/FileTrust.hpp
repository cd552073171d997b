#pragma once
// Whether a file's content and place can be changed only by its expected owner: the test behind
// the root-owned files the system believes (the identity manifest, trusted executables).

#include <sys/stat.h>

#include <cstdint>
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

// The whole rest of the open file, or none when it cannot be read or holds more than `limit` bytes.
std::optional<std::string> readAtMost(int fd, std::size_t limit);

}  // namespace corvane::filetrust
