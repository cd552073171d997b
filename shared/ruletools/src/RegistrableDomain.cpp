#include "corvane/shared/ruletools/RegistrableDomain.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "corvane/platform/helpers/AsciiText.hpp"

namespace corvane {

std::string registrableDomain(const std::string& address, const std::optional<std::string>& hostname) {
  if (!hostname || hostname->empty()) return address;
  const std::string lower = asciiLowercased(*hostname);
  std::vector<std::string_view> labels;
  std::string_view rest = lower;
  while (true) {
    const auto dot = rest.find('.');
    const std::string_view label = rest.substr(0, dot);
    if (!label.empty()) labels.push_back(label);
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  static constexpr std::array<std::string_view, 10> secondLevel{"co",  "com", "org", "net", "gov",
                                                                "edu", "ac",  "or",  "ne",  "go"};
  std::size_t keep = labels.size();
  if (labels.size() >= 3) {
    const std::string_view top = labels.back(), second = labels[labels.size() - 2];
    keep = top.size() == 2 && std::ranges::find(secondLevel, second) != secondLevel.end() ? 3 : 2;
  }
  std::string key;
  for (std::size_t at = labels.size() - keep; at < labels.size(); ++at) {
    if (!key.empty()) key += '.';
    key += labels[at];
  }
  return key;
}

}  // namespace corvane
