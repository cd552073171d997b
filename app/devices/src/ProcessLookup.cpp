#include "corvane/app/devices/ProcessLookup.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <system_error>
#include <vector>

#include "corvane/platform/helpers/FileReading.hpp"
#include "corvane/platform/helpers/FileTrust.hpp"
#include "corvane/platform/helpers/Utf8.hpp"
#include "corvane/platform/linux/DesktopEntryIndex.hpp"
#include "corvane/platform/linux/ProcessStanding.hpp"

namespace corvane {
namespace {

constexpr std::string_view desktopSuffix = ".desktop";
// A cgroup file is a few lines; a path is at most a page or so.
constexpr std::size_t cgroupFileLimit = 64 * 1024;

std::string_view withoutDesktopSuffix(std::string_view id) {
  if (id.ends_with(desktopSuffix)) id.remove_suffix(desktopSuffix.size());
  return id;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// systemd's unit-name escaping undone: "\x2d" is "-".
std::optional<std::string> unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (i + 3 >= text.size() || text[i + 1] != 'x') return std::nullopt;
    const int high = hexValue(text[i + 2]);
    const int low = hexValue(text[i + 3]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 3;
  }
  return out;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

bool isExecutableFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

ProcessLookup::ProcessLookup(Settings settings) : settings_(std::move(settings)) {}

std::optional<std::string> ProcessLookup::path(std::int32_t pid) const {
  if (pid <= 0) return std::nullopt;
  const std::expected<std::string, int> text =
      filetrust::readLinkText(settings_.procRoot / std::to_string(pid) / "exe");
  if (!text || text->empty()) return std::nullopt;
  return utf8Repaired(*text);
}

AttributedApp ProcessLookup::app(std::string_view desktopID) const {
  AttributedApp app;
  app.bundleIdentifier = std::string(desktopID);
  const std::string_view applicationID = withoutDesktopSuffix(desktopID);
  if (applicationID.empty()) return app;

  const DesktopEntry* entry = nullptr;
  if (settings_.desktopEntries) {
    const std::string fileID = std::string(applicationID) + std::string(desktopSuffix);
    const auto& entries = settings_.desktopEntries->entries();
    const auto found = std::ranges::find(entries, fileID, &DesktopEntry::id);
    if (found != entries.end()) entry = &*found;
  }
  if (entry != nullptr && !entry->name.empty()) app.displayName = entry->name;

  if (const std::optional<std::int32_t> pid = lowestInstance(applicationID)) {
    app.pid = *pid;
    app.path = path(*pid);
  }
  if (!app.path && entry != nullptr && !entry->exec.empty()) {
    const std::filesystem::path program = entry->exec;
    if (program.is_absolute()) {
      app.path = program.string();
    } else if (program.filename() == program) {
      for (const std::filesystem::path& folder : settings_.desktopEntries->settings().searchPath) {
        if (isExecutableFile(folder / program)) {
          app.path = (folder / program).string();
          break;
        }
      }
    }
  }
  return app;
}

std::optional<std::int32_t> ProcessLookup::lowestInstance(std::string_view applicationID) const {
  std::error_code error;
  std::filesystem::directory_iterator folders(settings_.procRoot, error);
  if (error) return std::nullopt;
  std::optional<std::int32_t> lowest;
  for (const std::filesystem::directory_entry& folder : folders) {
    const std::string name = folder.path().filename().string();
    std::int32_t pid = 0;
    const auto [end, failure] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (failure != std::errc{} || end != name.data() + name.size() || pid <= 0) continue;
    if (lowest && pid >= *lowest) continue;
    const std::expected<std::string, int> file = readAtMost(folder.path() / "cgroup", cgroupFileLimit);
    if (!file) continue;
    const std::optional<std::string> cgroup = unifiedCgroupPath(*file);
    if (!cgroup) continue;
    if (applicationIDOfCgroup(*cgroup) == applicationID) lowest = pid;
  }
  return lowest;
}

bool ProcessLookup::isSystemPath(std::string_view path) {
  if (!path.starts_with('/')) return false;
  const std::string normal = std::filesystem::path(path).lexically_normal().string();
  const std::string_view text = normal;
  if (text.starts_with("/usr/local/")) return false;
  if (text.starts_with("/usr/") || text.starts_with("/bin/") || text.starts_with("/sbin/")) return true;
  // Debian's library folders (/lib and its multilib siblings), not any name that starts alike.
  const auto slash = text.find('/', 1);
  if (slash == std::string_view::npos) return false;
  const std::string_view top = text.substr(1, slash - 1);
  return top == "lib" || top == "lib32" || top == "lib64" || top == "libx32";
}

std::optional<std::string> ProcessLookup::applicationIDOfUnit(std::string_view unit) {
  if (!unit.starts_with("app-")) return std::nullopt;
  std::string_view body = unit.substr(4);
  std::string_view id;
  if (body.ends_with(".scope")) {
    body.remove_suffix(6);
    const std::vector<std::string_view> parts = split(body, '-');
    // The application id and the random tail after it, past an optional launcher.
    if (parts.size() < 2 || parts.size() > 3 || parts.back().empty()) return std::nullopt;
    id = parts[parts.size() - 2];
  } else if (body.ends_with(".service")) {
    body.remove_suffix(8);
    body = body.substr(0, body.find('@'));
    const std::vector<std::string_view> parts = split(body, '-');
    if (parts.size() > 2) return std::nullopt;
    id = parts.back();
  } else {
    return std::nullopt;
  }
  if (id.empty()) return std::nullopt;
  std::optional<std::string> text = unescaped(id);
  if (!text || text->empty() || text->find('/') != std::string::npos) return std::nullopt;
  return text;
}

std::optional<std::string> ProcessLookup::applicationIDOfCgroup(std::string_view cgroup) {
  std::vector<std::string_view> parts = split(cgroup, '/');
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
    if (std::optional<std::string> id = applicationIDOfUnit(*part)) return id;
  }
  return std::nullopt;
}

}  // namespace corvane
