#include "corvane/platform/ComputerName.hpp"

#include <unistd.h>

#include <fstream>
#include <string_view>

namespace corvane {
namespace {

// One value of an environment-style file: unquoted, or in double or single quotes.
std::string unquoted(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

}  // namespace

std::string computerName() {
  std::ifstream info("/etc/machine-info");
  std::string line;
  while (std::getline(info, line)) {
    constexpr std::string_view key = "PRETTY_HOSTNAME=";
    if (line.starts_with(key)) {
      std::string name = unquoted(std::string_view(line).substr(key.size()));
      if (!name.empty()) return name;
    }
  }
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) == 0) return host;
  return {};
}

}  // namespace corvane
