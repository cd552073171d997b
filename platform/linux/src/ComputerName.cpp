#include "corvane/platform/linux/ComputerName.hpp"

#include <unistd.h>

#include <string_view>

#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/platform/helpers/FileReading.hpp"

namespace corvane {
namespace {

// hostname(5) allows 64 characters; a file much longer than that is not a host name file.
constexpr std::size_t maxFileBytes = 4096;

}  // namespace

std::optional<std::string> staticHostName(const std::filesystem::path& file) {
  const std::expected<std::string, int> text = readAtMost(file, maxFileBytes, Overlong::cut);
  if (!text) return std::nullopt;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = trimmed(rest.substr(0, end), asciiWhitespace);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    return std::string(line);
  }
  return std::nullopt;
}

std::string computerName(const std::filesystem::path& file) {
  if (std::optional<std::string> name = staticHostName(file)) return std::move(*name);
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) return {};
  return host;
}

}  // namespace corvane
