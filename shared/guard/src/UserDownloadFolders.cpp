#include "corvane/shared/guard/UserDownloadFolders.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "corvane/platform/helpers/FileReading.hpp"

namespace corvane {
namespace {

// Far beyond the few lines xdg-user-dirs-update writes.
constexpr std::size_t userDirsLimit = 64 * 1024;

std::string_view skipBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

bool consume(std::string_view& text, std::string_view word) {
  if (!text.starts_with(word)) return false;
  text.remove_prefix(word.size());
  return true;
}

// The value of one `XDG_DOWNLOAD_DIR="..."` line, relative to the home or absolute; none for a
// line of another kind or form.
std::optional<std::string> downloadValue(std::string_view line, std::string_view home) {
  line = skipBlanks(line);
  if (!consume(line, "XDG_DOWNLOAD_DIR")) return std::nullopt;
  line = skipBlanks(line);
  if (!consume(line, "=")) return std::nullopt;
  line = skipBlanks(line);
  if (!consume(line, "\"")) return std::nullopt;
  std::string value;
  if (consume(line, "$HOME")) {
    if (!line.starts_with('/') && !line.starts_with('"')) return std::nullopt;
    value = home;
  } else if (!line.starts_with('/')) {
    return std::nullopt;
  }
  bool closed = false;
  while (!line.empty()) {
    char c = line.front();
    line.remove_prefix(1);
    if (c == '"') {
      closed = true;
      break;
    }
    if (c == '\\' && !line.empty()) {
      c = line.front();
      line.remove_prefix(1);
    }
    value.push_back(c);
  }
  if (!closed) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> userDirsDownloadFolder(std::string_view userDirs, std::string_view home) {
  std::optional<std::string> named;
  while (!userDirs.empty()) {
    const std::size_t end = userDirs.find('\n');
    const std::string_view line = userDirs.substr(0, end);
    userDirs.remove_prefix(end == std::string_view::npos ? userDirs.size() : end + 1);
    if (auto value = downloadValue(line, home)) named = std::move(value);
  }
  if (!named) return std::nullopt;
  std::filesystem::path folder;
  for (const std::filesystem::path& part : std::filesystem::path(*named)) {
    if (part == "..") return std::nullopt;
    if (part.empty() || part == ".") continue;
    folder /= part;
  }
  const std::string text = folder.string();
  if (text.empty() || text.front() != '/') return std::nullopt;
  if (std::filesystem::path(text) == std::filesystem::path(home).lexically_normal()) return std::nullopt;
  return text;
}

std::vector<std::string> userDownloadFolders(const std::filesystem::path& home, uid_t uid) {
  std::vector<std::string> folders{(home / "Downloads").string()};
  const auto text = readAtMost(home / ".config" / "user-dirs.dirs", userDirsLimit);
  if (!text) return folders;
  const std::optional<std::string> named = userDirsDownloadFolder(*text, home.string());
  if (!named) return folders;
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(named->c_str(), nullptr), &std::free);
  if (!resolved) return folders;
  // The resolved name is what launches are matched against; the folder there must be the user's.
  struct ::stat info {};
  if (::lstat(resolved.get(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != uid) return folders;
  const std::string folder(resolved.get());
  const std::unique_ptr<char, decltype(&std::free)> ownHome(::realpath(home.c_str(), nullptr), &std::free);
  if (ownHome && folder == ownHome.get()) return folders;
  if (folder != folders.front()) folders.push_back(folder);
  return folders;
}

}  // namespace corvane
