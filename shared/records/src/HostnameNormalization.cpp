#include "corvane/shared/records/HostnameNormalization.hpp"
#include "corvane/platform/helpers/Unicode.hpp"
#include "corvane/shared/records/HostPattern.hpp"

namespace corvane {

std::optional<std::string> normalizedHostname(std::string_view host) {
  std::string name = lowercased(host);
  if (name.ends_with('.')) name.pop_back();
  if (name.empty() || name.starts_with('.') || name.ends_with('.') || name.find("..") != std::string::npos) {
    return std::nullopt;
  }
  return name;
}

std::string canonicalHost(std::string_view host) { return HostPattern::normalizedHost(host); }

}  // namespace corvane
