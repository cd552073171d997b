#include "corvane/platform/linux/ProcessStat.hpp"

#include <charconv>
#include <limits>

namespace corvane {

namespace {

template <class T>
std::optional<T> number(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The next field separated by one or more spaces; empty when none is left.
std::string_view nextField(std::string_view& rest) {
  const auto start = rest.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    rest = {};
    return {};
  }
  rest.remove_prefix(start);
  const auto end = rest.find(' ');
  std::string_view field = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  return field;
}

}  // namespace

std::optional<ProcessStat> parseProcessStat(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  const auto open = text.find(" (");
  const auto close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;

  ProcessStat stat;
  const auto pid = number<std::int32_t>(text.substr(0, open));
  if (!pid) return std::nullopt;
  stat.pid = *pid;

  // Fields after the name, numbered as proc(5) numbers them: state is 3, ppid 4, process group 5,
  // session 6, tty_nr 7, starttime 22.
  std::string_view rest = text.substr(close + 1);
  for (int field = 3; field <= 22; ++field) {
    const std::string_view value = nextField(rest);
    if (value.empty()) return std::nullopt;
    if (field == 3) {
      if (value.size() != 1) return std::nullopt;
      stat.state = value[0];
    } else if (field == 4) {
      const auto parent = number<std::int32_t>(value);
      if (!parent) return std::nullopt;
      stat.parentPID = *parent;
    } else if (field == 5 || field == 6) {
      const auto id = number<std::int32_t>(value);
      if (!id) return std::nullopt;
      (field == 5 ? stat.processGroup : stat.session) = *id;
    } else if (field == 7) {
      // Printed as a signed number by the kernel.
      const auto terminal = number<std::int64_t>(value);
      if (!terminal) return std::nullopt;
      stat.terminal = static_cast<std::uint32_t>(*terminal);
    } else if (field == 22) {
      const auto start = number<std::uint64_t>(value);
      if (!start) return std::nullopt;
      stat.startTime = *start;
    }
  }
  return stat;
}

std::optional<std::string_view> statusValue(std::string_view status, std::string_view key) {
  while (!status.empty()) {
    const auto newline = status.find('\n');
    std::string_view line = status.substr(0, newline);
    status = newline == std::string_view::npos ? std::string_view{} : status.substr(newline + 1);
    if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ':') continue;
    line.remove_prefix(key.size() + 1);
    const auto start = line.find_first_not_of(" \t");
    return start == std::string_view::npos ? std::string_view{} : line.substr(start);
  }
  return std::nullopt;
}

std::optional<std::uint32_t> effectiveUIDFromStatus(std::string_view text) {
  std::optional<std::string_view> line = statusValue(text, "Uid");
  if (!line) return std::nullopt;
  // Real, effective, saved and file-system ids, separated by tabs.
  int index = 0;
  while (!line->empty()) {
    const auto start = line->find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    line->remove_prefix(start);
    const auto end = line->find_first_of(" \t");
    const std::string_view value = line->substr(0, end);
    *line = end == std::string_view::npos ? std::string_view{} : line->substr(end);
    if (index++ == 1) return number<std::uint32_t>(value);
  }
  return std::nullopt;
}

}  // namespace corvane
