#include "corvane/platform/linux/DpkgStatus.hpp"

#include <fstream>

namespace corvane {
namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// "want flag state": the record counts when its last word is "installed".
bool installedState(std::string_view status) {
  const std::size_t space = status.rfind(' ');
  return space != std::string_view::npos && status.substr(space + 1) == "installed";
}

}  // namespace

std::optional<std::string> dpkgInstalledVersion(const std::filesystem::path& statusFile, std::string_view package) {
  std::ifstream in(statusFile);
  if (!in) return std::nullopt;
  std::string line;
  bool inside = false;
  std::string status;
  std::string version;
  const auto finished = [&]() -> std::optional<std::string> {
    if (inside && installedState(status) && !version.empty()) return version;
    return std::nullopt;
  };
  while (std::getline(in, line)) {
    const std::string_view text(line);
    if (trimmed(text).empty()) {
      if (auto found = finished()) return found;
      inside = false;
      status.clear();
      version.clear();
      continue;
    }
    // Continuation lines belong to a field of their own record, never one we read.
    if (text.front() == ' ' || text.front() == '\t') continue;
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view field = text.substr(0, colon);
    const std::string_view value = trimmed(text.substr(colon + 1));
    if (field == "Package") {
      inside = value == package;
    } else if (field == "Status") {
      status = value;
    } else if (field == "Version") {
      version = value;
    }
  }
  if (in.bad()) return std::nullopt;
  return finished();
}

}  // namespace corvane
