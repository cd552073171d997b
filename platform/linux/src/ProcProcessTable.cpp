#include "corvane/platform/linux/ProcProcessTable.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/helpers/FileReading.hpp"
#include "corvane/platform/helpers/FileTrust.hpp"

namespace corvane {

std::optional<ProcessLineage> ProcProcessTable::lineage(std::int32_t pid) const {
  if (pid <= 0) return std::nullopt;
  const std::filesystem::path path = procRoot_ / std::to_string(pid) / "stat";
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return std::nullopt;
  const std::expected<std::string, int> text = readAtMost(file.get(), 4096);
  if (!text) return std::nullopt;
  std::optional<ProcessLineage> lineage = parseProcessLineage(*text);
  if (lineage && lineage->pid != pid) return std::nullopt;
  return lineage;
}

std::optional<std::vector<std::string>> ProcProcessTable::arguments(std::int32_t pid, std::size_t limit) const {
  if (pid <= 0) return std::nullopt;
  const std::filesystem::path path = procRoot_ / std::to_string(pid) / "cmdline";
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return std::nullopt;
  const std::expected<std::string, int> text = readAtMost(file.get(), limit, Overlong::cut);
  if (!text || text->empty()) return std::nullopt;
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text->size()) {
    const std::size_t end = text->find('\0', at);
    out.push_back(text->substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

std::optional<std::string> ProcProcessTable::workingDirectory(std::int32_t pid) const {
  if (pid <= 0) return std::nullopt;
  std::error_code error;
  const std::filesystem::path target = std::filesystem::read_symlink(procRoot_ / std::to_string(pid) / "cwd", error);
  if (error || target.empty()) return std::nullopt;
  return target.string();
}

}  // namespace corvane
