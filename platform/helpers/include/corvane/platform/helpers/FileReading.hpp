#pragma once
// Reading a file whole, with a limit, so that a file that is far larger than its kind ever is (or
// a device planted in its place) can never fill the memory of the reader.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace corvane {

// What a reading does with a file longer than its limit.
enum class Overlong {
  refused,  // fails with EFBIG
  cut,      // gives the first `limit` bytes
};

// The limit of a reading that takes the file however long it is.
inline constexpr std::size_t anyLength = SIZE_MAX;

// The rest of the open file `fd`, from where it stands to its end, in at most `limit` bytes;
// errno when a read fails (an interrupted one is tried again).
std::expected<std::string, int> readAtMost(int fd, std::size_t limit, Overlong overlong = Overlong::refused);

// readAtMost of the file at `path`, opened for reading only (non-blocking, so that a FIFO in its
// place cannot hang the reader); errno when it cannot be opened.
std::expected<std::string, int> readAtMost(const std::filesystem::path& path, std::size_t limit,
                                           Overlong overlong = Overlong::refused);

}  // namespace corvane
