#include "corvane/shared/records/HostPattern.hpp"

#include "corvane/platform/helpers/Unicode.hpp"

namespace corvane {

std::string HostPattern::normalizedHost(std::string_view host) {
  std::string text = lowercased(trimmingWhitespace(host));
  while (text.ends_with('.')) text.pop_back();
  return text;
}

std::optional<HostPattern> HostPattern::parse(std::string_view text) {
  std::string rest = normalizedHost(text);
  bool subdomains = false;
  if (rest.starts_with("*.")) {
    rest.erase(0, 2);
    subdomains = true;
  } else if (rest.starts_with('.')) {
    rest.erase(0, 1);
    subdomains = true;
  }
  // Only U+0020 refuses: a tab or another space character stays part of the name.
  if (rest.empty() || rest.find('*') != std::string::npos || rest.find(' ') != std::string::npos) {
    return std::nullopt;
  }
  return HostPattern{std::move(rest), subdomains};
}

bool HostPattern::matches(std::string_view host) const {
  const std::string name = normalizedHost(host);
  if (name == suffix) return true;
  if (!includesSubdomains) return false;
  return name.size() > suffix.size() && name.ends_with(suffix) && name[name.size() - suffix.size() - 1] == '.';
}

}  // namespace corvane

std::size_t std::hash<corvane::HostPattern>::operator()(const corvane::HostPattern& pattern) const noexcept {
  const std::size_t h = std::hash<std::string>{}(pattern.suffix);
  return pattern.includesSubdomains ? (h ^ 0x9E3779B97F4A7C15ULL) * 0xFF51AFD7ED558CCDULL : h;
}

namespace corvane::json {

Value Codec<HostPattern>::write(const HostPattern& pattern, DateForm) {
  return Value{{"suffix", pattern.suffix}, {"includesSubdomains", pattern.includesSubdomains}};
}

HostPattern Codec<HostPattern>::read(const Reader& reader, DateForm) {
  return HostPattern{reader.string("suffix"), reader.boolean("includesSubdomains")};
}

}  // namespace corvane::json
