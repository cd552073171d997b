#include "corvane/platform/linux/ProcessLineage.hpp"

#include "corvane/platform/linux/ProcessStat.hpp"

namespace corvane {

std::optional<ProcessLineage> parseProcessLineage(std::string_view text) {
  const std::optional<ProcessStat> stat = parseProcessStat(text);
  if (!stat) return std::nullopt;
  return ProcessLineage{stat->pid, stat->parentPID, stat->processGroup, stat->session, stat->terminal, stat->startTime};
}

}  // namespace corvane
