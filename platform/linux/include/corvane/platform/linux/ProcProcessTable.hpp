#pragma once
// The processes of a /proc folder: the machine's own, or one recorded for a test.

#include <filesystem>

#include "corvane/platform/linux/ProcessLineage.hpp"

namespace corvane {

class ProcProcessTable final : public ProcessTable {
 public:
  explicit ProcProcessTable(std::filesystem::path procRoot = "/proc") : procRoot_(std::move(procRoot)) {}

  // From <procRoot>/<pid>/stat.
  std::optional<ProcessLineage> lineage(std::int32_t pid) const override;

 private:
  std::filesystem::path procRoot_;
};

}  // namespace corvane
