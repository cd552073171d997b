#include <time.h>

#include <charconv>
#include <cstdint>

#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/SystemClock.hpp"

namespace corvane {
namespace {

timespec read(clockid_t clock) {
  timespec value{};
  ::clock_gettime(clock, &value);
  return value;
}

std::chrono::nanoseconds duration(const timespec& value) {
  return std::chrono::seconds(value.tv_sec) + std::chrono::nanoseconds(value.tv_nsec);
}

}  // namespace

Date SystemClock::now() const {
  const timespec value = read(CLOCK_REALTIME);
  // Offset first, so the fraction keeps its precision in the double.
  return Date{static_cast<double>(value.tv_sec - static_cast<std::int64_t>(Date::unixEpochOffset)) +
              static_cast<double>(value.tv_nsec) * 1e-9};
}

std::chrono::nanoseconds SystemClock::monotonic() const { return duration(read(CLOCK_MONOTONIC)); }

std::chrono::nanoseconds SystemClock::continuous() const { return duration(read(CLOCK_BOOTTIME)); }

std::optional<Date> bootTimeFromProcStat(std::string_view procStat) {
  while (!procStat.empty()) {
    const std::size_t end = procStat.find('\n');
    const std::string_view line = procStat.substr(0, end);
    procStat = end == std::string_view::npos ? std::string_view() : procStat.substr(end + 1);
    if (!line.starts_with("btime ")) continue;
    const std::string_view digits = trimmed(line.substr(6), asciiWhitespace);
    std::int64_t seconds = 0;
    const auto [at, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
    if (error != std::errc() || at != digits.data() + digits.size() || seconds <= 0) return std::nullopt;
    return Date::fromUnix(static_cast<double>(seconds));
  }
  return std::nullopt;
}

std::optional<std::string> bootIdFromText(std::string_view text) {
  const std::optional<Uuid> id = Uuid::parse(trimmed(text, asciiWhitespace));
  if (!id) return std::nullopt;
  return asciiLowercased(id->text());
}

BootTime bootTime() {
  BootTime boot;
  if (auto stat = readFile("/proc/stat")) boot.bootedAt = bootTimeFromProcStat(*stat);
  if (auto id = readFile("/proc/sys/kernel/random/boot_id")) boot.bootId = bootIdFromText(*id);
  return boot;
}

}  // namespace corvane
