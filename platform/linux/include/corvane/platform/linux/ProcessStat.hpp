#pragma once
// The few facts of a process that its /proc files give as text.

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane {

struct ProcessStat {
  std::int32_t pid = 0;
  // One letter: R, S, D, Z, T and so on.
  char state = '?';
  std::int32_t parentPID = 0;
  // Clock ticks from boot to the start of the process.
  std::uint64_t startTime = 0;
  std::int32_t processGroup = 0;
  std::int32_t session = 0;
  // The device number of its controlling terminal (tty_nr), 0 for none.
  std::uint32_t terminal = 0;

  bool operator==(const ProcessStat&) const = default;
};

// Reads the text of /proc/PID/stat. The command name in parentheses may hold spaces and ")" of
// its own (a program names itself), so the fields are counted from the last ")".
std::optional<ProcessStat> parseProcessStat(std::string_view text);

// The rest of the "<key>:" line of /proc/PID/status, the blanks at its start skipped; none when
// there is no such line.
std::optional<std::string_view> statusValue(std::string_view status, std::string_view key);

// The effective user id: the second number of the "Uid:" line of /proc/PID/status.
std::optional<std::uint32_t> effectiveUIDFromStatus(std::string_view text);

}  // namespace corvane
