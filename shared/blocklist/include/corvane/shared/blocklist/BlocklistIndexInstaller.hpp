#pragma once
// Installs the blocklist index file that the application sends, and reads back what is installed.
//
// Files in the filter's shared directory, all private (0600): "blocklist.index" (the index),
// "blocklist.index.sha256" (its SHA-256 as 64 lower-case hex digits) and, during an install only,
// "blocklist.index.incoming-<UUID>".

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/shared/blocklist/BlocklistIndex.hpp"

namespace corvane {

class BlocklistIndexInstaller {
 public:
  enum class InstallError {
    read,            // the handle cannot be positioned at its start, or a read fails
    write,           // the copy cannot be created, written, flushed or renamed into place
    digestMismatch,  // the bytes' SHA-256 differs from the one offered
    invalidIndex,    // the copy cannot be mapped, or its header, exact length or order is wrong
    tooLarge,        // more than maximumSize bytes arrive
  };

  static constexpr std::uint64_t maximumSize = 536'870'912;
  static constexpr std::size_t chunkSize = 1'048'576;
  static constexpr std::string_view indexFileName = "blocklist.index";
  static constexpr std::string_view digestFileName = "blocklist.index.sha256";
  static constexpr std::string_view incomingPrefix = "blocklist.index.incoming-";

  // Copies the file behind `fd` (from offset 0, in 1 MiB chunks) into `directory`, checks it
  // against `sha256` (hex, either case) and installs it over "blocklist.index". `fd` is not
  // closed. On failure the installed index stays as it was and no temporary file is left; its
  // digest file stays too, except that a failed final rename leaves no digest file (so the
  // installed index counts as unknown, never as a different one).
  // Calls must not overlap; the caller serialises them.
  static std::expected<BlocklistIndex, InstallError> install(int fd, std::string_view sha256,
                                                             const std::filesystem::path& directory);

  // The installed index when it maps, its header is valid and its table ascends; otherwise the
  // empty index. Never fails.
  static BlocklistIndex loadInstalled(const std::filesystem::path& directory);

  // The text of "blocklist.index.sha256" without surrounding white space, or none when the file
  // is missing, unreadable or blank.
  static std::optional<std::string> storedDigest(const std::filesystem::path& directory);
};

// The case's name ("read", "write", "digestMismatch", "invalidIndex", "tooLarge"), as logged.
std::string_view installErrorName(BlocklistIndexInstaller::InstallError error);

}  // namespace corvane
