#pragma once
// What dpkg's status file (usually /var/lib/dpkg/status) says of one package's install.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// The version of `package` when its record's state is "installed" (an upgrade midway reads
// "unpacked" or "half-configured", and so gives none); none too without a record or a readable file.
std::optional<std::string> dpkgInstalledVersion(const std::filesystem::path& statusFile, std::string_view package);

}  // namespace corvane
