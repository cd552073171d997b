#pragma once
// The processes of a /proc folder: the machine's own, or one recorded for a test.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "corvane/platform/linux/ProcessLineage.hpp"

namespace corvane {

class ProcProcessTable final : public ProcessTable {
 public:
  explicit ProcProcessTable(std::filesystem::path procRoot = "/proc") : procRoot_(std::move(procRoot)) {}

  // From <procRoot>/<pid>/stat.
  std::optional<ProcessLineage> lineage(std::int32_t pid) const override;

  // The arguments of <procRoot>/<pid>/cmdline, at most `limit` bytes of them read; none when it
  // cannot be read or is empty (a kernel thread, a process being reaped). The process wrote them
  // itself and may have rewritten them since: a hint for names, never evidence.
  std::optional<std::vector<std::string>> arguments(std::int32_t pid, std::size_t limit = 64 * 1024) const;
  // Where <procRoot>/<pid>/cwd points; none when it cannot be read.
  std::optional<std::string> workingDirectory(std::int32_t pid) const;

 private:
  std::filesystem::path procRoot_;
};

}  // namespace corvane
