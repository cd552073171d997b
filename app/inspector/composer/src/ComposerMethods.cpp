#include "corvane/app/inspector/composer/ComposerMethods.hpp"

#include <algorithm>
#include <array>

#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/shared/records/HTTPHeader.hpp"

namespace corvane {
namespace {

constexpr std::size_t longestMethod = 32;
constexpr std::size_t keptCustomMethods = 5;

bool isStandard(std::string_view method) {
  const auto standard = standardMethods();
  return std::find(standard.begin(), standard.end(), method) != standard.end();
}

bool isMethod(std::string_view text) { return !text.empty() && text.size() <= longestMethod && isHTTPToken(text); }

}  // namespace

std::span<const std::string_view> standardMethods() {
  static constexpr std::array<std::string_view, 7> methods = {"GET",    "POST", "PUT",    "PATCH",
                                                              "DELETE", "HEAD", "OPTIONS"};
  return methods;
}

std::optional<std::string> normalizedMethod(std::string_view text) {
  const std::string_view method = trimmed(text, asciiSpacesAndTabs);
  if (!isMethod(method)) return std::nullopt;
  return std::string(method);
}

std::vector<std::string> customMethods(std::string_view stored) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= stored.size()) {
    const std::size_t space = std::min(stored.find(' ', start), stored.size());
    const std::string_view piece = stored.substr(start, space - start);
    if (isMethod(piece) && !isStandard(piece)) out.emplace_back(piece);
    start = space + 1;
  }
  return out;
}

std::string addingCustomMethod(std::string_view method, std::string_view stored) {
  if (isStandard(method)) return std::string(stored);
  std::vector<std::string> list{std::string(method)};
  for (std::string& other : customMethods(stored)) {
    if (other != method) list.push_back(std::move(other));
  }
  if (list.size() > keptCustomMethods) list.resize(keptCustomMethods);
  std::string out;
  for (const std::string& one : list) {
    if (!out.empty()) out += ' ';
    out += one;
  }
  return out;
}

}  // namespace corvane
