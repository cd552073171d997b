#include "corvane/app/shell/EnvironmentSummary.hpp"

#include <sys/utsname.h>

#include <cctype>

namespace corvane {

std::string applicationVersionText(const std::optional<std::string>& shortVersion, std::string_view build) {
  const std::string shortText = shortVersion && !shortVersion->empty() ? *shortVersion : "?";
  const std::string buildText = build.empty() ? "?" : std::string(build);
  return shortText + " (" + buildText + ")";
}

std::string systemVersionText(std::string_view release) {
  unsigned long parts[3] = {0, 0, 0};
  std::size_t at = 0;
  for (int part = 0; part < 3; ++part) {
    if (at >= release.size() || !std::isdigit(static_cast<unsigned char>(release[at]))) {
      if (part == 0) return "?";
      break;
    }
    unsigned long value = 0;
    while (at < release.size() && std::isdigit(static_cast<unsigned char>(release[at]))) {
      value = value * 10 + static_cast<unsigned long>(release[at] - '0');
      if (value > 1'000'000'000UL) return "?";
      ++at;
    }
    parts[part] = value;
    if (at < release.size() && release[at] == '.') {
      ++at;
    } else {
      break;
    }
  }
  return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]);
}

std::string kernelRelease() {
  struct ::utsname names {};
  if (::uname(&names) != 0) return {};
  return names.release;
}

std::string_view protectionWord(const ProtectionStatus& status) {
  switch (status.kind) {
    case ProtectionStatus::Case::notInstalled:
    case ProtectionStatus::Case::off: return "Off";
    case ProtectionStatus::Case::needsApproval: return "Needs approval";
    case ProtectionStatus::Case::restartRequired: return "Restart needed";
    case ProtectionStatus::Case::connecting: return "Connecting";
    case ProtectionStatus::Case::protected_: return "Protected";
    case ProtectionStatus::Case::travel: return "Travel Mode";
    case ProtectionStatus::Case::locked: return "Network Lock";
    case ProtectionStatus::Case::problem: return "Problem";
  }
  return "Problem";
}

}  // namespace corvane
