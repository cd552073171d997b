#include "corvane/shared/records/HTTPHeader.hpp"

#include <string_view>

namespace corvane {
namespace {

// Header names are ASCII tokens: a name that only folds to "host" under Unicode rules ("Hoſt")
// is another header to the server, so it must be another header here too.
bool isHostName(std::string_view name) {
  constexpr std::string_view host = "host";
  if (name.size() != host.size()) return false;
  for (std::size_t i = 0; i < host.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != host[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> HTTPHeader::host(std::span<const HTTPHeader> headers) {
  for (const HTTPHeader& header : headers) {
    if (!isHostName(header.name)) continue;
    const std::string_view value = header.value;
    if (value.starts_with('[')) {
      const std::size_t close = value.find(']');
      return std::string(value.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    }
    const std::size_t start = value.find_first_not_of(':');
    if (start == std::string_view::npos) return std::nullopt;
    const std::size_t end = value.find(':', start);
    return std::string(value.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
  }
  return std::nullopt;
}

}  // namespace corvane
