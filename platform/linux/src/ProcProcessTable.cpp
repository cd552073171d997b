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

}  // namespace corvane
