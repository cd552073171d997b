#pragma once
// The computer's name: the static host name of /etc/hostname, else the host name the kernel gives this process.

#include <filesystem>
#include <optional>
#include <string>

namespace corvane {

// The first line of `file` that is neither empty nor a comment ("#"), trimmed of white space; none
// when the file is missing, unreadable or names nothing.
std::optional<std::string> staticHostName(const std::filesystem::path& file = "/etc/hostname");

// staticHostName(file), else gethostname(); empty only when neither gives a name.
std::string computerName(const std::filesystem::path& file = "/etc/hostname");

}  // namespace corvane
