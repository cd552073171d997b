#pragma once
// Which processes hold a capture device node open, from /proc/PID/fd: each open descriptor's link
// names the file it was opened as. Holders found so are exact; another user's processes hide their
// descriptors, so a node in use with no holder found is a use by a program that cannot be named.

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace corvane {

// Node path to the pids holding it, ascending; nodes no visible process holds are absent.
std::map<std::string, std::vector<std::int32_t>> captureHolders(std::span<const std::string> nodes,
                                                                const std::filesystem::path& procRoot = "/proc");

}  // namespace corvane
