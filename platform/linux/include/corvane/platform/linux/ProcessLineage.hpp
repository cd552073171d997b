#pragma once
// Where a process stands among the others: its parent, process group, session and controlling
// terminal, and its start time, which tells it apart from a later process given the same pid.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace corvane {

struct ProcessLineage {
  std::int32_t pid = 0;
  std::int32_t parentPID = 0;
  std::int32_t processGroup = 0;
  std::int32_t session = 0;
  // The device number of its controlling terminal (tty_nr), 0 for none.
  std::uint32_t terminal = 0;
  // Clock ticks from boot to the start of the process.
  std::uint64_t startTime = 0;

  // The same process: the same pid since the same start.
  bool isSameProcess(const ProcessLineage& other) const { return pid == other.pid && startTime == other.startTime; }
  bool operator==(const ProcessLineage&) const = default;
};

// Reads the text of /proc/PID/stat (fields 1, 4 to 7 and 22); none when it is not one.
std::optional<ProcessLineage> parseProcessLineage(std::string_view text);

// The processes as they are now.
class ProcessTable {
 public:
  virtual ~ProcessTable() = default;
  // None when no process has that pid, or it cannot be looked at.
  virtual std::optional<ProcessLineage> lineage(std::int32_t pid) const = 0;
};

using ProcessTablePtr = std::shared_ptr<const ProcessTable>;

}  // namespace corvane
