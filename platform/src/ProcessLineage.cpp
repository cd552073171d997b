#include "corvane/platform/ProcessLineage.hpp"

#include <charconv>

#include "corvane/platform/ProcessStat.hpp"

namespace corvane {

namespace {

template <class T>
std::optional<T> number(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<ProcessLineage> parseProcessLineage(std::string_view text) {
  const std::optional<ProcessStat> stat = parseProcessStat(text);
  if (!stat) return std::nullopt;
  ProcessLineage lineage;
  lineage.pid = stat->pid;
  lineage.parentPID = stat->parentPID;
  lineage.startTime = stat->startTime;
  // The command name may hold anything: the fields are counted from its last ")".
  std::string_view rest = text.substr(text.rfind(')') + 1);
  for (int field = 3; field <= 7; ++field) {
    const auto start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(start);
    const auto end = rest.find(' ');
    const std::string_view value = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    if (field == 5 || field == 6) {
      const auto id = number<std::int32_t>(value);
      if (!id) return std::nullopt;
      (field == 5 ? lineage.processGroup : lineage.session) = *id;
    } else if (field == 7) {
      // Printed as a signed number by the kernel.
      const auto terminal = number<std::int64_t>(value);
      if (!terminal) return std::nullopt;
      lineage.terminal = static_cast<std::uint32_t>(*terminal);
    }
  }
  return lineage;
}

}  // namespace corvane
